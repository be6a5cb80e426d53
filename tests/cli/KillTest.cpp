// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// SIGKILL at any moment of a slice or an unslice that deletes its input: the
// bytes are whole afterwards, in the input or in the complete output.
//
// Runs are timed first, from the moment the child runs the program to its
// exit; each trial then kills a fresh run after a delay drawn evenly from that
// duration, so the kills fall anywhere from the start-up to the last deletion.
// The delays come from a seed that every failure names: `--gtest_random_seed=N`
// draws the same delays again.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

using Files = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kTrials = 60;
constexpr size_t kChunk = 16384;  // --size 0.015625
constexpr size_t kChunks = 150;   // the last one shorter
const std::string kSource = RandomBytes(kChunks * kChunk - 777, 91);

std::string ChunkNameOf(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "F.%03zu", index);
  return name;
}

std::string ChunkOf(size_t index) { return kSource.substr(index * kChunk, kChunk); }

std::string Describe(const Files& files) {
  std::ostringstream text;
  text << files.size() << " files:";
  for (const auto& [name, bytes] : files) text << " " << name << " (" << bytes.size() << ")";
  return text.str();
}

// What a trial left, and in which part of the run the kill fell.
struct Verdict {
  std::string phase;
  std::string fault;  // empty when the bytes are whole
};

// A slice never writes its source and puts its chunks in place only once all
// of them are whole, in order; it deletes the source only after that. No chunk
// name ever holds a partial chunk. `staged` tells that the run's hidden
// staging folder holds chunks still to be put in place.
Verdict AfterSlice(Files files, bool finished, bool staged) {
  bool sourceKept = files.count("F") != 0;
  if (sourceKept && files["F"] != kSource) return {"", "the source changed"};
  files.erase("F");
  size_t count = 0;
  while (files.count(ChunkNameOf(count)) != 0) ++count;
  if (files.size() != count) return {"", "files beyond the series: " + Describe(files)};
  for (size_t index = 0; index < count; ++index)
    if (files[ChunkNameOf(index)] != ChunkOf(index)) return {"", ChunkNameOf(index) + " is no whole chunk"};
  bool complete = count == kChunks;
  if (!sourceKept && !complete) return {"", "the source is gone, the series incomplete: " + Describe(files)};
  if (finished && sourceKept) return {"", "finished without deleting the source"};
  if (!sourceKept) return {"after the source was deleted", ""};
  if (complete) return {"with the series complete", ""};
  if (count > 0) return {"while the chunks were put in place", ""};
  return {staged ? "while the chunks were staged" : "before the first chunk", ""};
}

// An unslice never writes a chunk, puts the joined file in place only once it
// holds all their bytes, and only then deletes the chunks, in order, from 000.
Verdict AfterUnslice(Files files, bool finished, bool /*staged*/) {
  // Where the file system has no unnamed files the join writes a hidden one,
  // which a kill leaves for the next run there to remove.
  std::erase_if(files, [](const auto& file) { return file.first.rfind(".varnop-", 0) == 0; });
  bool joinedThere = files.count("F") != 0;
  bool complete = joinedThere && files["F"] == kSource;
  if (joinedThere && !complete) return {"", "the joined name holds a partial file"};
  files.erase("F");
  size_t firstKept = 0;
  while (firstKept < kChunks && files.count(ChunkNameOf(firstKept)) == 0) ++firstKept;
  for (size_t index = firstKept; index < kChunks; ++index) {
    auto chunk = files.find(ChunkNameOf(index));
    if (chunk == files.end()) return {"", ChunkNameOf(index) + " is gone while later chunks are kept"};
    if (chunk->second != ChunkOf(index)) return {"", ChunkNameOf(index) + " changed"};
  }
  if (files.size() != kChunks - firstKept) return {"", "files beyond the series: " + Describe(files)};
  if (firstKept > 0 && !complete) return {"", "chunks deleted, the joined file incomplete: " + Describe(files)};
  // The join is written to an unnamed file: a kill within it leaves no trace.
  if (!joinedThere) return {"before the joined file was in place", ""};
  if (finished && firstKept < kChunks) return {"", "finished without deleting the chunks"};
  if (firstKept == kChunks) return {"after the last deletion", ""};
  if (firstKept > 0) return {"within the deletions", ""};
  return {"with the join complete", ""};
}

// The series as a slice with two recovery files leaves it, made once by varnop-cli itself.
const Files& SeriesWithRecoveryFiles() {
  static const Files series = [] {
    Sandbox box;
    WriteFile(box / "F", kSource);
    Outcome sliced =
        RunProgram(Cli({"slice", "--size", "0.015625", "--recovery", "2", "F"}), {box.Work(), {}, {}}, box.Root());
    EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
    Files files = FilesIn(box.Work());
    files.erase("F");
    return files;
  }();
  return series;
}

const std::vector<std::string> kLostForRepair = {"F.010", "F.100"};

