// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Series checks and checksum files as a user meets them on the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

// Runs varnop-cli on series that are sound, stale, incomplete or damaged, and checks the exit
// status, the messages and the files left behind. Tests of a refused join damage the series first,
// then take a listing with contents, run the join with --delete and require the same listing
// afterwards: no chunk may go unless the join succeeded. Checksum files are read by coreutils
// sha256sum too, so their format is held to that tool and not only to varnop-cli's own reading.
// One test injects a read error with strace.
constexpr size_t kSize = 5000000;  // 5 MB: five chunks of 1 MB, the last shorter

Outcome RunCli(const Sandbox& box, const std::vector<std::string>& arguments) {
  return RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
}

Outcome Sha256sumCheck(const Sandbox& box) {
  // The checksum file lists F and its chunks, but rarely are all of them present. --ignore-missing
  // skips the absent ones, so the same call works before and after the join; --strict makes a
  // badly formed line a failure.
  return RunProgram({"sha256sum", "--strict", "-c", "--ignore-missing", "F.sha256"}, {box.Work(), {}, {}}, box.Root());
}

TEST(SeriesOnTheTerminal, AChecksumFileChecksWithSha256sumWhereTheChunksArriveAndAfterTheJoin) {
  Sandbox box;
  std::string bytes = RandomBytes(kSize, 21);
  WriteFile(box / "F", bytes);
  Outcome sliced = RunCli(box, {"slice", "--checksum", "--size", "1", "F"});
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  EXPECT_EQ(sliced.err, "");
  fs::remove(box / "F");
  Outcome arrived = Sha256sumCheck(box);
  EXPECT_EQ(arrived.exitCode, 0) << arrived.out << arrived.err;
  // No line for F, though the checksum file lists it: it was removed above and is skipped as
  // missing.
  EXPECT_EQ(arrived.out, "F.000: OK\nF.001: OK\nF.002: OK\nF.003: OK\nF.004: OK\n");

  // --delete takes the chunks but has to leave F.sha256, which the check below reads to verify the
  // joined F.
  Outcome joined = RunCli(box, {"unslice", "--delete", "F.000"});
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(ReadFile(box / "F"), bytes);
  Outcome after = Sha256sumCheck(box);
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  EXPECT_EQ(after.out, "F: OK\n");
}

TEST(SeriesOnTheTerminal, AResliceOfAShorterFileRemovesTheStaleChunksAndJoinsToTheNewFile) {
  Sandbox box;
  WriteFile(box / "F", RandomBytes(10000, 22));
  // Ten chunks, .000 to .009, each of exactly 1000 bytes. The shorter file below fills .000 to
  // .004 only, and as all sizes are equal, nothing in them would tell a join that .005 to .009 are
  // from the older file.
  ASSERT_EQ(RunCli(box, {"slice", "--checksum", "--bytes", "1000", "F"}).exitCode, 0);
  std::string bytes = RandomBytes(5000, 23);
  WriteFile(box / "F", bytes);
  // Sliced without --checksum, so no new checksum file replaces the one that describes the earlier
  // content.
  Outcome again = RunCli(box, {"slice", "--bytes", "1000", "F"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.err, "varnop-cli: F.005 to F.009 of an earlier series were removed.\n");
  fs::remove(box / "F");
  Outcome joined = RunCli(box, {"unslice", "--delete", "F.000"});
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(ReadFile(box / "F"), bytes);
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"F"}) << "the earlier checksum file went with its chunks";
}

struct RefusedCase {
  const char* label;
  std::vector<std::string> arguments;
  // Applied after the slice and the removal of F, and before the listing is taken, so the damage
  // is part of the state that must stay as it is.
  std::function<void(const Sandbox&)> change;
  std::string err;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class RefusedSeries : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSeries, ExitsOneNamingTheChunkAndKeepsEveryChunk) {
  const RefusedCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "F", RandomBytes(kSize, 23));
  ASSERT_EQ(RunCli(box, {"slice", "--size", "1", "F"}).exitCode, 0);
  fs::remove(box / "F");
  c.change(box);
  std::map<std::string, std::string> before = FilesIn(box.Work());
  Outcome joined = RunCli(box, c.arguments);
  EXPECT_EQ(joined.exitCode, 1);
  EXPECT_EQ(joined.err, c.err);
  // Contents are compared along with names, which also catches a partly written F left behind.
  EXPECT_TRUE(FilesIn(box.Work()) == before) << "a chunk changed or went, or a file was written";
}

