// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// Two runs of varnop-cli on one source, series or joined name at once: each
// ends finished with the right bytes or with an error, and no bytes are lost.
//
// The runs overlap at a chosen point every time, not by luck: the first runs
// under strace, which stops it (SIGSTOP) right after a chosen system call has
// returned, say the open of the third chunk. While it stands still, the second
// run goes from start to end, or, where it is to wait for the first, up to its
// wait; then the first is continued. Which call that is,
// counted from the program's start, is read from a trial run of the first on
// the same files, so that no count of the loader's or the library's own calls
// is written down here.
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

using Files = std::map<std::string, std::string>;

constexpr size_t kSmall = 65536;   // --size 0.0625
constexpr size_t kLarge = 131072;  // --size 0.125
// Six small chunks, three large ones: the last of each shorter.
const std::string kSource = RandomBytes(5 * kSmall + 1000, 71);
// Another file's bytes, as long as a small chunk, and a short one.
const std::string kOther = RandomBytes(kSmall, 72);
const std::string kShortOther = RandomBytes(1000, 73);
const std::string kFirstChunk = kSource.substr(0, kSmall);

std::string ChunkNameOf(const std::string& base, size_t index) {
  char number[32];
  std::snprintf(number, sizeof number, ".%03zu", index);
  return base + number;
}

// The series of base that holds bytes in chunks of chunkSize.
Files Series(const std::string& base, const std::string& bytes, size_t chunkSize) {
  Files series;
  size_t index = 0;
  for (size_t start = 0; start < bytes.size() || index == 0; start += chunkSize)
    series[ChunkNameOf(base, index++)] = bytes.substr(start, chunkSize);
  return series;
}

