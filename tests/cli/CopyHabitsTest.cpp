// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// How varnop-cli copies, seen in its system calls under strace: an in-kernel
// copy that the file system refuses before its first byte gives way to
// read and write, and every input is announced to the kernel as read in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 20 << 20;  // more than one in-kernel portion

// Three chunks of a file sliced beforehand, the source gone.
std::string SliceIntoThree(const Sandbox& box) {
  std::string bytes = RandomBytes(3 * kChunk, 51);
  WriteFile(box / "F", bytes);
  Outcome sliced = RunProgram(Cli({"slice", "-b", std::to_string(kChunk), "F"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
  fs::remove(box / "F");
  return bytes;
}

// The join under strace, with one fault injected into copy_file_range.
Outcome JoinWithFault(const Sandbox& box, const std::string& error, int when) {
  std::vector<std::string> command{"strace",
                                   "-f",
                                   "-qq",
                                   "-o",
                                   (box.Root() / "trace.log").string(),
                                   "-e",
                                   "trace=copy_file_range",
                                   "-e",
                                   "inject=copy_file_range:error=" + error + ":when=" + std::to_string(when)};
  std::vector<std::string> cli = Cli({"unslice", "--delete", "F.000"});
  command.insert(command.end(), cli.begin(), cli.end());
  return RunProgram(command, {box.Work(), TracedEnvironment(), {}}, box.Root());
}

struct RefusalCase {
  const char* label;
  std::string error;
  int when;    // the copy_file_range call, counted from 1, that fails
  bool joins;  // whether the join still finishes
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class KernelCopyRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(KernelCopyRefused, BeforeTheFirstByteFallsBackToReadAndWriteAfterItFails) {
  const RefusalCase& c = GetParam();
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  std::string bytes = SliceIntoThree(box);

  Outcome joined = JoinWithFault(box, c.error, c.when);

  std::string trace = TextIfThere(box.Root() / "trace.log");
  ASSERT_NE(trace.find("(INJECTED)"), std::string::npos) << "the fault was never injected:\n" << trace;
  if (c.joins) {
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"F"}));
    // Compared as a whole: a failure here names no 60 MB of bytes.
    EXPECT_TRUE(ReadFile(box / "F") == bytes) << "the joined file differs from the file sliced";
  } else {
    EXPECT_EQ(joined.exitCode, 1);
    EXPECT_NE(joined.err.find("varnop-cli: "), std::string::npos) << joined.err;
    EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"F.000", "F.001", "F.002"})) << "every chunk stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, KernelCopyRefused,
                         ::testing::Values(RefusalCase{"PermissionDeniedFirst", "EACCES", 1, true},
                                           RefusalCase{"NotATypewriterFirst", "ENOTTY", 1, true},
                                           RefusalCase{"NoSuchFileFirst", "ENOENT", 1, true},
                                           RefusalCase{"CrossDeviceFirst", "EXDEV", 1, true},
                                           RefusalCase{"PermissionDeniedAfterBytes", "EACCES", 2, false},
                                           RefusalCase{"InputOutputErrorFirst", "EIO", 1, false}),
                         LabelOf<RefusalCase>);

int SequentialAdvices(const std::string& trace) {
  std::vector<std::string> lines = Lines(trace);
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("fadvise64(") != std::string::npos && line.find("POSIX_FADV_SEQUENTIAL") != std::string::npos;
  }));
}

struct AdviceCase {
  const char* label;
  std::vector<std::string> arguments;
  int inputs;
};

void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.label; }

class SequentialAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(SequentialAdvice, IsGivenOnceForEachInput) {
  const AdviceCase& c = GetParam();
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  WriteFile(box / "G", RandomBytes(5000, 52));
  for (const char* name : {"F.000", "F.001", "F.002"}) WriteFile(box / name, std::string(1000, 'f'));
  fs::path log = box.Root() / "advice.log";

  Outcome run = RunProgram(Traced(c.arguments, "fadvise64", log, std::nullopt), {box.Work(), TracedEnvironment(), {}},
                           box.Root());

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(SequentialAdvices(TextIfThere(log)), c.inputs) << TextIfThere(log);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SequentialAdvice,
                         ::testing::Values(AdviceCase{"SliceReadsItsSource", {"slice", "-b", "1000", "G"}, 1},
                                           AdviceCase{"JoinReadsEachChunk", {"unslice", "F.000"}, 3}),
                         LabelOf<AdviceCase>);

}  // namespace
}  // namespace varnop::clitest