// Each case passes --delete, so a refusal that came after the deletion would lose chunks. AGap
// names the last chunk, to show that the gap before it is noticed from there too. AChunkCutShort
// takes one byte off a middle chunk, the smallest difference in size there can be.
INSTANTIATE_TEST_SUITE_P(
    Series, RefusedSeries,
    ::testing::Values(
        RefusedCase{"AGap",
                    {"unslice", "--delete", "F.004"},
                    [](const Sandbox& b) { fs::remove(b / "F.003"); },
                    "varnop-cli: Cannot open file F.003 (No such file or directory).\n"},
        RefusedCase{"AGapWithUnequalSizesAllowed",
                    {"unslice", "--delete", "--allow-unequal", "F.000"},
                    [](const Sandbox& b) { fs::remove(b / "F.001"); },
                    "varnop-cli: Cannot open file F.001 (No such file or directory).\n"},
        RefusedCase{"AChunkCutShort",
                    {"unslice", "--delete", "F.000"},
                    [](const Sandbox& b) { fs::resize_file(b / "F.002", 1048575); },
                    "varnop-cli: Chunk F.002 is shorter than F.000 (1048575 bytes against 1048576).\n"},
        RefusedCase{
            "AByteChangedAgainstAChecksumOfTheFile",
            {"unslice", "--delete", "F.000"},
            [](const Sandbox& b) {
              // As a user makes one before slicing: sha256sum F > F.sha256.
              std::string all;
              // F was removed after the slice, so it is put together again from its five chunks
              // for sha256sum to read.
              for (int i = 0; i < 5; ++i) all += ReadFile(b / ("F.00" + std::to_string(i)));
              WriteFile(b / "F", all);
              // The file made here has a line for F and none for the chunks, so the join can only
              // tell that F as a whole is wrong, not which chunk. F is removed again so that the
              // join starts without a target.
              Outcome made = RunProgram({"sh", "-c", "sha256sum F > F.sha256 && rm F"}, {b.Work(), {}, {}}, b.Root());
              ASSERT_EQ(made.exitCode, 0);
              std::string chunk = ReadFile(b / "F.001");
              // One bit changes and the length stays, so the comparison of chunk sizes finds
              // nothing and only the checksum can.
              chunk[7] ^= 0x20;
              WriteFile(b / "F.001", chunk);
            },
            "varnop-cli: F does not match its checksum in F.sha256.\n"},
        // As a download or a full disk leaves it: the lines of the first chunks only.
        RefusedCase{"AChecksumFileCutShort",
                    {"unslice", "--delete", "F.000"},
                    [](const Sandbox& b) {
                      // Three of the five chunks are listed, and there is no line for F. The lines
                      // present are all correct, so the refusal comes from what is absent.
                      Outcome made = RunProgram({"sh", "-c", "sha256sum F.000 F.001 F.002 > F.sha256"},
                                                {b.Work(), {}, {}}, b.Root());
                      ASSERT_EQ(made.exitCode, 0);
                    },
                    "varnop-cli: F.sha256 lists F.000 to F.002 but not F: it is incomplete.\n"}),
    LabelOf<RefusedCase>);

// A sliced series with its checksum file, F itself gone.
void SliceWithChecksums(const Sandbox& box) {
  WriteFile(box / "F", RandomBytes(kSize, 24));
  ASSERT_EQ(RunCli(box, {"slice", "--checksum", "--size", "1", "F"}).exitCode, 0);
  fs::remove(box / "F");
}

// Which read call of the program, counted from 1, is its first read of the
// checksum file, in a trace of `strace -e trace=openat,read` of one process.
int FirstReadOfChecksumFile(const std::string& trace) {
  // Every read is counted, whatever file it is from, because strace's when= counts calls of the
  // process and not of one descriptor. Reads before the file is opened, such as those of shared
  // libraries, therefore raise the result.
  int reads = 0;
  std::string descriptor;
  for (const std::string& line : Lines(trace)) {
    // A line such as openat(AT_FDCWD, "F.sha256", O_RDONLY) = 3 yields the descriptor "3". A
    // failed open yields text starting with "-1", which matches no read.
    if (line.rfind("openat(", 0) == 0 && line.find("\"F.sha256\"") != std::string::npos)
      descriptor = line.substr(line.rfind("= ") + 2);
    if (line.rfind("read(", 0) != 0) continue;
    ++reads;
    // The comma ends the number, so descriptor 3 does not match a read from 30.
    if (!descriptor.empty() && line.rfind("read(" + descriptor + ",", 0) == 0) return reads;
  }
  // Zero says that the file was never read; it cannot be a position, as those start at 1.
  return 0;
}

TEST(SeriesOnTheTerminal, AReadErrorOfTheChecksumFileIsAnErrorAndNothingGoes) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  std::vector<std::string> join = Cli({"unslice", "--delete", "F.000"});
  // A first, undisturbed join in a sandbox of its own finds out which read to fail. It deletes its
  // chunks, so the failing run below needs a second sandbox with the same series.
  Sandbox probe;
  SliceWithChecksums(probe);
  std::vector<std::string> traced{"strace", "-o", (probe.Root() / "reads.log").string(), "-e", "trace=openat,read"};
  traced.insert(traced.end(), join.begin(), join.end());
  ASSERT_EQ(RunProgram(traced, {probe.Work(), TracedEnvironment(), {}}, probe.Root()).exitCode, 0);
  int when = FirstReadOfChecksumFile(ReadFile(probe.Root() / "reads.log"));
  ASSERT_GT(when, 0) << "the join never read its checksum file";

  Sandbox box;
  SliceWithChecksums(box);
  FlipByte(box / "F.002");  // joined, had the checksum file been read as empty
  std::map<std::string, std::string> before = FilesIn(box.Work());
  // The same command runs under the same kind of trace as the probe, so its reads fall in the same
  // order and the one numbered when is again the first of F.sha256. Only that call fails, with
  // EIO.
  std::vector<std::string> failing{"strace",
                                   "-o",
                                   (box.Root() / "eio.log").string(),
                                   "-e",
                                   "trace=openat,read",
                                   "-e",
                                   "inject=read:error=EIO:when=" + std::to_string(when)};
  failing.insert(failing.end(), join.begin(), join.end());
  Outcome outcome = RunProgram(failing, {box.Work(), TracedEnvironment(), {}}, box.Root());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: F.sha256: Stream read error (Input/output error).\n");
  // The trace proves that strace did inject the error, so the message above is known to come from
  // it.
  EXPECT_NE(ReadFile(box.Root() / "eio.log").find("EIO (Input/output error) (INJECTED)"), std::string::npos);
  EXPECT_TRUE(FilesIn(box.Work()) == before) << "a chunk went, or a file was written";
}