Files Plus(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

// True when bytes are whole under name: as that file, or as the series
// name.000, name.001, … up to the first missing number, put end to end, which
// is what a join of it gives.
bool Whole(const Files& files, const std::string& name, const std::string& bytes) {
  auto file = files.find(name);
  if (file != files.end() && file->second == bytes) return true;
  std::string joined;
  size_t index = 0;
  for (auto chunk = files.find(ChunkNameOf(name, 0)); chunk != files.end();
       chunk = files.find(ChunkNameOf(name, ++index)))
    joined += chunk->second;
  return index > 0 && joined == bytes;
}

std::string Describe(const Files& files) {
  std::ostringstream text;
  for (const auto& [name, bytes] : files) text << "\n  " << name << " (" << bytes.size() << " bytes)";
  return files.empty() ? "no files" : text.str();
}

void Place(const Sandbox& box, const Files& files) {
  for (const auto& [name, bytes] : files) WriteFile(box / name, bytes);
}

// The files of the scenes.
Files SourceOnly() { return {{"F", kSource}}; }
Files SmallSeries() { return Series("F", kSource, kSmall); }
Files SourceAndSmallSeries() { return Plus(SourceOnly(), SmallSeries()); }
Files SourceAndLargeSeries() { return Plus(SourceOnly(), Series("F", kSource, kLarge)); }
// What a slice stopped after two chunks leaves.
Files SourceAndFirstChunks() {
  return Plus(SourceOnly(), {{"F.000", kSource.substr(0, kSmall)}, {"F.001", kSource.substr(kSmall, kSmall)}});
}
Files OldJoinAndSeries() { return Plus({{"F", "an older join"}}, SmallSeries()); }
// A series whose joined name is the first chunk of F's series.
Files SourceAndOtherSeries() { return Plus(SourceOnly(), {{"F.000.000", kOther}}); }
Files SourceAndShortOtherSeries() { return Plus(SourceOnly(), {{"F.000.000", kShortOther}}); }
Files SeriesAndOtherSeries() { return Plus(SmallSeries(), {{"F.000.000", kOther}}); }
// The small series with two recovery files and its checksum file, as varnop-cli slices it.
const Files& SmallSeriesWithRecoveryFiles() {
  static const Files series = [] {
    Sandbox box;
    WriteFile(box / "F", kSource);
    Outcome sliced =
        RunProgram(Cli({"slice", "--size", "0.0625", "--recovery", "2", "F"}), {box.Work(), {}, {}}, box.Root());
    EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
    Files files = FilesIn(box.Work());
    files.erase("F");
    return files;
  }();
  return series;
}
Files RecoverySeries() { return SmallSeriesWithRecoveryFiles(); }
Files SourceAndRecoverySeries() { return Plus(SourceOnly(), RecoverySeries()); }
// That series with a chunk in the middle lost, which a repair rebuilds.
Files RecoverySeriesLosingAChunk() {
  Files series = RecoverySeries();
  series.erase("F.003");
  return series;
}
Files SourceAndRecoverySeriesLosingAChunk() { return Plus(SourceOnly(), RecoverySeriesLosingAChunk()); }
// Outcomes.
Files JoinedOnly() { return SourceOnly(); }
Files SmallSeriesAndShortOther() { return Plus(SmallSeries(), {{"F.000.000", kShortOther}}); }
Files SourceAndOtherJoinedBesideItsSeries() { return Plus(SourceAndOtherSeries(), {{"F.000", kOther}}); }

// Where a run stops: right after the first call of syscall whose arguments
// include argument (a quoted name as strace shows it) has returned.
struct Pause {
  const char* syscall;
  const char* argument;
};

// How a run ends: its exit code, and exactly what it says on stderr, or, with
// nullptr, any clear one-line error when it fails.
struct End {
  int exitCode;
  const char* err;
};
constexpr End kFinished{0, ""};

struct RaceCase {
  const char* label;
  Files (*before)();
  std::vector<std::string> paused;  // the arguments of the run that is stopped
  Pause pause;
  std::vector<std::string> other;  // the run that goes from start to end meanwhile
  End pausedEnd, otherEnd;
  // Bytes that must stay whole under the name F.000 (as that file or as its
  // series), besides kSource under F.
  const std::string* otherBytes;
  Files (*after)();  // the folder afterwards; nullptr: any state that loses nothing
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.label; }

// Which call of pause.syscall, counted from the program's start, is the first
// one with pause.argument: seen in a run of the same command on the same files,
// in a folder of its own; 0 when there is none.
int CallNumber(const RaceCase& c) {
  Sandbox trial;
  Place(trial, c.before());
  fs::path log = trial.Root() / "trial.log";
  RunProgram(Traced(c.paused, c.pause.syscall, log, std::nullopt), {trial.Work(), TracedEnvironment(), {}},
             trial.Root());
  std::string call = std::string(c.pause.syscall) + "(";
  int number = 0;
  for (const std::string& line : Lines(TextIfThere(log))) {
    std::string what = WhatOf(line);
    if (what.rfind(call, 0) != 0) continue;
    ++number;
    if (what.find(c.pause.argument) != std::string::npos) return number;
  }
  return 0;
}

void ExpectEnd(const Outcome& outcome, const End& end, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.exitCode, end.exitCode);
  if (end.err != nullptr) {
    EXPECT_EQ(outcome.err, end.err);
  } else if (outcome.exitCode == 0) {
    EXPECT_EQ(outcome.err, "");
  } else {
    const std::string& err = outcome.err;
    EXPECT_TRUE(err.rfind("varnop-cli: ", 0) == 0 && err.size() > 14 && err.substr(err.size() - 2) == ".\n" &&
                err.find('\n') == err.size() - 1)
        << "no clear one-line error: " << err;
  }
}

class ConcurrentRuns : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ConcurrentRuns, EachEndsFinishedOrWithAnErrorAndNoBytesAreLost) {
  const RaceCase& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  int callNumber = CallNumber(c);
  ASSERT_GT(callNumber, 0) << "a trial run made no " << c.pause.syscall << " call with " << c.pause.argument;
  Sandbox box;
  Place(box, c.before());

