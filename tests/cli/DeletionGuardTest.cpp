// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Each check that stands before an input is deleted, caught in the act: the
// outputs are flushed before the input goes, and a run held by strace right
// after that flush finds the changes the test makes there.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// A second user of the machine, who is neither root nor the owner of root's files.
constexpr uid_t kSecondUser = 4242;

// Runs body in a forked child that has become the second user; true when it
// succeeded there.
bool AsSecondUser(const std::function<bool()>& body) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kSecondUser) != 0 || setuid(kSecondUser) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lets the second user reach the sandbox's work folder.
void OpenToTheSecondUser(const Sandbox& box) {
  chmod(box.Root().c_str(), 0755);
  chmod(box.Work().c_str(), 0755);
}

std::string NumberedName(const std::string& base, size_t index) {
  char number[16];
  std::snprintf(number, sizeof number, ".%03zu", index);
  return base + number;
}

// Root joins with --delete a series of 1,000 chunks in a folder that the
// second user may rename. Once the first chunk is gone, that user swaps the
// folder for a symlink to a folder of root's, with files of the chunks' names:
// the join goes on deleting in the folder it read, and root's files stay.
TEST(DeletionGuards, AJoinDeletesOnlyInTheFolderItReadEvenOnceItIsSwapped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  constexpr size_t kCount = 1000, kSize = 64;
  const std::string whole = RandomBytes(kCount * kSize, 43);
  Sandbox box;
  OpenToTheSecondUser(box);
  fs::path upload = box / "upload", pub = upload / "pub", mine = box / "mine";
  for (const fs::path& folder : {upload, pub}) {
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), kSecondUser, kSecondUser), 0);
  }
  fs::create_directory(mine);
  fs::create_directory(box / "out");
  for (size_t index = 0; index < kCount; ++index) {
    WriteFile(pub / NumberedName("f", index), whole.substr(index * kSize, kSize));
    ASSERT_EQ(chown((pub / NumberedName("f", index)).c_str(), kSecondUser, kSecondUser), 0);
    WriteFile(mine / NumberedName("f", index), "root's own " + std::to_string(index));
  }
  Outcome outcome;
  bool swapped = false;
  {
    PausedRun run({"unslice", "--delete", "-t", "out", "upload/pub/f.000"}, "unlink,unlinkat", 1, box);
    ASSERT_TRUE(run.WaitUntilPaused(60)) << "the join did not stop at its first deletion";
    swapped = AsSecondUser([&] {
      return rename(pub.c_str(), (upload / "moved").c_str()) == 0 && symlink(mine.c_str(), pub.c_str()) == 0;
    });
    run.Resume();
    outcome = run.Wait();
  }
  ASSERT_TRUE(swapped) << "the second user could not swap the folder";
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  std::map<std::string, std::string> left = FilesIn(mine);
  EXPECT_EQ(left.size(), kCount) << "root's own files were deleted";
  for (size_t index = 0; index < kCount; ++index) {
    auto file = left.find(NumberedName("f", index));
    if (file != left.end()) {
      EXPECT_EQ(file->second, "root's own " + std::to_string(index));
    }
  }
  EXPECT_TRUE(ReadFile(box / "out/f") == whole) << "the joined file is not the series";
  EXPECT_TRUE(FilesIn(upload / "moved").empty()) << "chunks of the folder read stayed";
}

// The trace of a run of varnop-cli under strace with these injections.
std::vector<std::string> TracedRun(const Sandbox& box, const std::vector<std::string>& arguments,
                                   const std::string& calls, const std::vector<std::string>& injections,
                                   Outcome* outcome) {
  fs::path log = box.Root() / "trace";
  std::vector<std::string> command{"strace", "-f", "-qq", "-o", log.string(), "-e", "trace=" + calls};
  for (const std::string& injection : injections) command.insert(command.end(), {"-e", "inject=" + injection});
  std::vector<std::string> cli = Cli(arguments);
  command.insert(command.end(), cli.begin(), cli.end());
  *outcome = RunProgram(command, {box.Work(), TracedEnvironment(), {}}, box.Root());
  return Lines(TextIfThere(log));
}

