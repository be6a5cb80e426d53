// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Progress on stderr: on a terminal the title once and one line redrawn in
// place per step and while a chunk is copied; anywhere else nothing at all,
// unless --progress or --no-progress say otherwise.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

// What the terminal showed: the redrawn lines, each begun by "\r"; `rest`
// is what follows the last one's end of line.
struct Drawing {
  std::vector<std::string> lines;
  std::string rest;
};

Drawing Parse(const std::string& shown) {
  Drawing drawing;
  size_t at = shown.find('\r');
  while (at != std::string::npos) {
    size_t next = shown.find('\r', at + 1);
    drawing.lines.push_back(shown.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  if (!drawing.lines.empty()) {
    std::string& last = drawing.lines.back();
    size_t end = last.find('\n');
    if (end != std::string::npos) {
      drawing.rest = last.substr(end);
      last.resize(end);
    }
  }
  return drawing;
}

std::string WithoutTrailingBlanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Each line covers what the one before it left: blanks pad a shorter one.
void ExpectEachLineCoversThePrevious(const std::vector<std::string>& lines) {
  for (size_t index = 1; index < lines.size(); ++index)
    EXPECT_GE(lines[index].size(), WithoutTrailingBlanks(lines[index - 1]).size()) << "line " << index;
}

// A line drawn between the first and the summary: a chunk step and what fits of its figures.
const char kChunkLine[] =
    "chunk [1-3] of 3  [0-9]+%(  \\[[#.]{20}\\])?(  [0-9.]+ (B|KiB|MiB) of 2\\.86 MiB)?"
    "(  [0-9.]+ (B|KiB|MiB|GiB)/s)?(  [0-9]+:[0-9]{2}:[0-9]{2})?(  [0-9]+ s left)?";

struct WidthCase {
  const char* label;
  int columns;
  bool unslice;
  std::string first;                 // the first line, drawn at once
  std::string summary;               // the line that stays
  std::string columnsVariable = {};  // COLUMNS; it counts only where the terminal reports no width
};

size_t WidthShown(const WidthCase& c) {
  return static_cast<size_t>(c.columns > 0 ? c.columns : std::stoi(c.columnsVariable));
}

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.label; }

class TerminalWidth : public ::testing::TestWithParam<WidthCase> {};

// A run of a few milliseconds draws its first state and its summary; a slower
// one lines in between, each within the width, none in the last column.
TEST_P(TerminalWidth, TheLineFitsAndOneSummaryStays) {
  const WidthCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(3000000, 1);
  std::vector<std::string> arguments{"slice", "-s", "1", "movie.avi"};
  if (c.unslice) {
    for (size_t index = 0; index < 3; ++index)
      WriteFile(box / ("movie.avi.00" + std::to_string(index)), source.substr(index * 1048576, 1048576));
    arguments = {"unslice", "movie.avi.000"};
  } else {
    WriteFile(box / "movie.avi", source);
  }

  std::vector<std::string> environment;
  if (!c.columnsVariable.empty()) environment.push_back("COLUMNS=" + c.columnsVariable);
  Outcome outcome = RunOnTerminal(Cli(arguments), {box.Work(), environment, {}}, box.Root(), c.columns);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "") << "progress belongs on stderr";
  Drawing drawing = Parse(outcome.err);
  ASSERT_GE(drawing.lines.size(), 2u) << outcome.err;
  EXPECT_EQ(drawing.lines.front(), c.first);
  EXPECT_EQ(WithoutTrailingBlanks(drawing.lines.back()), c.summary);
  EXPECT_EQ(drawing.rest, "\n");
  for (size_t index = 1; index + 1 < drawing.lines.size(); ++index) {
    std::string line = WithoutTrailingBlanks(drawing.lines[index]);
    EXPECT_LT(drawing.lines[index].size(), WidthShown(c)) << line;
    EXPECT_TRUE(std::regex_match(line, std::regex(kChunkLine))) << line;
  }
  ExpectEachLineCoversThePrevious(drawing.lines);
  if (c.unslice) {
    EXPECT_TRUE(ReadFile(box / "movie.avi") == source);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, TerminalWidth,
    ::testing::Values(WidthCase{"SliceOnEighty", 80, false, "starting  0%  [....................]  0:00:00",
                                "sliced movie.avi: 3 chunks, 2.86 MiB in 0:00:00"},
                      WidthCase{"SliceOnSixty", 60, false, "starting  0%  [....................]  0:00:00",
                                "sliced movie.avi: 3 chunks, 2.86 MiB in 0:00:00"},
                      WidthCase{"SliceOnForty", 40, false, "starting  0%  0:00:00",
                                "sliced movie.avi: 3 chunks, 2.86 MiB in 0:00:00"},
                      WidthCase{"UnsliceOnEighty", 80, true, "finding chunks  0%  [....................]  0:00:00",
                                "joined movie.avi: 3 chunks, 2.86 MiB in 0:00:00"},
                      WidthCase{"UnsliceOnForty", 40, true, "finding chunks  0%  0:00:00",
                                "joined movie.avi: 3 chunks, 2.86 MiB in 0:00:00"},
                      WidthCase{"ColumnsWhereTheTerminalReportsNone", 0, false, "starting  0%  0:00:00",
                                "sliced movie.avi: 3 chunks, 2.86 MiB in 0:00:00", "40"},
                      WidthCase{"TheTerminalsWidthOverColumns", 80, false,
                                "starting  0%  [....................]  0:00:00",
                                "sliced movie.avi: 3 chunks, 2.86 MiB in 0:00:00", "40"}),
    LabelOf<WidthCase>);

TEST(TerminalProgress, AnErrorStartsOnALineOfItsOwn) {
  Sandbox box;
  WriteFile(box / "f", RandomBytes(3000000, 3));
  fs::create_directory(box / "f.001");

  Outcome outcome = RunOnTerminal(Cli({"slice", "-s", "1", "f"}), {box.Work(), {}, {}}, box.Root(), 200);

  EXPECT_EQ(outcome.exitCode, 1);
  Drawing drawing = Parse(outcome.err);
  ASSERT_FALSE(drawing.lines.empty());
  // The folder is found before the first byte is written.
  EXPECT_EQ(WithoutTrailingBlanks(drawing.lines.back()).rfind("starting  0%  [....................]", 0), 0u)
      << drawing.lines.back();
  EXPECT_EQ(FilesIn(box.Work()).size(), 1u) << "no chunk is written";
  EXPECT_EQ(drawing.rest, "\nvarnop-cli: Cannot create file f.001 (Is a directory).\n");
}

// The lines of a step, as they were drawn so far.
std::vector<std::string> LinesOf(const std::string& step, const std::string& shown) {
  std::vector<std::string> lines;
  for (const std::string& line : Parse(shown).lines)
    if (line.rfind(step, 0) == 0) lines.push_back(line);
  return lines;
}

// The bytes done that a line shows, in its own unit: "1.50 MiB" is 1572864.
double BytesDone(const std::string& line) {
  std::smatch found;
  if (!std::regex_search(line, found, std::regex("  ([0-9.]+) (B|KiB|MiB) of "))) return -1;
  double unit = found[2] == "B" ? 1 : found[2] == "KiB" ? 1024 : 1048576;
  return std::stod(found[1]) * unit;
}

// strace makes each portion of the in-kernel copy take 300 ms longer: the
// line has to move on while that one chunk is copied.
TEST(TerminalProgress, ALargeChunkIsRedrawnWhileItIsCopied) {
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  constexpr size_t kSize = 24 * 1048576;
  std::string source = RandomBytes(kSize, 6);
  WriteFile(box / "f", source);
  const std::string step = "chunk 1 of 1  ";
  std::vector<std::string> command{"strace", "-f",
                                   "-o",     "/dev/null",
                                   "-e",     "trace=copy_file_range",
                                   "-e",     "inject=copy_file_range:delay_exit=300000",
                                   "--"};
  for (const std::string& part : Cli({"slice", "-s", "32", "f"})) command.push_back(part);

  Outcome outcome = RunOnTerminal(command, {box.Work(), TracedEnvironment(), {}}, box.Root(), 200);

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(ReadFile(box / "f.000") == source);
  std::vector<std::string> lines = LinesOf(step, outcome.err);
  // Redrawn after the slowed portions, each further on.
  ASSERT_GE(lines.size(), 3u) << outcome.err;
  for (size_t index = 1; index < lines.size(); ++index) {
    EXPECT_GT(BytesDone(lines[index]), BytesDone(lines[index - 1])) << lines[index];
    EXPECT_NE(lines[index].find(" of 24.0 MiB  "), std::string::npos) << lines[index];
  }
  auto inside = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return BytesDone(line) > 0 && BytesDone(line) < static_cast<double>(kSize);
  });
  EXPECT_GE(inside, 3) << "drawn in the middle of the chunk";
}