  PausedRun paused(c.paused, c.pause.syscall, callNumber, box);
  ASSERT_TRUE(paused.WaitUntilPaused(30))
      << "the first run did not stop after " << c.pause.syscall << " of " << c.pause.argument;
  Child otherRun(Cli(c.other), {box.Work(), {}, {}}, box.Root());
  EXPECT_TRUE(WaitUntil([&] { return !otherRun.Running() || WaitsForAnotherRun(otherRun.Pid()); }, 30))
      << "the run in between neither ended nor waited";
  paused.Resume();
  Outcome first = paused.Wait();
  Outcome other = otherRun.Wait();

  ExpectEnd(first, c.pausedEnd, "the run that was stopped");
  ExpectEnd(other, c.otherEnd, "the run in between");
  Files after = FilesIn(box.Work());
  EXPECT_TRUE(Whole(after, "F", kSource)) << "the bytes of F are lost; left:" << Describe(after);
  if (c.otherBytes != nullptr) {
    EXPECT_TRUE(Whole(after, "F.000", *c.otherBytes)) << "the bytes of F.000 are lost; left:" << Describe(after);
  }
  if (c.after != nullptr) {
    EXPECT_TRUE(after == c.after()) << "left:" << Describe(after);
  }
}

const char kHeldSource[] = "varnop-cli: Cannot open file F (held by another program).\n";
const char kNoSeries[] = "varnop-cli: Cannot open file F.000 (No such file or directory).\n";
const char kHeldJoined[] = "varnop-cli: Cannot create file F (held by another program).\n";
const char kHeldChunk[] = "varnop-cli: Cannot create file F.000 (held by another program).\n";

const std::vector<std::string> kJoin{"unslice", "F.000"};
const std::vector<std::string> kJoinDelete{"unslice", "--delete", "F.000"};
const std::vector<std::string> kSliceSmall{"slice", "--size", "0.0625", "F"};
const std::vector<std::string> kSliceSmallDelete{"slice", "--size", "0.0625", "--delete", "F"};
const std::vector<std::string> kSliceLarge{"slice", "--size", "0.125", "F"};

INSTANTIATE_TEST_SUITE_P(
    TwoUnslices, ConcurrentRuns,
    ::testing::Values(
        // A join waits while another run of ours works on its series, and goes on once that one has ended.
        RaceCase{"JoinWithDeleteEndsWhileAJoinWaitsToHoldTheJoinedFile",
                 SmallSeries,
                 kJoin,
                 {"openat", "\"F\""},
                 kJoinDelete,
                 kFinished,
                 kFinished,
                 nullptr,
                 JoinedOnly},
        RaceCase{"JoinWithDeleteEndsWhileAJoinHasFoundTheFirstChunk",
                 SmallSeries,
                 kJoin,
                 {"newfstatat", "\"F.000\""},
                 kJoinDelete,
                 {1, kNoSeries},
                 kFinished,
                 nullptr,
                 JoinedOnly},
        RaceCase{"JoinEndsWhileAJoinWithDeleteHasFoundTheFirstChunk",
                 SmallSeries,
                 kJoinDelete,
                 {"newfstatat", "\"F.000\""},
                 kJoin,
                 kFinished,
                 kFinished,
                 nullptr,
                 JoinedOnly},
        // Each join writes a file of its own and puts it in place whole: the later one replaces the earlier;
        // one that waited for a join that deleted the series finds none.
        RaceCase{"JoinEndsWhileAJoinWithDeleteReadsTheSeries",
                 SmallSeries,
                 kJoinDelete,
                 {"openat", "\"F.002\""},
                 kJoin,
                 kFinished,
                 {1, kNoSeries},
                 nullptr,
                 JoinedOnly},
        RaceCase{"JoinWithDeleteEndsWhileAJoinReadsTheSeries",
                 SmallSeries,
                 kJoin,
                 {"openat", "\"F.002\""},
                 kJoinDelete,
                 kFinished,
                 kFinished,
                 nullptr,
                 JoinedOnly},
        RaceCase{"JoinFindsNoSeriesWhileAJoinWithDeleteDeletesIt",
                 SmallSeries,
                 kJoinDelete,
                 // The first chunk goes last: it is claimed once every other one is gone.
                 {"renameat2", "\"F.000\""},
                 kJoin,
                 kFinished,
                 {1, kNoSeries},
                 nullptr,
                 JoinedOnly}),
    LabelOf<RaceCase>);