// A file under the joined name that is longer than the series, but that the
// join cannot look into, may be the file the series was cut from: it is
// refused, never replaced by a shorter join.
struct UnreadableOriginal {
  const char* label;
  bool asSecondUser;  // the second user runs the join, on files of their own
  bool readError;     // the first read of the file under the joined name fails with EIO
  const char* err;
};

// The number strace gives (when=) to the first read of the file `name` that
// the trace shows opened by name.
int FirstReadOf(const std::vector<std::string>& lines, const std::string& name) {
  std::string fd;
  int reads = 0;
  for (const std::string& line : lines) {
    std::string what = WhatOf(line);
    if (what.rfind("openat(AT_FDCWD, \"" + name + "\", ", 0) == 0 && what.find(" = ") != std::string::npos)
      fd = what.substr(what.rfind(" = ") + 3);
    if (what.rfind("pread64(", 0) != 0) continue;
    ++reads;
    if (!fd.empty() && what.rfind("pread64(" + fd + ",", 0) == 0) return reads;
  }
  return 0;
}

void PrintTo(const UnreadableOriginal& c, std::ostream* out) { *out << c.label; }

class UnreadableOriginals : public ::testing::TestWithParam<UnreadableOriginal> {};

TEST_P(UnreadableOriginals, AreNotReplaced) {
  const UnreadableOriginal& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
  static const std::optional<std::string> problem = StraceProblem();
  if (c.readError && problem) GTEST_SKIP() << *problem;
  // The series lacks its last chunk.
  auto prepare = [](const Sandbox& box) {
    WriteFile(box / "src.000", ChunkOf(0));
    WriteFile(box / "src.001", ChunkOf(1));
    WriteFile(box / "src", kSource);
  };
  std::vector<std::string> injections;
  if (c.readError) {
    Sandbox dry;
    prepare(dry);
    Outcome refused;
    int number = FirstReadOf(TracedRun(dry, {"unslice", "--delete", "src.000"}, "openat,pread64", {}, &refused), "src");
    ASSERT_GT(number, 0) << "the file under the joined name was never read: " << refused.err;
    injections.push_back("pread64:error=EIO:when=" + std::to_string(number));
  }
  Sandbox box;
  OpenToTheSecondUser(box);
  prepare(box);
  chmod((box / "src").c_str(), c.asSecondUser ? 0 : 0644);
  if (c.asSecondUser) {
    for (const char* name : {"", "/src.000", "/src.001", "/src"})
      ASSERT_EQ(chown((box.Work().string() + name).c_str(), kSecondUser, kSecondUser), 0);
  }
  std::vector<std::string> command = Cli({"unslice", "--delete", "src.000"});
  if (c.asSecondUser) {
    std::vector<std::string> as{"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"};
    command.insert(command.begin(), as.begin(), as.end());
  }
  if (!injections.empty()) {
    std::vector<std::string> traced{"strace", "-f", "-qq", "-o", (box.Root() / "trace").string()};
    for (const std::string& injection : injections) traced.insert(traced.end(), {"-e", "inject=" + injection});
    command.insert(command.begin(), traced.begin(), traced.end());
  }
  Outcome outcome = RunProgram(command, {box.Work(), TracedEnvironment(), {}}, box.Root());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, c.err);
  chmod((box / "src").c_str(), 0644);
  EXPECT_TRUE(ReadFile(box / "src") == kSource) << "the original was replaced";
  EXPECT_TRUE(ReadFile(box / "src.000") == ChunkOf(0) && ReadFile(box / "src.001") == ChunkOf(1));
}

INSTANTIATE_TEST_SUITE_P(
    DeletionGuards, UnreadableOriginals,
    ::testing::Values(UnreadableOriginal{"OwnFileWithoutPermissions", true, false,
                                         "varnop-cli: Cannot create file src (Permission denied).\n"},
                      UnreadableOriginal{"ReadError", false, true,
                                         "varnop-cli: Cannot create file src (Input/output error).\n"}),
    LabelOf<UnreadableOriginal>);

