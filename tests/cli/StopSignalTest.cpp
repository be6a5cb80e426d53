// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop an operation in the middle of a
// chunk and leave every name as it was before the run; then the program ends
// by the same signal, as a calling shell expects. To catch the program inside
// a chunk, strace holds it after the first portion of its first copy.
#include <csignal>
#include <map>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 1048576;  // --size 1

struct StopCase {
  const char* label;
  bool slice;  // else unslice
  int signal;  // sent, and the one the program ends by after its clean stop
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

constexpr size_t kLargeChunk = 16 * kChunk;  // --size 16: several portions of an in-kernel copy
const std::string kLargeSource = RandomBytes(kLargeChunk + kChunk, 22);

class StopInsideAChunk : public ::testing::TestWithParam<StopCase> {};

// strace holds the run right after the first portion of its first copy, the
// stop is sent, and the run goes on: it must end at the next portion, with
// every name as it was before and nothing of its own left behind.
TEST_P(StopInsideAChunk, EndsThereAndLeavesEveryNameAsItWas) {
  const StopCase& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  if (c.slice) {
    files = {{"src", kLargeSource}, {"src.000", "an older chunk"}};
    arguments = {"slice", "--size", "16", "--delete", "src"};
  } else {
    files = {{"base.000", kLargeSource.substr(0, kLargeChunk)},
             {"base.001", kLargeSource.substr(kLargeChunk)},
             {"base", "an older join"}};
    arguments = {"unslice", "--delete", "base.000"};
  }
  for (const auto& [name, bytes] : files) WriteFile(box / name, bytes);

  PausedRun run(arguments, "copy_file_range", 1, box);
  ASSERT_TRUE(run.WaitUntilPaused(30)) << "the run made no in-kernel copy";
  run.Signal(c.signal);
  run.Resume();
  Outcome outcome = run.Wait();

  // strace ends by the signal that ended the program it ran.
  EXPECT_EQ(outcome.signal, c.signal) << "exit " << outcome.exitCode;
  EXPECT_EQ(outcome.err, "");
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  EXPECT_EQ(NamesIn(box.Work()), names) << "a name was added or removed";
  EXPECT_TRUE(FilesIn(box.Work()) == files) << "a file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopInsideAChunk,
    ::testing::Values(StopCase{"SliceInterrupted", true, SIGINT}, StopCase{"SliceTerminated", true, SIGTERM},
                      StopCase{"SliceHungUp", true, SIGHUP}, StopCase{"SliceQuit", true, SIGQUIT},
                      StopCase{"UnsliceInterrupted", false, SIGINT}, StopCase{"UnsliceTerminated", false, SIGTERM},
                      StopCase{"UnsliceHungUp", false, SIGHUP}, StopCase{"UnsliceQuit", false, SIGQUIT}),
    LabelOf<StopCase>);

// A stop that comes once the last chunk's bytes are copied: before the
// outputs are being put in place it leaves every name as it was; once that
// step has begun (its flushes, its renames) it leaves either the old names or
// the whole outputs, and before the first deletion it keeps every input. The
// run is held at each call of that stretch in turn, as a trial run shows
// them, and stopped there.
struct LateStop {
  const char* label;
  bool slice;
  const char* syscall;  // the calls to stop at
};

void PrintTo(const LateStop& c, std::ostream* out) { *out << c.label; }

class StopAfterTheLastCopy : public ::testing::TestWithParam<LateStop> {};

// A line of the trace that begins putting the outputs in place.
bool Commits(const std::string& what) {
  for (const char* call : {"renameat2(", "linkat(", "renameat(", "fsync(", "fdatasync(", "syncfs("})
    if (what.rfind(call, 0) == 0) return true;
  return false;
}
bool Deletes(const std::string& what) { return what.rfind("unlink", 0) == 0; }

TEST_P(StopAfterTheLastCopy, KeepsTheInputsAndLeavesNoPartOfTheOutputs) {
  const LateStop& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> outputs;
  const std::string source = kLargeSource.substr(0, 3 * kChunk - 7);
  if (c.slice) {
    files = {{"src", source}, {"src.000", "an older chunk"}};
    arguments = {"slice", "--size", "1", "--delete", "src"};
    for (size_t index = 0; index < 3; ++index)
      outputs["src.00" + std::to_string(index)] = source.substr(index * kChunk, kChunk);
  } else {
    for (size_t index = 0; index < 3; ++index)
      files["base.00" + std::to_string(index)] = source.substr(index * kChunk, kChunk);
    files["base"] = "an older join";
    arguments = {"unslice", "--delete", "base.000"};
    outputs["base"] = source;
  }
  // Which calls of c.syscall come after the last copy, and which of them after the commit.
  std::string calls =
      std::string(c.syscall) + ",copy_file_range,renameat2,renameat,linkat,unlink,unlinkat,fsync,fdatasync,syncfs";
  std::vector<std::pair<int, bool>> stops;  // the call's number, and whether the outputs are in place by then
  {
    Sandbox dry;
    for (const auto& [name, bytes] : files) WriteFile(dry / name, bytes);
    fs::path log = dry.Root() / "trace";
    Outcome clean =
        RunProgram(Traced(arguments, calls, log, std::nullopt), {dry.Work(), TracedEnvironment(), {}}, dry.Root());
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    std::vector<std::string> lines = Lines(TextIfThere(log));
    size_t lastCopy = 0;
    for (size_t index = 0; index < lines.size(); ++index)
      if (WhatOf(lines[index]).rfind("copy_file_range(", 0) == 0) lastCopy = index;
    int number = 0;
    bool committed = false;
    for (size_t index = 0; index < lines.size(); ++index) {
      std::string what = WhatOf(lines[index]);
      bool mine = what.rfind(std::string(c.syscall) + "(", 0) == 0;
      if (mine) ++number;
      if (index > lastCopy && Deletes(what)) break;
      if (index > lastCopy && Commits(what)) committed = true;
      if (index > lastCopy && mine) stops.emplace_back(number, committed);
    }
  }
  ASSERT_FALSE(stops.empty()) << "no " << c.syscall << " between the last copy and the first deletion";
  for (const auto& [number, committed] : stops) {
    SCOPED_TRACE(std::string("stopped at ") + c.syscall + " number " + std::to_string(number));
    Sandbox box;
    for (const auto& [name, bytes] : files) WriteFile(box / name, bytes);
    PausedRun run(arguments, c.syscall, number, box);
    ASSERT_TRUE(run.WaitUntilPaused(30)) << "the run did not stop there";
    run.Signal(SIGINT);
    run.Resume();
    Outcome outcome = run.Wait();
    EXPECT_EQ(outcome.signal, SIGINT) << "exit " << outcome.exitCode << ": " << outcome.err;
    std::map<std::string, std::string> after = FilesIn(box.Work());
    std::map<std::string, std::string> whole = files;
    for (const auto& [name, bytes] : outputs) whole[name] = bytes;
    EXPECT_TRUE(after == files || (committed && after == whole))
        << (committed ? "an input went, or an output is not whole, after a stop"
                      : "an output was put in place after a stop")
        << ": " << ::testing::PrintToString(NamesIn(box.Work()));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAfterTheLastCopy,
                         ::testing::Values(LateStop{"SliceAtAnyClose", true, "close"},
                                           LateStop{"SliceAtAnyFlush", true, "syncfs"},
                                           LateStop{"UnsliceAtAnyStatus", false, "newfstatat"},
                                           LateStop{"UnsliceAtAnyFlush", false, "fsync"}),
                         LabelOf<LateStop>);

// Many one-byte chunks: a run that lasts long enough to be signalled in its middle.
const std::string kManyBytes = RandomBytes(30000, 23);

// Starts varnop-cli on a terminal, as given, and waits for its first line.
void WaitForTheFirstLine(Child& child) {
  bool drawn = WaitUntil([&] {
    child.ReadTerminal(5);
    return child.Shown().find("starting") != std::string::npos;
  });
  ASSERT_TRUE(drawn) << "no progress line: " << child.Shown();
  ASSERT_TRUE(child.Running()) << "the run ended before it could be signalled";
}

// `nohup varnop-cli ...`: a signal ignored when the program starts stays
// ignored, and the run goes on to its end.
TEST(IgnoredSignal, StaysIgnoredAndTheRunFinishes) {
  Sandbox box;
  WriteFile(box / "b", kManyBytes);
  Child child({"sh", "-c", "trap '' HUP; exec \"$0\" slice -b 1 b", VARNOP_CLI_PATH}, {box.Work(), {}, {}}, box.Root(),
              120);
  WaitForTheFirstLine(child);

  kill(child.Pid(), SIGHUP);
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(FilesIn(box.Work()).size(), 30001u);
}

// Ctrl-C in `for f in a b; do varnop-cli slice "$f"; done`: the program ends
// by the signal, so the shell stops the loop instead of going on with b.
TEST(ShellLoop, StopsWithTheProgram) {
  Sandbox box;
  WriteFile(box / "a", kManyBytes);
  WriteFile(box / "b", kManyBytes);
  Child child({"bash", "-c", "for f in a b; do \"$0\" slice -b 1 \"$f\"; done; echo the loop went on", VARNOP_CLI_PATH},
              {box.Work(), {}, {}}, box.Root(), 120);
  WaitForTheFirstLine(child);

  child.Type("\x03");
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, SIGINT) << "exit " << outcome.exitCode;
  EXPECT_EQ(outcome.err.find("the loop went on"), std::string::npos) << outcome.err;
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"a", "b"}));
}

// A stop ends the whole call: the files after the one it stopped are not touched.
TEST(StopOfSeveralFiles, EndsTheWholeCall) {
  Sandbox box;
  WriteFile(box / "a", kManyBytes);
  WriteFile(box / "b", kManyBytes);
  Child child(Cli({"slice", "-b", "1", "a", "b"}), {box.Work(), {}, {}}, box.Root(), 120);
  WaitForTheFirstLine(child);

  kill(child.Pid(), SIGTERM);
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace varnop::clitest