// A repair writes no name but a lost one, and each of those only whole.
Verdict AfterRepair(Files files, bool finished, bool /*staged*/) {
  const Files& whole = SeriesWithRecoveryFiles();
  for (const auto& [name, bytes] : files) {
    auto expected = whole.find(name);
    if (expected == whole.end()) return {"", "files beyond the series: " + Describe(files)};
    if (bytes != expected->second) return {"", name + " is not as the slice wrote it"};
  }
  size_t missing = whole.size() - files.size();
  for (const auto& [name, bytes] : whole)
    if (files.count(name) == 0 && std::count(kLostForRepair.begin(), kLostForRepair.end(), name) == 0)
      return {"", name + " is gone"};
  if (finished && missing > 0) return {"", "finished with the series still incomplete"};
  return {missing > 0 ? "before the series was whole" : "with the series whole", ""};
}

Files RepairableSeries() {
  Files series = SeriesWithRecoveryFiles();
  for (const std::string& name : kLostForRepair) series.erase(name);
  return series;
}

// True when the folder holds a hidden staging folder of the run with files in it.
bool Staged(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory() && entry.path().filename().string().rfind(".varnop-", 0) == 0 &&
        !fs::is_empty(entry.path()))
      return true;
  return false;
}

struct KillCase {
  const char* label;
  Files (*before)();
  std::vector<std::string> arguments;
  Verdict (*judge)(Files files, bool finished, bool staged);
  const char* within;  // the phase that shows the kills fell inside the work
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.label; }

Files SourceOnly() { return {{"F", kSource}}; }
Files Series() {
  Files series;
  for (size_t index = 0; index < kChunks; ++index) series[ChunkNameOf(index)] = ChunkOf(index);
  return series;
}

void Place(const Sandbox& box, const Files& files) {
  for (const auto& [name, bytes] : files) WriteFile(box / name, bytes);
}

// The seed of the delays: gtest's own when one is given, else a fresh one.
int Seed() {
  int given = GTEST_FLAG_GET(random_seed);
  return given != 0 ? given : static_cast<int>(std::random_device{}() % 99999 + 1);
}

// True once the child runs varnop-cli, no longer the test's copy of itself;
// a child not yet reaped keeps its entry in /proc, so it can be asked.
bool RunsTheProgram(const Child& child) {
  return ReadFile("/proc/" + std::to_string(child.Pid()) + "/comm") == "varnop-cli\n";
}

// How long one whole run takes, from the start of the program to its exit: the median of five.
microseconds RunDuration(const KillCase& c) {
  std::vector<microseconds> durations;
  for (int run = 0; run < 5; ++run) {
    Sandbox box;
    Place(box, c.before());
    Child child(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());
    EXPECT_TRUE(WaitUntil([&] { return RunsTheProgram(child); }));
    Clock::time_point start = Clock::now();
    Outcome outcome = child.Wait();
    durations.push_back(std::chrono::duration_cast<microseconds>(Clock::now() - start));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  }
  std::sort(durations.begin(), durations.end());
  return durations[durations.size() / 2];
}

class KilledRuns : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledRuns, LeaveTheBytesWholeWheneverTheKillComes) {
  const KillCase& c = GetParam();
  int seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + ": --gtest_random_seed=" + std::to_string(seed) +
               " draws the same delays");
  microseconds duration = RunDuration(c);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::uniform_int_distribution<long long> delays(0, duration.count());
  std::map<std::string, int> phases;

  for (int trial = 0; trial < kTrials; ++trial) {
    microseconds delay{delays(random)};
    Sandbox box;
    Place(box, c.before());
    Child child(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());
    ASSERT_TRUE(WaitUntil([&] { return RunsTheProgram(child); })) << "trial " << trial << ": the program never started";
    std::this_thread::sleep_for(delay);
    kill(child.Pid(), SIGKILL);  // not reaped yet, so the id is still this child's
    Outcome outcome = child.Wait();

    bool finished = outcome.signal == 0;
    EXPECT_TRUE(outcome.signal == SIGKILL || outcome.exitCode == 0)
        << "trial " << trial << ": exit " << outcome.exitCode << ", signal " << outcome.signal << ": " << outcome.err;
    Verdict verdict = c.judge(FilesIn(box.Work()), finished, Staged(box.Work()));
    ASSERT_EQ(verdict.fault, "") << "trial " << trial << ", killed after " << delay.count() << " us of "
                                 << duration.count() << " us";
    ++phases[finished ? "after the end" : verdict.phase];
  }

  std::ostringstream spread;
  for (const auto& [phase, count] : phases) spread << " " << phase << ": " << count << ";";
  std::printf("%d kills within %lld us:%s\n", kTrials, static_cast<long long>(duration.count()), spread.str().c_str());
  EXPECT_GT(phases[c.within], 0) << "no kill fell " << c.within << ":" << spread.str();
}

INSTANTIATE_TEST_SUITE_P(WithDelete, KilledRuns,
                         ::testing::Values(KillCase{"Slice",
                                                    SourceOnly,
                                                    {"slice", "--size", "0.015625", "--delete", "F"},
                                                    AfterSlice,
                                                    "while the chunks were staged"},
                                           KillCase{"Unslice",
                                                    Series,
                                                    {"unslice", "--delete", "F.000"},
                                                    AfterUnslice,
                                                    "before the joined file was in place"}),
                         LabelOf<KillCase>);

INSTANTIATE_TEST_SUITE_P(
    InPlace, KilledRuns,
    ::testing::Values(KillCase{
        "Repair", RepairableSeries, {"repair", "F.000"}, AfterRepair, "before the series was whole"}),
    LabelOf<KillCase>);

}  // namespace
}  // namespace varnop::clitest