// The first deletion of an input: the unlink of a hidden name it was claimed
// under, or of its own name.
long FirstDeletion(const std::vector<std::string>& lines) {
  for (size_t index = 0; index < lines.size(); ++index) {
    std::string what = WhatOf(lines[index]);
    if ((what.rfind("unlinkat(", 0) == 0 && what.find("\".varnop-") != std::string::npos) ||
        what.rfind("unlink(\"src", 0) == 0)
      return static_cast<long>(index);
  }
  return -1;
}

// How strace numbers each call of syscall after the line at `from` (when=).
std::vector<int> CallsAfter(const std::vector<std::string>& lines, const std::string& syscall, long from) {
  std::vector<int> numbers;
  int number = 0;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (WhatOf(lines[index]).rfind(syscall + "(", 0) != 0) continue;
    ++number;
    if (static_cast<long>(index) > from) numbers.push_back(number);
  }
  return numbers;
}

// Once an input has gone the run has done its job: a look that fails after
// it (for chunks of an earlier series, at the next chunk to delete) is told as
// a notice, and the run still finishes with 0.
struct LateLook {
  const char* label;
  bool slice;
  const char* syscall;
};

void PrintTo(const LateLook& c, std::ostream* out) { *out << c.label; }

class FailedLooksAfterTheDeletion : public ::testing::TestWithParam<LateLook> {};

TEST_P(FailedLooksAfterTheDeletion, AreNoticesOfAFinishedRun) {
  const LateLook& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  std::vector<std::string> arguments = c.slice ? std::vector<std::string>{"slice", "--size", "0.1", "--delete", "src"}
                                               : std::vector<std::string>{"unslice", "--delete", "src.000"};
  std::string calls = std::string(c.syscall) + ",unlink,unlinkat";
  std::vector<int> numbers;
  {
    Sandbox dry;
    if (c.slice) WriteFile(dry / "src", kSource);
    if (!c.slice) PlaceSeries(dry);
    Outcome clean;
    std::vector<std::string> lines = TracedRun(dry, arguments, calls, {}, &clean);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    long deleted = FirstDeletion(lines);
    ASSERT_GE(deleted, 0) << "no input was deleted";
    numbers = CallsAfter(lines, c.syscall, deleted);
  }
  ASSERT_FALSE(numbers.empty()) << "no " << c.syscall << " after the first deletion: the case tests nothing";
  for (int number : numbers) {
    SCOPED_TRACE(std::string(c.syscall) + " fails at its call " + std::to_string(number));
    Sandbox box;
    if (c.slice) WriteFile(box / "src", kSource);
    if (!c.slice) PlaceSeries(box);
    Outcome outcome;
    std::vector<std::string> lines = TracedRun(
        box, arguments, calls, {std::string(c.syscall) + ":error=EIO:when=" + std::to_string(number)}, &outcome);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("(INJECTED)") != std::string::npos;
    })) << "the fault was never injected";
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(outcome.err.empty() || outcome.err.find("(Input/output error).\n") != std::string::npos)
        << "a notice without the reason: " << outcome.err;
    std::map<std::string, std::string> files = FilesIn(box.Work());
    if (c.slice) {
      EXPECT_EQ(files.count("src"), 0u) << "the source stayed";
      for (size_t index = 0; index < 3; ++index) EXPECT_TRUE(files["src.00" + std::to_string(index)] == ChunkOf(index));
    } else {
      EXPECT_TRUE(files["src"] == kSource) << "the joined file is not whole";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DeletionGuards, FailedLooksAfterTheDeletion,
                         ::testing::Values(LateLook{"SliceFindsNoStatus", true, "newfstatat"},
                                           LateLook{"UnsliceFindsNoStatus", false, "newfstatat"}),
                         LabelOf<LateLook>);