INSTANTIATE_TEST_SUITE_P(
    SliceAndUnslice, ConcurrentRuns,
    ::testing::Values(
        // A join of the series waits until the slice has put it in place.
        RaceCase{"JoinFindsNoSeriesWhileASliceWritesTheSeries",
                 SourceOnly,
                 kSliceSmall,
                 {"openat", "\"F.002\""},
                 kJoin,
                 kFinished,
                 kFinished,
                 nullptr,
                 SourceAndSmallSeries},
        RaceCase{"JoinWithDeleteFindsNoSeriesWhileASliceWithDeleteWritesTheSeries",
                 SourceOnly,
                 kSliceSmallDelete,
                 {"openat", "\"F.002\""},
                 kJoinDelete,
                 kFinished,
                 kFinished,
                 nullptr,
                 JoinedOnly},
        // The join found the first chunk of a partial series; the rest appear before it holds the joined name.
        RaceCase{"SliceWithDeleteEndsWhileAJoinWithDeleteHasFoundPartOfTheSeries",
                 SourceAndFirstChunks,
                 kJoinDelete,
                 {"newfstatat", "\"F.000\""},
                 kSliceSmallDelete,
                 kFinished,
                 kFinished,
                 nullptr,
                 JoinedOnly},
        // The slice holds its source before it waits for the join's series: the join cannot hold the
        // joined name and is refused; the slice then goes on.
        RaceCase{"SliceWithDeleteEndsWhileAJoinWithDeleteWaitsToHoldItsSource",
                 SourceAndFirstChunks,
                 kJoinDelete,
                 {"openat", "\"F\""},
                 kSliceSmallDelete,
                 {1, kHeldJoined},
                 kFinished,
                 nullptr,
                 SmallSeries},
        RaceCase{"SliceWithDeleteIsRefusedWhileAJoinRewritesItsSource",
                 OldJoinAndSeries,
                 kJoin,
                 {"openat", "\"F.002\""},
                 kSliceSmallDelete,
                 kFinished,
                 {1, kHeldSource},
                 nullptr,
                 SourceAndSmallSeries}),
    LabelOf<RaceCase>);

INSTANTIATE_TEST_SUITE_P(TwoSlicesOfDifferentSizes, ConcurrentRuns,
                         ::testing::Values(RaceCase{"SliceWithDeleteIsRefusedWhileASliceWritesTheSeries",
                                                    SourceOnly,
                                                    kSliceLarge,
                                                    {"openat", "\"F.001\""},
                                                    kSliceSmallDelete,
                                                    kFinished,
                                                    {1, kHeldSource},
                                                    nullptr,
                                                    SourceAndLargeSeries},
                                           RaceCase{"SliceIsRefusedWhileASliceWithDeleteWritesTheSeries",
                                                    SourceOnly,
                                                    kSliceSmallDelete,
                                                    {"openat", "\"F.002\""},
                                                    kSliceLarge,
                                                    kFinished,
                                                    {1, kHeldSource},
                                                    nullptr,
                                                    SmallSeries},
                                           // The source is opened, not yet held, when the other slice deletes it.
                                           RaceCase{"SliceWithDeleteEndsWhileASliceWaitsToHoldTheSource",
                                                    SourceOnly,
                                                    kSliceLarge,
                                                    {"openat", "\"F\""},
                                                    kSliceSmallDelete,
                                                    {1, "varnop-cli: Cannot open file F.\n"},
                                                    kFinished,
                                                    nullptr,
                                                    SmallSeries},
                                           RaceCase{"SliceEndsWhileASliceWithDeleteWaitsToHoldTheSource",
                                                    SourceOnly,
                                                    kSliceSmallDelete,
                                                    {"openat", "\"F\""},
                                                    kSliceLarge,
                                                    kFinished,
                                                    kFinished,
                                                    nullptr,
                                                    SmallSeries}),
                         LabelOf<RaceCase>);

