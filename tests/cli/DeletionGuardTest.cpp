// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Each check that stands before an input is deleted, caught in the act: the
// outputs are flushed before the input goes, and a run held by strace right
// after that flush finds the changes the test makes there.
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 104858;  // --size 0.1
const std::string kSource = RandomBytes(3 * kChunk - 5, 41);

std::string ChunkOf(size_t index) { return kSource.substr(index * kChunk, kChunk); }

void PlaceSeries(const Sandbox& box) {
  for (size_t index = 0; index < 3; ++index) WriteFile(box / ("src.00" + std::to_string(index)), ChunkOf(index));
}

// The position in the trace of the first line that starts with what, or -1.
long FirstLine(const std::vector<std::string>& lines, const std::string& what) {
  for (size_t index = 0; index < lines.size(); ++index)
    if (WhatOf(lines[index]).rfind(what, 0) == 0) return static_cast<long>(index);
  return -1;
}

// The position of the first rename of the input `name` to a hidden name, or -1.
long FirstClaim(const std::vector<std::string>& lines, const std::string& name) {
  for (size_t index = 0; index < lines.size(); ++index) {
    std::string what = WhatOf(lines[index]);
    if (what.rfind("renameat2(", 0) == 0 && what.find(", \"" + name + "\", ") != std::string::npos &&
        what.find("\".varnop-") != std::string::npos)
      return static_cast<long>(index);
  }
  return -1;
}

TEST(DeletionGuards, TheOutputsAreFlushedBeforeTheInputGoes) {
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  for (bool slice : {true, false}) {
    SCOPED_TRACE(slice ? "slice" : "unslice");
    Sandbox box;
    if (slice) {
      WriteFile(box / "src", kSource);
    } else {
      PlaceSeries(box);
    }
    fs::path log = box.Root() / "trace";
    std::vector<std::string> arguments = slice ? std::vector<std::string>{"slice", "--size", "0.1", "--delete", "src"}
                                               : std::vector<std::string>{"unslice", "--delete", "src.000"};
    Outcome outcome = RunProgram(Traced(arguments, "fsync,syncfs,renameat2,unlinkat,linkat", log, std::nullopt),
                                 {box.Work(), TracedEnvironment(), {}}, box.Root());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> lines = Lines(TextIfThere(log));
    // An input is first claimed: renamed to a hidden name of the run's, then unlinked there.
    long deleted = FirstClaim(lines, slice ? "src" : "src.002");
    ASSERT_GE(deleted, 0) << "the input was not claimed for its deletion";
    EXPECT_GE(FirstLine(lines, "unlinkat("), deleted) << "a file went before the first input was claimed";
    if (slice) {
      long flushed = FirstLine(lines, "syncfs(");
      EXPECT_GE(flushed, 0) << "the chunks' file system was not flushed";
      EXPECT_LT(flushed, deleted) << "the source went before the chunks were flushed";
    } else {
      // The joined file is flushed before it gets its name, and so before any chunk goes.
      long linked = FirstLine(lines, "linkat(AT_FDCWD, \"/proc/self/fd/");
      ASSERT_GE(linked, 0) << "the joined file was not linked in place";
      std::string what = WhatOf(lines[static_cast<size_t>(linked)]);
      size_t digits = what.find("/fd/") + 4;
      std::string fd = what.substr(digits, what.find('"', digits) - digits);
      long flushed = FirstLine(lines, "fsync(" + fd + ")");
      EXPECT_GE(flushed, 0) << "the joined file was not flushed";
      EXPECT_LT(flushed, linked) << "the joined file got its name before it was flushed";
    }
  }
}

// A change made while the run stands still right after its flush.
struct LateChange {
  const char* label;
  bool slice;
  std::function<void(const Sandbox& box)> change;
  int exitCode;
  const char* err;
  const char* kept;  // the input that must still be there
};

void PrintTo(const LateChange& c, std::ostream* out) { *out << c.label; }

class ChangedAfterTheFlush : public ::testing::TestWithParam<LateChange> {};

TEST_P(ChangedAfterTheFlush, KeepsTheInput) {
  const LateChange& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  if (c.slice) {
    WriteFile(box / "src", kSource);
  } else {
    PlaceSeries(box);
  }
  std::vector<std::string> arguments = c.slice ? std::vector<std::string>{"slice", "--size", "0.1", "--delete", "src"}
                                               : std::vector<std::string>{"unslice", "--delete", "src.000"};
  std::optional<std::string> keptBytes;
  {
    PausedRun run(arguments, c.slice ? "syncfs" : "fsync", 1, box);
    ASSERT_TRUE(run.WaitUntilPaused(30)) << "the run did not stop at its flush";
    c.change(box);
    keptBytes = ReadFile(box / c.kept);
    run.Resume();
    Outcome outcome = run.Wait();
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, c.err);
  }
  ASSERT_TRUE(fs::exists(box / c.kept)) << c.kept << " was deleted";
  EXPECT_TRUE(ReadFile(box / c.kept) == *keptBytes) << c.kept << " changed";
}

void Replace(const Sandbox& box, const std::string& name, const std::string& bytes) {
  WriteFile(box / "other", bytes);
  fs::rename(box / "other", box / name);
}

INSTANTIATE_TEST_SUITE_P(
    DeletionGuards, ChangedAfterTheFlush,
    ::testing::Values(LateChange{"SliceWhoseChunkIsReplaced", true,
                                 [](const Sandbox& box) { Replace(box, "src.001", std::string(kChunk, 'x')); }, 1,
                                 "varnop-cli: src.001: Stream write error.\n", "src"},
                      LateChange{"SliceWhoseChunkIsCutShort", true,
                                 [](const Sandbox& box) { fs::resize_file(box / "src.001", kChunk - 1); }, 1,
                                 "varnop-cli: src.001: Stream write error.\n", "src"},
                      LateChange{"SliceWhoseSourceIsRewritten", true,
                                 [](const Sandbox& box) {
                                   int fd = open((box / "src").c_str(), O_WRONLY | O_CLOEXEC);
                                   ASSERT_EQ(pwrite(fd, "new", 3, 7), 3);
                                   close(fd);
                                 },
                                 1, "varnop-cli: File src has changed since it was read.\n", "src"},
                      // Another file under the source's name is not the source: it stays.
                      LateChange{"SliceWhoseSourceNameTakesAnotherFile", true,
                                 [](const Sandbox& box) { Replace(box, "src", "another file"); }, 0, "", "src"},
                      LateChange{"UnsliceWhoseChunkIsAppendedTo", false,
                                 [](const Sandbox& box) {
                                   int fd = open((box / "src.002").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                                   ASSERT_EQ(write(fd, "more", 4), 4);
                                   close(fd);
                                 },
                                 1, "varnop-cli: File src.002 has changed since it was read.\n", "src.002"},
                      LateChange{"UnsliceWhoseChunkIsReplaced", false,
                                 [](const Sandbox& box) { Replace(box, "src.001", ChunkOf(1)); }, 1,
                                 "varnop-cli: File src.001 has changed since it was read.\n", "src.001"}),
    LabelOf<LateChange>);

}  // namespace
}  // namespace varnop::clitest
