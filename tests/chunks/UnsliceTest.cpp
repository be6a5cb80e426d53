// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// Writes chunks with the given numbers and sizes under base; returns their bytes in order.
std::vector<std::string> MakeChunks(const std::string& base, const std::vector<std::pair<int, size_t>>& chunks) {
  std::vector<std::string> contents;
  for (auto [number, size] : chunks) {
    // The number enters the second argument, so chunks of equal size are not all made by the same
    // call.
    contents.push_back(RandomBytes(size, static_cast<uint32_t>(number + 100)));
    WriteFile(ChunkName(base, number), contents.back());
  }
  return contents;
}

// The complete record of a join that runs to its end. The length of percents is also the chunk
// count, so each chunk contributes exactly one "Set", "Pump", "Cancelled?" group.
std::vector<std::string> ExpectedCalls(const std::string& base, const std::vector<int32_t>& percents) {
  std::vector<std::string> calls = {"Start Unslicing file \"" + base + "\"", "Set Finding source files 0"};
  auto count = std::to_string(percents.size());
  for (size_t k = 1; k <= percents.size(); ++k) {
    calls.push_back("Set Reading chunk " + std::to_string(k) + " of " + count + " " + std::to_string(percents[k - 1]));
    calls.push_back("Pump");
    calls.push_back("Cancelled?");
  }
  calls.push_back("Set Finished 100");
  return calls;
}

TEST(Unslice, JoinsTheSeriesFromAnyOfItsChunks) {
  // "002" is a chunk in the middle and "xyz" does not exist at all: only the name before the last
  // four characters chooses the series.
  for (const char* chosen : {"000", "002", "xyz"}) {
    TempDir dir;
    std::string base = dir / "movie.avi";
    auto parts = MakeChunks(base, {{0, 70000}, {1, 70000}, {2, 70000}, {3, 5}});
    WriteFile(base, "an older file of the joined name");
    RecordingSink sink;

    ASSERT_EQ(Unslice(base + "." + chosen, false, sink), "");

    EXPECT_EQ(ReadFile(base), parts[0] + parts[1] + parts[2] + parts[3]) << "chosen " << chosen;
    // The percent follows the chunk number, not the bytes: 1 of 4 gives 25 although the last chunk
    // has just 5 bytes. The fourth would give 100 but shows 99, as 100 belongs to "Finished".
    EXPECT_EQ(sink.calls, ExpectedCalls(base, {25, 50, 75, 99}));
    EXPECT_TRUE(Exists(base + ".003")) << "chunks stay when not asked to delete them";
  }
}

// A chunk above the first missing number says that the series is not whole.
TEST(Unslice, AGapIsRefusedNamingTheMissingChunk) {
  TempDir dir;
  std::string base = dir / "d";
  // The series would look complete with 000 to 002 if the search simply stopped at the first
  // missing number; 004 is what gives the gap away.
  MakeChunks(base, {{0, 10}, {1, 10}, {2, 10}, {4, 10}});
  RecordingSink sink;
  ASSERT_EQ(Unslice(base + ".000", true, sink), "EFOpenError: Cannot open file " + base + ".003");
  // With no "Set Reading chunk" after it, the refusal came during the search, before any chunk was
  // announced.
  EXPECT_EQ(sink.calls.back(), "Set Finding source files 0");
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"d.000", "d.001", "d.002", "d.004"}))
      << "nothing written, no chunk deleted";
}

TEST(Unslice, ADirectoryNamedLikeAChunkEndsTheSeries) {
  TempDir dir;
  std::string base = dir / "d";
  auto parts = MakeChunks(base, {{0, 10}});
  // Unlike a gap, this leaves no higher chunk behind it, so the series is taken as the single
  // chunk 000.
  ASSERT_EQ(mkdir((base + ".001").c_str(), 0755), 0);
  RecordingSink sink;
  ASSERT_EQ(Unslice(base + ".000", false, sink), "");
  EXPECT_EQ(ReadFile(base), parts[0]);
}

