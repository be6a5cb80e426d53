// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// varnop-cli unslice --stdout: the join goes through a real pipe to another
// program, checked chunk by chunk before its bytes go out, and the series'
// folder stays exactly as it was, whatever the outcome.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

constexpr size_t kSize = 5000000;           // five chunks of 1 MiB, the last shorter
constexpr size_t kChunk = size_t{1} << 20;  // as -b 1M cuts them

// A shell word for a path that holds no single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs `varnop-cli ARGS | reader` in the work folder through a real pipe;
// the exit code is varnop-cli's own, stderr what both said.
Outcome RunPiped(const Sandbox& box, const std::vector<std::string>& arguments, const std::string& reader) {
  std::string line = Quoted(VARNOP_CLI_PATH);
  for (const std::string& argument : arguments) line += " " + Quoted(argument);
  line += " | " + reader + "; exit ${PIPESTATUS[0]}";
  return RunProgram({"bash", "-c", line}, {box.Work(), {}, {}}, box.Root());
}

// Slices F (its bytes `bytes`) into 1 MiB chunks with the extra options, then
// removes F, so that only the series is in the folder.
void SliceAway(const Sandbox& box, const std::string& bytes, const std::vector<std::string>& extra) {
  WriteFile(box / "F", bytes);
  std::vector<std::string> arguments{"slice", "-b", "1M"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back("F");
  Outcome sliced = RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  fs::remove(box / "F");
}

// The folder as a listing of every entry, hidden ones too, and the bytes of its files.
struct FolderState {
  std::vector<std::string> names;
  std::map<std::string, std::string> files;
};

FolderState StateOf(const fs::path& folder) { return {NamesIn(folder), FilesIn(folder)}; }

void ExpectUnchanged(const fs::path& folder, const FolderState& before) {
  EXPECT_EQ(NamesIn(folder), before.names);
  ExpectSameFiles(FilesIn(folder), before.files);
}

// Gives the digest on the whole file's line (the checksum file's last) another value.
void SpoilWholeLine(const fs::path& checksumFile) {
  std::string text = ReadFile(checksumFile);
  size_t last = text.rfind('\n', text.size() - 2) + 1;
  text[last] = text[last] == '0' ? '1' : '0';
  WriteFile(checksumFile, text);
}

struct JoinCase {
  const char* label;
  std::vector<std::string> sliceOptions;
  std::function<void(const Sandbox&)> harm;  // done to the series after the slice
  int exitCode;
  size_t bytesOut;     // how many of the original's first bytes reach the reader
  std::string errHas;  // what stderr says, in part; empty: nothing at all
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.label; }

class JoinToPipe : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinToPipe, SendsOnlyCheckedBytesAndLeavesTheFolderAsItWas) {
  const JoinCase& c = GetParam();
  Sandbox box;
  std::string original = RandomBytes(kSize, 24);
  SliceAway(box, original, c.sliceOptions);
  c.harm(box);
  FolderState before = StateOf(box.Work());
  Outcome outcome = RunPiped(box, {"unslice", "--stdout", "F.000"}, "cat > ../out");
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  std::string out = ReadFile(box.Root() / "out");
  EXPECT_EQ(out.size(), c.bytesOut);
  EXPECT_TRUE(out == original.substr(0, c.bytesOut)) << "the bytes out are not the original's first ones";
  if (c.errHas.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.errHas), std::string::npos) << outcome.err;
  }
  ExpectUnchanged(box.Work(), before);
}

void Untouched(const Sandbox&) {}

INSTANTIATE_TEST_SUITE_P(
    Stdout, JoinToPipe,
    ::testing::Values(
        JoinCase{"WithoutChecksumFile", {}, Untouched, 0, kSize, ""},
        JoinCase{"WithChecksumFile", {"--checksum"}, Untouched, 0, kSize, ""},
        JoinCase{"DamagedMiddleChunkStopsBeforeIt",
                 {"--checksum"},
                 [](const Sandbox& box) { FlipByte(box / "F.002", 1000); },
                 1,
                 2 * kChunk,
                 "F.002 does not match its checksum in F.sha256"},
        JoinCase{"MissingChunkRebuiltFromRecoveryFile",
                 {"--recovery", "1"},
                 [](const Sandbox& box) { fs::remove(box / "F.001"); },
                 0,
                 kSize,
                 "Rebuilt F.001 from the recovery files"},
        JoinCase{"DamagedChunkRebuiltFromRecoveryFile",
                 {"--recovery", "1"},
                 [](const Sandbox& box) { FlipByte(box / "F.003", 7); },
                 0,
                 kSize,
                 "Rebuilt F.003 from the recovery files"},
        JoinCase{"WholeFileLineWrongAfterEveryByte",
                 {"--checksum"},
                 [](const Sandbox& box) { SpoilWholeLine(box / "F.sha256"); },
                 1,
                 kSize,
                 "F does not match its checksum in F.sha256.\nvarnop-cli: its bytes went to standard output before "
                 "this check: do not use them."},
        JoinCase{"GapRefusedBeforeAnyByte", {}, [](const Sandbox& box) { fs::remove(box / "F.002"); }, 1, 0, "F.002"}),
    LabelOf<JoinCase>);

