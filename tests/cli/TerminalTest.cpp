// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Progress on stderr: on a terminal the title once and one line redrawn in
// place per step; anywhere else nothing at all.
#include <regex>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

const char kTimeLine[] = "(Less then a second remaining|-?[0-9]+ seconds remaining|[0-9]+ minutes remaining)";

// What the terminal showed after the title: the redrawn lines, each begun by
// "\r"; `rest` is what follows the last one.
struct Drawing {
  std::string title;
  std::vector<std::string> lines;
  std::string rest;
};

Drawing Parse(const std::string& shown) {
  Drawing drawing;
  size_t titleEnd = shown.find('\n');
  drawing.title = shown.substr(0, titleEnd);
  size_t at = shown.find('\r', titleEnd);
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

// The expected lines are patterns, so that the time estimate may say what it measured.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  ASSERT_EQ(lines.size(), patterns.size()) << ::testing::PrintToString(lines);
  for (size_t index = 0; index < lines.size(); ++index)
    EXPECT_TRUE(std::regex_match(WithoutTrailingBlanks(lines[index]), std::regex(patterns[index])))
        << "line " << index << ": \"" << lines[index] << "\" against " << patterns[index];
}

std::string Quoted(const std::string& text) { return std::regex_replace(text, std::regex(R"([\[\]().])"), R"(\$&)"); }

TEST(TerminalProgress, SliceShowsTheTitleThenRedrawsOneLinePerStep) {
  Sandbox box;
  WriteFile(box / "movie.avi", RandomBytes(3 * 1048576 - 1, 1));

  Outcome outcome = RunOnTerminal(Cli({"slice", "-s", "1", "movie.avi"}), {box.Work(), {}, {}}, box.Root(), 200);

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "") << "progress belongs on stderr";
  Drawing drawing = Parse(outcome.err);
  EXPECT_EQ(drawing.title, "Slicing file \"movie.avi\"");
  ExpectLines(drawing.lines,
              {Quoted("Reading source file  0% complete  [....................]  Calculating time remaining"),
               Quoted("Writing chunk 0 of 3  0% complete  [....................]  Calculating time remaining"),
               Quoted("Writing chunk 1 of 3  33% complete  [######..............]  ") + kTimeLine,
               Quoted("Writing chunk 2 of 3  67% complete  [#############.......]  ") + kTimeLine,
               Quoted("Finished  100% complete  [####################]  Finished")});
  ExpectEachLineCoversThePrevious(drawing.lines);
  EXPECT_EQ(drawing.rest, "\n");
}

TEST(TerminalProgress, UnsliceShowsTheWholeBasePathAndItsSteps) {
  Sandbox box;
  WriteFile(box / "base.000", "first");
  WriteFile(box / "base.001", "second");

  Outcome outcome = RunOnTerminal(Cli({"unslice", "work/base.000"}), {box.Root(), {}, {}}, box.Root(), 200);

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadFile(box / "base"), "firstsecond");
  Drawing drawing = Parse(outcome.err);
  EXPECT_EQ(drawing.title, "Unslicing file \"work/base\"");
  ExpectLines(drawing.lines,
              {Quoted("Finding source files  0% complete  [....................]  Calculating time remaining"),
               Quoted("Reading chunk 1 of 2  50% complete  [##########..........]  ") + kTimeLine,
               Quoted("Reading chunk 2 of 2  100% complete  [####################]  Finished"),
               Quoted("Finished  100% complete  [####################]  Finished")});
  EXPECT_EQ(drawing.rest, "\n");
}

TEST(TerminalProgress, NarrowTerminalCutsTheLineShortOfTheLastColumn) {
  Sandbox box;
  WriteFile(box / "f", RandomBytes(2000000, 2));

  Outcome outcome = RunOnTerminal(Cli({"slice", "f"}), {box.Work(), {}, {}}, box.Root(), 30);

  EXPECT_EQ(outcome.exitCode, 0);
  Drawing drawing = Parse(outcome.err);
  EXPECT_EQ(drawing.title, "Slicing file \"f\"");
  std::vector<std::string> expected{"Reading source file  0% compl", "Writing chunk 0 of 2  0% comp",
                                    "Writing chunk 1 of 2  50% com", "Finished  100% complete  [###"};
  ASSERT_EQ(drawing.lines.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) EXPECT_EQ(drawing.lines[index], expected[index]);
}

TEST(TerminalProgress, AnErrorStartsOnALineOfItsOwn) {
  Sandbox box;
  WriteFile(box / "f", RandomBytes(3000000, 3));
  fs::create_directory(box / "f.001");

  Outcome outcome = RunOnTerminal(Cli({"slice", "-s", "1", "f"}), {box.Work(), {}, {}}, box.Root(), 200);

  EXPECT_EQ(outcome.exitCode, 1);
  Drawing drawing = Parse(outcome.err);
  ASSERT_FALSE(drawing.lines.empty());
  EXPECT_EQ(WithoutTrailingBlanks(drawing.lines.back()).rfind("Writing chunk 1 of 3  33% complete", 0), 0u);
  EXPECT_EQ(drawing.rest, "\nvarnop-cli: Cannot create file f.001 (Is a directory).\n");
}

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

  Outcome outcome = c.onTerminal ? RunOnTerminal(command, options, box.Root(), 80) : RunProgram(command, options, box.Root());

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