TEST(Unslice, WildcardsInANameAreOrdinaryCharacters) {
  TempDir dir;
  // ab.000 would match a*.000 if the name were used as a pattern, and the join would then succeed.
  MakeChunks(dir / "ab", {{0, 10}});
  RecordingSink sink;
  EXPECT_EQ(Unslice(dir / "a*.000", false, sink), "EFOpenError: Cannot open file " + (dir / "a*.000"));
  EXPECT_FALSE(Exists(dir / "a*"));
}

// Past .999 the numbers take four digits. Sorted as text, .1000 would come between .100 and .101,
// so the joined bytes show whether the order is numeric.
TEST(Unslice, SeriesOfMoreThan1000ChunksJoinInNumberOrder) {
  TempDir dir;
  std::string base = dir / "many";
  std::vector<std::pair<int, size_t>> numbers;
  for (int i = 0; i < 1003; ++i) numbers.emplace_back(i, 3);
  auto parts = MakeChunks(base, numbers);
  RecordingSink sink;
  ASSERT_EQ(Unslice(base + ".000", true, sink), "");
  std::string expected;
  for (const auto& part : parts) expected += part;
  EXPECT_EQ(ReadFile(base), expected);
  // 1001 * 100 / 1003 is 99.8, shown as 99.
  EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), "Set Reading chunk 1001 of 1003 99"), sink.calls.end());
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"many"});
}

TEST(Unslice, AnEmptySeriesIsAnErrorAndLeavesTheJoinedNameAlone) {
  TempDir dir;
  std::string base = dir / "movie.avi";
  WriteFile(base, "keep me");
  // Chunk 001 exists and is the one chosen, yet a series starts at 000, so the error names 000 and
  // not the chosen file.
  MakeChunks(base, {{1, 10}});
  RecordingSink sink;
  EXPECT_EQ(Unslice(base + ".001", true, sink), "EFOpenError: Cannot open file " + base + ".000");
  EXPECT_EQ(ReadFile(base), "keep me");
  EXPECT_TRUE(Exists(base + ".001"));
  EXPECT_EQ(sink.calls.back(), "Set Finding source files 0");
}

// A chunk name that the system cannot look up is no end of the series: the
// join stops before the joined file changes.
TEST(Unslice, AChunkThatCannotBeLookedUpLeavesTheJoinedFileAsItWas) {
  TempDir dir;
  std::string base = dir / "movie.avi";
  WriteFile(base, "keep me");
  // Chunk 000 is good and would be a whole series by itself if the failed lookup of 001 counted as
  // a missing file.
  MakeChunks(base, {{0, 10}, {2, 10}});
  // The relative target resolves in the link's own folder, so the link leads to itself and
  // following it fails with ELOOP instead of "no such file".
  ASSERT_EQ(symlink("movie.avi.001", (base + ".001").c_str()), 0);  // a loop of one link
  RecordingSink sink;
  EXPECT_EQ(Unslice(base + ".000", true, sink), "EFOpenError: Cannot open file " + base + ".001");
  EXPECT_EQ(ReadFile(base), "keep me");
  EXPECT_EQ(ListFolder(dir.Path()),
            (std::vector<std::string>{"movie.avi", "movie.avi.000", "movie.avi.001", "movie.avi.002"}));
  EXPECT_EQ(sink.calls.back(), "Set Finding source files 0");
}

// The last four characters are dropped and the title adds 17 around the rest: 4084 - 4 + 17 = 4097
// is one too many, while 4083 - 4 + 17 = 4096 just fits. The shorter name therefore gets as far as
// looking for its chunk 000.
TEST(Unslice, ATitleLongerThan4096IsRefusedBeforeAnything) {
  RecordingSink sink;
  EXPECT_EQ(Unslice(std::string(4084, 'x'), false, sink), "EConvertError: Format result longer than 4096 characters");
  // Not even StartProgress was called, so the title is built before the sink hears of the run.
  EXPECT_TRUE(sink.calls.empty());
  RecordingSink shorter;
  EXPECT_EQ(Unslice(std::string(4083, 'x'), false, shorter),
            "EFOpenError: Cannot open file " + std::string(4079, 'x') + ".000");
}