// --progress draws wherever stderr goes, --no-progress nowhere; the last one given counts.
struct ForcedCase {
  const char* label;
  std::vector<std::string> options;
  bool unslice;
  bool onTerminal;
  bool drawn;
};

void PrintTo(const ForcedCase& c, std::ostream* out) { *out << c.label; }

class ProgressOption : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ProgressOption, ForcesTheLineOnOrOff) {
  const ForcedCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(3000000, 8);
  std::vector<std::string> arguments{c.unslice ? "unslice" : "slice"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  if (c.unslice) {
    WriteFile(box / "f.000", source.substr(0, 2000000));
    WriteFile(box / "f.001", source.substr(2000000));
    arguments.push_back("f.000");
  } else {
    WriteFile(box / "f", source);
    arguments.insert(arguments.end(), {"-s", "1", "f"});
  }
  RunOptions options{box.Work(), {}, {}};

  Outcome outcome = c.onTerminal ? RunOnTerminal(Cli(arguments), options, box.Root(), 200)
                                 : RunProgram(Cli(arguments), options, box.Root());

  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  if (c.drawn) {
    Drawing drawing = Parse(outcome.err);
    ASSERT_FALSE(drawing.lines.empty());
    EXPECT_EQ(WithoutTrailingBlanks(drawing.lines.back()),
              std::string(c.unslice ? "joined f: 2 chunks" : "sliced f: 3 chunks") + ", 2.86 MiB in 0:00:00");
    EXPECT_EQ(drawing.rest, "\n");
  } else {
    EXPECT_EQ(outcome.err, "");
  }
  if (c.unslice)
    EXPECT_TRUE(ReadFile(box / "f") == source);
  else
    EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"f", "f.000", "f.001", "f.002"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, ProgressOption,
    ::testing::Values(ForcedCase{"DefaultOnATerminal", {}, false, true, true},
                      ForcedCase{"DefaultIntoAFile", {}, false, false, false},
                      ForcedCase{"ProgressIntoAFile", {"--progress"}, false, false, true},
                      ForcedCase{"ProgressOnATerminal", {"--progress"}, false, true, true},
                      ForcedCase{"NoProgressOnATerminal", {"--no-progress"}, false, true, false},
                      ForcedCase{"NoProgressAbbreviated", {"--no-p"}, false, true, false},
                      ForcedCase{"LastGivenWinsOn", {"--no-progress", "--progress"}, false, false, true},
                      ForcedCase{"LastGivenWinsOff", {"--progress", "--no-progress"}, false, true, false},
                      ForcedCase{"UnsliceProgressIntoAFile", {"--progress"}, true, false, true},
                      ForcedCase{"UnsliceNoProgressOnATerminal", {"--no-progress"}, true, true, false}),
    LabelOf<ForcedCase>);

// Not a terminal: stderr into a file, into a pipe, or a file while stdout is a terminal.
struct QuietCase {
  const char* label;
  std::string shell;  // run by sh with $0 the program
  bool onTerminal;
};

void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.label; }

