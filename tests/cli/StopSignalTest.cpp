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