TEST(Unslice, ShortPathsSearchTheBareNamesInTheCurrentFolder) {
  TempDir dir;
  // The current folder belongs to the whole process, so it is put back right after the run, before
  // the checks and before the temporary folder is removed.
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  WriteFile(".000", "x");
  RecordingSink sink;
  // Fewer than four characters leave nothing as the base name: the chunk searched for is ".000",
  // which exists, and creating a file with an empty name then fails. That chunk must survive
  // although deletion was asked for.
  std::string raised = Unslice("abc", true, sink);
  std::filesystem::current_path(previous);
  EXPECT_EQ(raised, "EFCreateError: Cannot create file ");
  EXPECT_EQ(sink.calls.front(), "Start Unslicing file \"\"");
  EXPECT_TRUE(Exists(dir / ".000"));
}

// Odd things under the joined name or the chunk names, and faults while
// joining: whatever is under the joined name is replaced, never written
// through, or stays as it was; the chunks go only after a whole join.
struct JoinFault {
  std::string name;
  // Runs after the chunks are made and before the join; it may also set the sink's onPump to act
  // in the middle of the join.
  std::function<void(const std::string& base, RecordingSink& sink)> prepare;
  std::string raised;  // "<base>" stands for the base path; "" when the join finishes
  bool joined;         // the joined name holds the whole join afterwards
};

// gtest finds this by its name and prints the row's name in failures instead of a dump of its
// bytes.
void PrintTo(const JoinFault& row, std::ostream* out) { *out << row.name; }

class UnsliceFaults : public testing::TestWithParam<JoinFault> {};

// raised and joined are checked apart because a run can put the whole join in place and still
// raise an error, as the hard link row does.
TEST_P(UnsliceFaults, ReplaceTheJoinedNameOrLeaveItAndKeepTheChunksUnlessJoined) {
  const JoinFault& row = GetParam();
  TempDir dir;
  std::string base = dir / "j";
  auto parts = MakeChunks(base, {{0, 300}, {1, 300}, {2, 100}});
  RecordingSink sink;
  row.prepare(base, sink);
  // Listed after prepare, so whatever the row itself put there does not count as added by the run.
  std::vector<std::string> before = ListFolder(dir.Path());
  EXPECT_EQ(Unslice(base + ".000", true, sink), Expand(row.raised, "<base>", base));

  if (row.joined) {
    struct stat status {};
    // lstat, so that a symlink still lying under the joined name shows as a link and fails the
    // next check, even if it leads to a regular file.
    ASSERT_EQ(lstat(base.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << "the joined name leads elsewhere";
    EXPECT_EQ(ReadFile(base), parts[0] + parts[1] + parts[2]);
  }
  if (row.raised.empty()) {
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"j"})) << "a chunk stayed after a whole join";
    EXPECT_EQ(sink.calls.back(), "Set Finished 100");
  } else {
    // Only added names fail here, such as a leftover temporary file. Names may vanish, since one
    // row deletes a chunk itself.
    for (const std::string& name : ListFolder(dir.Path()))
      EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << name << " was added";
    // Chunk 001 is left out because the row where it vanishes removes it on purpose.
    EXPECT_TRUE(Exists(base + ".000") && Exists(base + ".002")) << "a chunk was deleted";
    EXPECT_NE(sink.calls.back(), "Set Finished 100");
  }
  // stat reaches the device itself. A run with enough rights could have put a regular file in its
  // place, so this is checked after every row.
  struct stat device {};
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "a device the joined name led to was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnsliceFaults,
    testing::Values(JoinFault{"JoinedNameIsADirectory",
                              [](const std::string& b, RecordingSink&) { mkdir(b.c_str(), 0755); },
                              "EFCreateError: Cannot create file <base>", false},
                    JoinFault{"ChunkVanishesAfterDiscovery",
                              [](const std::string& b, RecordingSink& sink) {
                                // The second pump comes once chunk 001 is announced but before it
                                // is opened, so the search has found it and the open fails. b is
                                // copied because the callback outlives this call of prepare.
                                sink.onPump = [b](int pump) {
                                  if (pump == 2) unlink((b + ".001").c_str());
                                };
                              },
                              "EFOpenError: Cannot open file <base>.001", false},
                    JoinFault{"FullDeviceAsTheJoinedName",
                              [](const std::string& b, RecordingSink&) { symlink("/dev/full", b.c_str()); }, "", true},
                    JoinFault{"NullDeviceAsTheJoinedName",
                              [](const std::string& b, RecordingSink&) { symlink("/dev/null", b.c_str()); }, "", true},
                    JoinFault{"PipeAsTheJoinedName",
                              [](const std::string& b, RecordingSink&) { mkfifo(b.c_str(), 0600); }, "", true},
                    JoinFault{"JoinedNameSymlinkToAChunk",
                              [](const std::string& b, RecordingSink&) { symlink("j.001", b.c_str()); }, "", true},
                    // Replacing the joined name takes a link from that chunk, which changes
                    // its status: it stays, and the run says why.
                    JoinFault{"JoinedNameHardLinkedToAChunk",
                              [](const std::string& b, RecordingSink&) { link((b + ".001").c_str(), b.c_str()); },
                              "EReadError: File <base>.001 has changed since it was read", true},
                    // The chunk read is the link itself, unchanged: it goes, and the
                    // joined file it leads to once it is in place stays whole.
                    JoinFault{"ChunkSymlinkToTheJoinedName",
                              [](const std::string& b, RecordingSink&) {
                                // The joined name now holds the bytes of chunk 001, and the chunk
                                // is a link to it. Those bytes must be read before the new file
                                // takes the name, or the middle of the join would be lost.
                                rename((b + ".001").c_str(), b.c_str());
                                symlink("j", (b + ".001").c_str());
                              },
                              "", true}),
    [](const testing::TestParamInfo<JoinFault>& param) { return param.param.name; });