class NotATerminal : public ::testing::TestWithParam<QuietCase> {};

TEST_P(NotATerminal, NothingButTheResultIsPrinted) {
  const QuietCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(3000000, 4);
  WriteFile(box / "f", source);
  std::vector<std::string> command{"sh", "-c", c.shell, VARNOP_CLI_PATH};
  RunOptions options{box.Work(), {}, {}};

  Outcome outcome =
      c.onTerminal ? RunOnTerminal(command, options, box.Root(), 80) : RunProgram(command, options, box.Root());

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadFile(box.Root() / "errors"), "");
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"f.000", "f.001", "f.002"}));
  EXPECT_TRUE(ReadFile(box / "f.000") + ReadFile(box / "f.001") + ReadFile(box / "f.002") == source);
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, NotATerminal,
    ::testing::Values(QuietCase{"ErrorsIntoAFile", "\"$0\" slice -d -s 1 f 2>../errors", false},
                      QuietCase{"ErrorsIntoAPipe", "\"$0\" slice -d -s 1 f 2>&1 | cat >../errors", false},
                      QuietCase{"ErrorsIntoAFileFromATerminal", "\"$0\" slice -d -s 1 f 2>../errors", true}),
    LabelOf<QuietCase>);

}  // namespace
}  // namespace varnop::clitest