// The terminal tells what the window's error box tells: every chunk to fetch again.
TEST(SeriesOnTheTerminal, ARefusedJoinNamesEveryDamagedAndMissingChunk) {
  Sandbox box;
  SliceWithChecksums(box);
  FlipByte(box / "F.001");
  FlipByte(box / "F.003");
  // With the damage to F.001 and F.003 this makes two kinds of fault at once. The join stops at
  // the missing chunk, yet its second message has to cover the damaged ones as well.
  fs::remove(box / "F.004");
  std::map<std::string, std::string> before = FilesIn(box.Work());
  Outcome joined = RunCli(box, {"unslice", "--delete", "F.000"});
  EXPECT_EQ(joined.exitCode, 1);
  EXPECT_EQ(joined.err,
            "varnop-cli: Cannot open file F.004 (No such file or directory).\n"
            "varnop-cli: F.sha256 finds F.001 and .003 damaged, F.004 missing.\n");
  EXPECT_TRUE(FilesIn(box.Work()) == before) << "a chunk went, or a file was written";
}

// The hashing of thousands of small chunks holds a few descriptors, not one per chunk.
TEST(SeriesOnTheTerminal, ThousandsOfChunksWithChecksumsUnderALimitOf64Descriptors) {
  Sandbox box;
  WriteFile(box / "F", RandomBytes(30000, 25));
  // The last "sh" becomes $0 and the words added below become "$@". With exec the program takes
  // the shell's place and keeps its limit of 64 descriptors.
  std::vector<std::string> limited{"sh", "-c", "ulimit -n 64 && exec \"$@\"", "sh"};
  for (const std::string& word : Cli({"slice", "--checksum", "--bytes", "10", "F"})) limited.push_back(word);
  Outcome sliced = RunProgram(limited, {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  // 30000 bytes in chunks of 10 are 3000 files, and F and F.sha256 make 3002.
  EXPECT_EQ(NamesIn(box.Work()).size(), 3002u);
  fs::remove(box / "F");
  Outcome checked = RunProgram({"sha256sum", "--quiet", "--strict", "-c", "--ignore-missing", "F.sha256"},
                               {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(checked.exitCode, 0) << checked.out;
  EXPECT_EQ(RunCli(box, {"check", "--quiet", "F.000"}).exitCode, 0);
}

TEST(SeriesOnTheTerminal, AllowUnequalJoinsChunksAsTheyAre) {
  Sandbox box;
  WriteFile(box / "F.000", "short");
  WriteFile(box / "F.001", "a longer one");
  Outcome refused = RunCli(box, {"unslice", "F.000"});
  EXPECT_EQ(refused.exitCode, 1);
  // A last chunk may be shorter than the first but not longer: here 12 bytes follow 5, which is
  // refused until --allow-unequal is given.
  EXPECT_EQ(refused.err, "varnop-cli: Chunk F.001 is longer than F.000 (12 bytes against 5).\n");
  Outcome joined = RunCli(box, {"unslice", "--allow-unequal", "F.000"});
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(ReadFile(box / "F"), "shorta longer one");
}

TEST(SeriesOnTheTerminal, EachOptionBelongsToItsOperation) {
  Sandbox box;
  WriteFile(box / "F", "x");
  // F.000 does not exist, yet the complaint is about the option: the command line is judged before
  // any file is opened. Such errors exit with 2, where a failed join exits with 1.
  Outcome checksum = RunCli(box, {"unslice", "--checksum", "F.000"});
  EXPECT_EQ(checksum.exitCode, 2);
  EXPECT_EQ(checksum.err,
            "varnop-cli: --checksum applies to slice only\nTry 'varnop-cli --help' for more information.\n");
  Outcome unequal = RunCli(box, {"slice", "--allow-unequal", "F"});
  EXPECT_EQ(unequal.exitCode, 2);
  EXPECT_EQ(unequal.err,
            "varnop-cli: --allow-unequal applies to unslice only\nTry 'varnop-cli --help' for more information.\n");
  // The refused slice must not have written a chunk before it noticed the option.
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"F"});
}

}  // namespace
}  // namespace varnop::clitest