// A join into a name that is itself a chunk (s.000 of the series of s) would
// rewrite that chunk in place: it waits for no run of ours that holds s.
TEST(Unslice, AJoinIntoAChunkIsRefusedWhileItsSeriesIsHeld) {
  TempDir dir;
  // s.000 plays two parts: chunk 0 of the series of s, and the joined name of the series s.000.000
  // and s.000.001.
  std::string chunk = dir / "s.000";
  WriteFile(dir / "s", "the series' file");
  WriteFile(chunk, "a chunk of s");
  MakeChunks(chunk, {{0, 200}, {1, 100}});
  int other = open((dir / "s").c_str(), O_RDONLY | O_CLOEXEC);
  // A flock belongs to the open file description, not the process, so this separate open conflicts
  // with the run's own just as another program's would.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  RecordingSink refused;
  EXPECT_EQ(Unslice(chunk + ".000", true, refused), "EFCreateError: Cannot create file " + chunk);
  EXPECT_EQ(ReadFile(chunk), "a chunk of s");
  EXPECT_TRUE(Exists(chunk + ".001"));
  // Closing the only descriptor of that open releases its lock, and the same join can now go
  // through.
  close(other);
  RecordingSink joined;
  EXPECT_EQ(Unslice(chunk + ".000", true, joined), "") << "free once the other holder let go";
  // 200 + 100 bytes: the old text of the chunk has been replaced by the join.
  EXPECT_EQ(ReadFile(chunk).size(), 300u);
}

// /dev/null belongs to every program: a join into it neither holds it nor
// is refused because another program holds it.
TEST(Unslice, ADeviceEveryoneSharesIsNotHeld) {
  TempDir dir;
  std::string base = dir / "j";
  MakeChunks(base, {{0, 200}, {1, 100}});
  symlink("/dev/null", base.c_str());
  int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // With this exclusive lock in place, an attempt by the run to lock the device without waiting
  // would fail and show as an error.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  RecordingSink sink;
  EXPECT_EQ(Unslice(base + ".000", false, sink), "");
  close(other);
}