const std::vector<std::string> kRepair{"repair", "F.000"};
const std::vector<std::string> kSliceSmallWithRecovery{"slice", "--size", "0.0625", "--recovery", "2", "F"};
const char kRebuiltTheLostChunk[] = "varnop-cli: Rebuilt F.003 from the recovery files.\n";

// A repair holds the series from before it reads it until its rebuilt files
// are in place: a slice, a join or a repair of the series waits for it, and
// it waits for them. Whichever comes second finds the series the first left.
INSTANTIATE_TEST_SUITE_P(RepairAndAnotherRun, ConcurrentRuns,
                         ::testing::Values(RaceCase{"SliceWaitsWhileARepairRebuilds",
                                                    SourceAndRecoverySeriesLosingAChunk,
                                                    kRepair,
                                                    {"openat", "\"F.rec2\""},
                                                    kSliceSmallWithRecovery,
                                                    {0, kRebuiltTheLostChunk},
                                                    kFinished,
                                                    nullptr,
                                                    SourceAndRecoverySeries},
                                           RaceCase{"RepairWaitsWhileASliceWritesTheSeries",
                                                    SourceAndRecoverySeriesLosingAChunk,
                                                    kSliceSmallWithRecovery,
                                                    {"openat", "\"F.002\""},
                                                    kRepair,
                                                    kFinished,
                                                    kFinished,
                                                    nullptr,
                                                    SourceAndRecoverySeries},
                                           RaceCase{"JoinWaitsWhileARepairRebuilds",
                                                    RecoverySeriesLosingAChunk,
                                                    kRepair,
                                                    {"openat", "\"F.rec2\""},
                                                    kJoin,
                                                    {0, kRebuiltTheLostChunk},
                                                    kFinished,
                                                    nullptr,
                                                    SourceAndRecoverySeries},
                                           RaceCase{"RepairWaitsWhileAJoinRebuildsBesideTheJoinedFile",
                                                    RecoverySeriesLosingAChunk,
                                                    kJoin,
                                                    {"openat", "\"F.002\""},
                                                    kRepair,
                                                    {0, kRebuiltTheLostChunk},
                                                    {0, kRebuiltTheLostChunk},
                                                    nullptr,
                                                    SourceAndRecoverySeries},
                                           RaceCase{"RepairWaitsWhileARepairRebuilds",
                                                    RecoverySeriesLosingAChunk,
                                                    kRepair,
                                                    {"openat", "\"F.rec2\""},
                                                    kRepair,
                                                    {0, kRebuiltTheLostChunk},
                                                    kFinished,
                                                    nullptr,
                                                    RecoverySeries}),
                         LabelOf<RaceCase>);