// A join with --delete killed during its deletions, then run again as the
// program advises: the joined file stays whole whatever the advice.
TEST(DeletionGuards, ARerunAfterAJoinKilledInItsDeletionsKeepsTheWholeFile) {
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  Sandbox box;
  PlaceSeries(box);
  {
    PausedRun run({"unslice", "--delete", "src.000"}, "unlink,unlinkat", 1, box);
    ASSERT_TRUE(run.WaitUntilPaused(30)) << "the join did not stop at its first deletion";
    run.Signal(SIGKILL);
    run.Resume();
    run.Wait();
  }
  ASSERT_TRUE(ReadFile(box / "src") == kSource) << "the join was not in place before its deletions";
  std::vector<std::string> arguments{"unslice", "--delete", "src.000"};
  for (int attempt = 0; attempt < 3; ++attempt) {
    Outcome rerun = RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
    EXPECT_TRUE(ReadFile(box / "src") == kSource)
        << "the whole file was replaced by: " << ::testing::PrintToString(arguments);
    if (rerun.err.find("add --start 1") == std::string::npos) break;
    arguments = {"unslice", "--delete", "--start", "1", "src.001"};
  }
}

// An input swapped for another file while it is claimed for its deletion,
// under a hidden name of the run's, is put back under its name, whichever
// file it is now, and named; nothing has gone yet, so the run fails.
struct ClaimSwap {
  const char* label;
  bool slice;
  const char* claimed;  // the input claimed first
};

void PrintTo(const ClaimSwap& c, std::ostream* out) { *out << c.label; }

class SwappedWhileClaimed : public ::testing::TestWithParam<ClaimSwap> {};

TEST_P(SwappedWhileClaimed, IsPutBackAndNamed) {
  const ClaimSwap& c = GetParam();
  static const std::optional<std::string> problem = StraceProblem();
  if (problem) GTEST_SKIP() << *problem;
  std::vector<std::string> arguments = c.slice ? std::vector<std::string>{"slice", "--size", "0.1", "--delete", "src"}
                                               : std::vector<std::string>{"unslice", "--delete", "src.000"};
  auto prepare = [&](const Sandbox& box) {
    if (c.slice) WriteFile(box / "src", kSource);
    if (!c.slice) PlaceSeries(box);
  };
  int number = 0;
  {
    Sandbox dry;
    prepare(dry);
    Outcome clean;
    std::vector<std::string> lines = TracedRun(dry, arguments, "renameat2", {}, &clean);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    long claim = FirstClaim(lines, c.claimed);
    ASSERT_GE(claim, 0) << c.claimed << " was never claimed";
    for (long index = 0; index <= claim; ++index)
      if (WhatOf(lines[static_cast<size_t>(index)]).rfind("renameat2(", 0) == 0) ++number;
  }
  Sandbox box;
  prepare(box);
  bool swapped = false;
  Outcome outcome;
  {
    PausedRun run(arguments, "renameat2", number, box);
    ASSERT_TRUE(run.WaitUntilPaused(30)) << "the run did not stop at its claim";
    for (const std::string& name : NamesIn(box.Work())) {
      if (name.rfind(".varnop-", 0) != 0 || !fs::is_regular_file(box / name)) continue;
      WriteFile(box.Root() / "another", "another file");
      fs::rename(box.Root() / "another", box / name);
      swapped = true;
    }
    run.Resume();
    outcome = run.Wait();
  }
  ASSERT_TRUE(swapped) << "no claimed input under a hidden name";
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, std::string("varnop-cli: File ") + c.claimed + " has changed since it was read.\n");
  EXPECT_EQ(ReadFile(box / c.claimed), "another file") << "the file under the hidden name was not put back";
  for (const std::string& name : NamesIn(box.Work())) EXPECT_NE(name.rfind(".varnop-", 0), 0u) << name << " stayed";
  if (!c.slice) {
    EXPECT_TRUE(ReadFile(box / "src") == kSource);
    EXPECT_TRUE(ReadFile(box / "src.000") == ChunkOf(0) && ReadFile(box / "src.001") == ChunkOf(1));
  }
}

INSTANTIATE_TEST_SUITE_P(DeletionGuards, SwappedWhileClaimed,
                         ::testing::Values(ClaimSwap{"SliceSource", true, "src"},
                                           ClaimSwap{"UnsliceLastChunk", false, "src.002"}),
                         LabelOf<ClaimSwap>);

}  // namespace
}  // namespace varnop::clitest