TEST(Unslice, AChunkHeldByAnotherProgramCannotBeOpened) {
  TempDir dir;
  std::string base = dir / "h";
  auto parts = MakeChunks(base, {{0, 300}, {1, 300}, {2, 100}});
  int holder = open((base + ".001").c_str(), O_RDONLY | O_CLOEXEC);
  // A shared lock conflicts only with an exclusive one, so this expects the run to want each chunk
  // for itself, not merely to share it for reading.
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  RecordingSink sink;
  EXPECT_EQ(Unslice(base + ".000", true, sink), "EFOpenError: Cannot open file " + base + ".001");
  close(holder);
  // Chunk 000 could be opened, so the list also shows that neither it was deleted nor a joined
  // file h was left.
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"h.000", "h.001", "h.002"})) << "no partial join";
}

TEST(Unslice, AJoinedFileHeldByAnotherProgramIsNotEmptied) {
  TempDir dir;
  std::string base = dir / "h";
  MakeChunks(base, {{0, 100}});
  WriteFile(base, "held");
  int holder = open(base.c_str(), O_RDONLY | O_CLOEXEC);
  // Even a shared hold must stop the run before it changes the file: the old four bytes are still
  // there afterwards.
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  RecordingSink sink;
  EXPECT_EQ(Unslice(base + ".000", true, sink), "EFCreateError: Cannot create file " + base);
  close(holder);
  EXPECT_EQ(ReadFile(base), "held");
  EXPECT_TRUE(Exists(base + ".000"));
}

// A cancelled join leaves nothing under the joined name.
TEST(Unslice, CancelLeavesNoPartialJoin) {
  TempDir dir;
  std::string base = dir / "c";
  auto parts = MakeChunks(base, {{0, 50}, {1, 50}, {2, 50}, {3, 50}, {4, 10}});
  RecordingSink sink;
  // The third of five chunks is announced, then the pump reaches 3 and the next Cancelled read
  // answers true, so the run stops with two chunks already handled.
  sink.cancelAtPump = 3;
  // Cancelling is not an error: the run returns normally, and only the missing "Finished" call
  // tells it from a whole join.
  ASSERT_EQ(Unslice(base + ".000", true, sink), "");
  EXPECT_FALSE(Exists(base)) << "a partial join was put in place";
  EXPECT_EQ(ListFolder(dir.Path()).size(), 5u) << "every chunk stays";
  EXPECT_EQ(sink.calls.back(), "Cancelled?");
  // The last group of calls is "Set", "Pump", "Cancelled?", so the "Set" is third from the end; 3
  // * 100 / 5 gives 60.
  EXPECT_EQ(sink.calls[sink.calls.size() - 3], "Set Reading chunk 3 of 5 60");
}

TEST(Unslice, AFileSizeLimitGivesAWriteErrorAndKeepsTheChunks) {
  TempDir dir;
  std::string base = dir / "l";
  // Made here in the parent, before the limit exists. The first 100000 bytes fit under the limit
  // of 150000 and the second chunk crosses it, so the write fails in the middle of the join.
  auto parts = MakeChunks(base, {{0, 100000}, {1, 100000}});
  ChildOutcome outcome = RunInChildWithFileLimit(
      [&] {
        RecordingSink sink;
        // RunUnslice is called directly because the Unslice helper would catch the error and
        // return it as text, and the child would then report "ok". The sink's record stays in the
        // child's memory, so the parent checks only the outcome and the files.
        RunUnslice({.chunkPath = base + ".000", .deleteChunks = true}, sink);
      },
      150000);
  EXPECT_EQ(outcome.kind, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_FALSE(Exists(base)) << "a partial join was put in place";
  EXPECT_EQ(ReadFile(base + ".000"), parts[0]);
  EXPECT_EQ(ReadFile(base + ".001"), parts[1]);
}

}  // namespace
}  // namespace varnop::test