TEST(StdoutJoin, UnpacksASlicedArchiveThroughTar) {
  Sandbox box;
  fs::create_directories(box.Root() / "tree" / "photos");
  WriteFile(box.Root() / "tree" / "photos" / "a.jpg", RandomBytes(3000000, 5));
  WriteFile(box.Root() / "tree" / "notes.txt", "the list\n");
  Outcome packed = RunProgram({"tar", "cf", (box / "backup.tar").string(), "-C", (box.Root() / "tree").string(), "."},
                              {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  Outcome sliced = RunProgram(Cli({"slice", "-b", "1M", "--checksum", "backup.tar"}), {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  std::string archive = ReadFile(box / "backup.tar");
  fs::remove(box / "backup.tar");
  FolderState before = StateOf(box.Work());
  fs::create_directories(box.Root() / "unpacked");
  Outcome outcome = RunPiped(box, {"unslice", "--stdout", "backup.tar.000"}, "tar xf - -C ../unpacked");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(ReadFile(box.Root() / "unpacked" / "photos" / "a.jpg") == RandomBytes(3000000, 5));
  EXPECT_EQ(ReadFile(box.Root() / "unpacked" / "notes.txt"), "the list\n");
  WriteFile(box.Root() / "backup.tar", archive);
  Outcome compared = RunPiped(box, {"unslice", "-c", "backup.tar.000"}, "{ cmp - ../backup.tar && echo same >&2; }");
  EXPECT_EQ(compared.exitCode, 0) << compared.err;
  EXPECT_EQ(compared.err, "same\n");
  ExpectUnchanged(box.Work(), before);
}

// A reader that stops reading ends the join at once, by SIGPIPE as it ends
// cat, without a word and with nothing left in the folder.
TEST(StdoutJoin, EndsBySigpipeWhenTheReaderStops) {
  Sandbox box;
  std::string original = RandomBytes(kSize, 9);
  SliceAway(box, original, {"--checksum"});
  FolderState before = StateOf(box.Work());
  Outcome outcome = RunPiped(box, {"unslice", "--stdout", "F.000"}, "head -c 10 > ../head");
  EXPECT_EQ(outcome.exitCode, 128 + SIGPIPE);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadFile(box.Root() / "head"), original.substr(0, 10));
  ExpectUnchanged(box.Work(), before);
}

// A reader held back until the test lets it read: a line into the fifo it waits on.
struct Gate {
  fs::path fifo;
  bool opened = false;
  bool Open() {
    if (opened) return true;
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    opened = fd >= 0 && write(fd, "\n", 1) == 1;
    if (fd >= 0) close(fd);
    return opened;
  }
  ~Gate() { Open(); }
};

// The series is held for as long as its bytes go out: a slice of a new F into
// the same names waits until the reader has taken them all.
TEST(StdoutJoin, HoldsTheSeriesWhileItsBytesGoOut) {
  Sandbox box;
  std::string original = RandomBytes(kSize, 12);
  SliceAway(box, original, {});
  ASSERT_EQ(mkfifo((box.Root() / "go").c_str(), 0600), 0);
  // Opened on every way out, so that the reader and the join behind it end.
  Gate gate{box.Root() / "go"};
  std::string line = Quoted(VARNOP_CLI_PATH) + " unslice --stdout F.000 | { read -r _ < ../go; cat > ../out; }";
  Child join({"bash", "-c", line}, {box.Work(), {}, {}}, box.Root());
  auto held = [&] {
    for (const std::string& name : NamesIn(box.Work()))
      if (name.front() == '.') return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(held)) << "the join took no hold of the series";
  WriteFile(box / "F", "a new F");
  Child slice(Cli({"slice", "-b", "1M", "F"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_TRUE(WaitUntil([&] { return !slice.Running() || WaitsForAnotherRun(slice.Pid()); }))
      << "the slice neither ended nor waited";
  EXPECT_TRUE(slice.Running()) << "the slice did not wait for the join";
  EXPECT_TRUE(gate.Open()) << "the reader was not waiting";
  Outcome joined = join.Wait();
  Outcome sliced = slice.Wait();
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(ReadFile(box.Root() / "out") == original) << "the reader did not get the series as it was";
  EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
  EXPECT_EQ(ReadFile(box / "F.000"), "a new F");
}

// The progress line goes to stderr where that is a terminal, as for a join
// into a file, and none of it into the joined bytes.
TEST(StdoutJoin, DrawsProgressOnTheTerminalOfStderr) {
  Sandbox box;
  std::string original = RandomBytes(kSize, 6);
  SliceAway(box, original, {"--checksum"});
  std::string line = "exec " + Quoted(VARNOP_CLI_PATH) + " unslice --stdout F.000 > ../out";
  Outcome outcome = RunOnTerminal({"bash", "-c", line}, {box.Work(), {}, {}}, box.Root(), 80);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("joined F: 5 chunks, 4.77 MiB in "), std::string::npos) << outcome.err;
  EXPECT_TRUE(ReadFile(box.Root() / "out") == original) << "the bytes out are not the original";
}

// A chunk is read twice, for its hash and for its copy: one that changed
// meanwhile is not the one checked, and the run says so.
TEST(StdoutJoin, RefusesAChunkChangedWhileItWentOut) {
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  std::string original = RandomBytes(kSize, 15);
  SliceAway(box, original, {});
  // Stopped right after the copy of the first chunk, into a regular file.
  PausedRun paused({"unslice", "--stdout", "F.000"}, "copy_file_range", 1, box);
  ASSERT_TRUE(paused.WaitUntilPaused(30)) << "the join made no copy_file_range call";
  FlipByte(box / "F.000", 5);
  paused.Resume();
  Outcome outcome = paused.Wait();
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.err.find("varnop-cli: File F.000 has changed since it was read."), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out.size(), kChunk) << "more than the changed chunk went out";
}

TEST(StdoutJoin, RefusesATerminal) {
  Sandbox box;
  SliceAway(box, RandomBytes(kSize, 3), {});
  FolderState before = StateOf(box.Work());
  std::string line = Quoted(VARNOP_CLI_PATH) + " unslice --stdout F.000 >&2";
  Outcome outcome = RunOnTerminal({"bash", "-c", line}, {box.Work(), {}, {}}, box.Root(), 80);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err,
            "varnop-cli: Standard output is a terminal: redirect it to a file (> FILE) or a pipe (| tar x).\n");
  ExpectUnchanged(box.Work(), before);
}

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string problem;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class StdoutUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(StdoutUsage, IsRefusedBeforeAnythingIsRead) {
  const UsageCase& c = GetParam();
  Sandbox box;
  SliceAway(box, RandomBytes(kSize, 4), {});
  WriteFile(box / "G.000", "another series");
  FolderState before = StateOf(box.Work());
  Outcome outcome = RunPiped(box, c.arguments, "cat > ../out");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "varnop-cli: " + c.problem + "\nTry 'varnop-cli --help' for more information.\n");
  EXPECT_EQ(ReadFile(box.Root() / "out"), "");
  ExpectUnchanged(box.Work(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, StdoutUsage,
    ::testing::Values(
        UsageCase{"WithDelete",
                  {"unslice", "--stdout", "--delete", "F.000"},
                  "--delete and --stdout cannot be given together"},
        UsageCase{"WithShortOptions", {"unslice", "-cd", "F.000"}, "--delete and --stdout cannot be given together"},
        UsageCase{"WithTargetDirectory",
                  {"unslice", "-c", "-t", "..", "F.000"},
                  "--target-directory and --stdout cannot be given together"},
        UsageCase{"WithTwoSeries", {"unslice", "-c", "F.000", "G.000"}, "--stdout takes one CHUNK"},
        UsageCase{"ForSlice", {"slice", "--stdout", "F.000"}, "--stdout applies to unslice only"},
        UsageCase{"ForCheck", {"check", "--stdout", "F.000"}, "--stdout applies to unslice only"},
        UsageCase{"ForRepair", {"repair", "--stdout", "F.000"}, "--stdout applies to unslice only"}),
    LabelOf<UsageCase>);

}  // namespace
}  // namespace varnop::clitest
