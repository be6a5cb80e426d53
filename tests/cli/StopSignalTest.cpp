// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop an operation in the middle of a
// chunk and leave every name as it was before the run. To catch the program
// inside a chunk, strace holds it after the first portion of its first copy.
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
  int signal;
  int exitCode;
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
    files = {{"base.000", kLargeSource.substr(0, kLargeChunk)}, {"base.001", kLargeSource.substr(kLargeChunk)},
             {"base", "an older join"}};
    arguments = {"unslice", "--delete", "base.000"};
  }
  for (const auto& [name, bytes] : files) WriteFile(box / name, bytes);

  PausedRun run(arguments, "copy_file_range", 1, box);
  ASSERT_TRUE(run.WaitUntilPaused(30)) << "the run made no in-kernel copy";
  run.Signal(c.signal);
  run.Resume();
  Outcome outcome = run.Wait();

  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.err, "");
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  EXPECT_EQ(NamesIn(box.Work()), names) << "a name was added or removed";
  EXPECT_TRUE(FilesIn(box.Work()) == files) << "a file changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopInsideAChunk,
                         ::testing::Values(StopCase{"SliceInterrupted", true, SIGINT, 130},
                                           StopCase{"SliceTerminated", true, SIGTERM, 143},
                                           StopCase{"SliceHungUp", true, SIGHUP, 129},
                                           StopCase{"SliceQuit", true, SIGQUIT, 131},
                                           StopCase{"UnsliceInterrupted", false, SIGINT, 130},
                                           StopCase{"UnsliceTerminated", false, SIGTERM, 143},
                                           StopCase{"UnsliceHungUp", false, SIGHUP, 129},
                                           StopCase{"UnsliceQuit", false, SIGQUIT, 131}),
                         LabelOf<StopCase>);

}  // namespace
}  // namespace varnop::clitest