// A run whose source or joined name is a chunk of another run, written or read
// by it already and closed again.
INSTANTIATE_TEST_SUITE_P(RunsOnAChunkOfAnother, ConcurrentRuns,
                         ::testing::Values(
                             // Which chunk the error names depends on the file system: one that hands the taken chunk's
                             // inode number to the next chunk makes that one look like a chunk written before.
                             // The chunks are staged until the series is whole: there is no chunk to slice yet.
                             RaceCase{"SliceWithDeleteOfAChunkFindsNoneWhileASliceWithDeleteWritesTheSeries",
                                      SourceOnly,
                                      kSliceSmallDelete,
                                      {"openat", "\"F.001\""},
                                      {"slice", "--size", "0.03125", "--delete", "F.000"},
                                      kFinished,
                                      {1, "varnop-cli: Cannot open file F.000 (No such file or directory).\n"},
                                      &kFirstChunk,
                                      nullptr},
                             // A join into a chunk holds the chunk's series (F) while it works, so it cannot rewrite a
                             // chunk that a slice or a join of that series counts on.
                             RaceCase{"JoinIntoAChunkIsRefusedWhileASliceWithDeleteHoldsItsSeries",
                                      SourceAndShortOtherSeries,
                                      kSliceSmallDelete,
                                      {"openat", "\"F.001\""},
                                      {"unslice", "F.000.000"},
                                      kFinished,
                                      {1, kHeldChunk},
                                      &kShortOther,
                                      SmallSeriesAndShortOther},
                             RaceCase{"SliceWithDeleteIsRefusedAChunkThatAJoinHolds",
                                      SourceAndOtherSeries,
                                      {"unslice", "F.000.000"},
                                      {"openat", "\"F.000.000\""},
                                      kSliceSmallDelete,
                                      kFinished,
                                      {1, kHeldSource},
                                      &kOther,
                                      SourceAndOtherJoinedBesideItsSeries},
                             // The chunk keeps its size and its identity, only its bytes change.
                             RaceCase{"JoinIntoAChunkKeepsItsSizeUnderASliceWithDelete",
                                      SourceAndOtherSeries,
                                      kSliceSmallDelete,
                                      {"openat", "\"F.001\""},
                                      {"unslice", "F.000.000"},
                                      kFinished,
                                      {1, kHeldChunk},
                                      &kOther,
                                      SeriesAndOtherSeries},
                             // The other join replaces a chunk the first has read: the first keeps every chunk.
                             RaceCase{"JoinWithDeleteKeepsAChunkReplacedAfterItWasRead",
                                      SeriesAndOtherSeries,
                                      kJoinDelete,
                                      {"openat", "\"F.001\""},
                                      {"unslice", "--delete", "F.000.000"},
                                      {1, "varnop-cli: File F.000 has changed since it was read.\n"},
                                      kFinished,
                                      &kOther,
                                      nullptr}),
                         LabelOf<RaceCase>);

// Two slices with --delete of different files of one name into one folder
// (as `parallel ... ::: */data.db` runs them): the second waits for the
// first, and is then refused, since replacing the series just written would
// lose the first file, whose source is gone. Its own source stays.
TEST(TwoSlicesIntoOneFolder, OfFilesWithOneNameNeverLoseData) {
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  const std::string other = RandomBytes(kSmall + 5, 74);
  fs::create_directories(box / "a");
  fs::create_directories(box / "b");
  fs::create_directories(box / "out");
  WriteFile(box / "a" / "F", kSource);
  WriteFile(box / "b" / "F", other);
  std::vector<std::string> first{"slice", "--size", "0.0625", "--delete", "-t", "out", "a/F"};
  int callNumber = 0;
  {
    Sandbox trial;
    fs::create_directories(trial / "a");
    fs::create_directories(trial / "out");
    WriteFile(trial / "a" / "F", kSource);
    fs::path log = trial.Root() / "trial.log";
    RunProgram(Traced(first, "openat", log, std::nullopt), {trial.Work(), TracedEnvironment(), {}}, trial.Root());
    int number = 0;
    for (const std::string& line : Lines(TextIfThere(log))) {
      if (WhatOf(line).rfind("openat(", 0) != 0) continue;
      ++number;
      if (callNumber == 0 && line.find("\"F.002\"") != std::string::npos) callNumber = number;
    }
  }
  ASSERT_GT(callNumber, 0);
  PausedRun paused(first, "openat", callNumber, box);
  ASSERT_TRUE(paused.WaitUntilPaused(30));
  Child second(Cli({"slice", "--size", "0.0625", "--delete", "-t", "out", "b/F"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_TRUE(WaitUntil([&] { return !second.Running() || WaitsForAnotherRun(second.Pid()); }, 30));
  paused.Resume();
  Outcome firstEnd = paused.Wait();
  Outcome secondEnd = second.Wait();
  EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.err;
  EXPECT_EQ(secondEnd.exitCode, 1);
  EXPECT_EQ(secondEnd.err,
            "varnop-cli: Cannot create the series of out/F: another run wrote it while this one waited.\n");
  EXPECT_TRUE(Whole(FilesIn(box / "out"), "F", kSource)) << "the first file is lost";
  EXPECT_EQ(ReadFile(box / "b" / "F"), other) << "the second source is kept";
  EXPECT_FALSE(fs::exists(box / "a" / "F"));
}

}  // namespace
}  // namespace varnop::clitest
