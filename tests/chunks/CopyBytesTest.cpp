// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "chunks/files/CopyBytes.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// A pipe end as a File: the kernel cannot copy file-to-pipe ranges, so a copy
// from or to one always goes through the buffer.
struct Pipe {
  Pipe() {
    int fds[2];
    // Fails before either File exists, so there is nothing to close. O_CLOEXEC keeps the ends out
    // of programs started later; a copy of the write end held there would keep a reader from
    // seeing the end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    readEnd = File(fds[0], "pipe");
    writeEnd = File(fds[1], "pipe");
  }
  File readEnd, writeEnd;
};

TEST(CopyBytes, CopiesFromThePositionAndAdvancesBoth) {
  // 61440 bytes is one portion of the buffered copy; the other counts lie far below it, one byte
  // above it, and just under five portions.
  for (size_t count : {size_t{1}, size_t{61440}, size_t{61441}, size_t{300000}}) {
    TempDir dir;
    // The source has 1000 bytes more than the count. The copy starts at 500, so 500 bytes remain
    // after it, and one that ran on to the end would be noticed.
    std::string bytes = RandomBytes(count + 1000, 1);
    WriteFile(dir / "from", bytes);
    File from = OpenForReading(dir / "from");
    File to = CreateForWriting(dir / "to");
    // Only moves the position. The temporary string lives until the end of the whole expression,
    // so its buffer is valid during the read.
    ASSERT_EQ(from.Read(std::string(500, '\0').data(), 500), 500);
    ASSERT_EQ(to.Write("head", 4), 4);
    CopyBytes(from, to, static_cast<int64_t>(count));
    EXPECT_EQ(from.Position(), static_cast<int64_t>(500 + count));
    EXPECT_EQ(to.Position(), static_cast<int64_t>(4 + count));
    to.Close();
    EXPECT_EQ(ReadFile(dir / "to"), "head" + bytes.substr(500, count)) << count;
  }
}

TEST(CopyBytes, ToTheEndCopiesTheRestFromThePositionAndACountOfZeroNothing) {
  TempDir dir;
  std::string bytes = RandomBytes(70000, 2);
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  from.Seek(100);
  File to = CreateForWriting(dir / "to");
  // Zero is a real count and must not be taken for "to the end", which has its own constant.
  CopyBytes(from, to, 0);
  EXPECT_EQ(from.Position(), 100);
  EXPECT_EQ(to.Position(), 0);
  CopyBytes(from, to, kToTheEnd);
  EXPECT_EQ(from.Position(), 70000);
  to.Close();
  EXPECT_EQ(ReadFile(dir / "to"), bytes.substr(100));
}

TEST(CopyBytes, AShortSourceIsAReadErrorOnEitherPath) {
  TempDir dir;
  std::string bytes = RandomBytes(100000, 3);
  WriteFile(dir / "from", bytes);
  {  // kernel path: file to file
    File from = OpenForReading(dir / "from");
    File to = CreateForWriting(dir / "to");
    try {
      CopyBytes(from, to, 100001);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
      // An error number of 0 tells a source that simply ended from a read the system refused.
      EXPECT_EQ(error.ErrorNumber(), 0) << "the source just ends";
      EXPECT_EQ(error.File(), dir / "from");
    }
    // Everything the source had is in the target before the error is raised.
    EXPECT_EQ(to.Size(), 100000);
  }
  {  // buffered path: a pipe that closes after fewer bytes than asked
    Pipe pipe;
    // The writing needs its own thread: 70000 bytes are more than the usual 65536 a Linux pipe
    // holds, so a writer with nobody reading would block.
    std::thread writer([&] {
      pipe.writeEnd.Write(bytes.data(), 70000);
      pipe.writeEnd.Close();
    });
    File to = CreateForWriting(dir / "to");
    // The first portion of 61440 bytes is written. The second ends after 8560 of them, and those
    // are dropped with the error.
    EXPECT_THROW(CopyBytes(pipe.readEnd, to, 70001), EReadError);
    writer.join();
    to.Close();
    EXPECT_EQ(ReadFile(dir / "to"), bytes.substr(0, 61440)) << "only whole portions read before the fault";
  }
}

TEST(CopyBytes, ACopyThatStopsShortKeepsNoRoomBeyondItsEnd) {
  TempDir dir;
  constexpr int64_t kHave = 3 << 20;
  WriteFile(dir / "from", RandomBytes(kHave, 6));
  File from = OpenForReading(dir / "from");
  File to = CreateForWriting(dir / "to");
  // Asks for 64 MiB where the source has 3, so room reserved for the full count would stand out
  // clearly.
  EXPECT_THROW(CopyBytes(from, to, 64 << 20), EReadError);
  struct stat status {};
  ASSERT_EQ(fstat(to.Descriptor(), &status), 0);
  EXPECT_EQ(status.st_size, kHave);
  // The file size doesn't show blocks reserved past the end, but st_blocks does, in units of 512
  // bytes. The extra 1 MiB allows for the file system's own rounding.
  EXPECT_LT(int64_t{status.st_blocks} * 512, kHave + (1 << 20)) << "reserved blocks left past the end";
}

TEST(CopyBytes, AFullDeviceIsAWriteError) {
  TempDir dir;
  WriteFile(dir / "from", RandomBytes(100000, 4));
  File from = OpenForReading(dir / "from");
  // Linux's /dev/full opens normally and refuses every write as if no space were left.
  File full(open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full");
  ASSERT_TRUE(full.IsOpen());
  try {
    CopyBytes(from, full, 100000);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& error) {
    EXPECT_EQ(std::string(error.what()), "Stream write error");
  }
}

TEST(CopyBytes, BufferedCopyIntoAPipeDeliversEveryByte) {
  TempDir dir;
  std::string bytes = RandomBytes((2 << 20) + 5, 5);  // large enough that room would be reserved in a file
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  Pipe pipe;
  std::string received;
  // Has to read while the copy runs, because 2 MiB don't fit into the pipe and the copy would wait
  // forever.
  std::thread reader([&] {
    char buffer[4096];
    auto next = [&] { return pipe.readEnd.Read(buffer, sizeof buffer); };
    for (int64_t got = next(); got > 0; got = next()) received.append(buffer, static_cast<size_t>(got));
  });
  // Catches an error instead of letting it leave the test, so the close and the join still run.
  // Destroying a thread that hasn't been joined ends the program.
  EXPECT_NO_THROW(CopyBytes(from, pipe.writeEnd, static_cast<int64_t>(bytes.size())));
  // The reader's loop ends when Read gives 0, which happens only after the write end is closed.
  // Joining first would hang.
  pipe.writeEnd.Close();
  reader.join();
  EXPECT_EQ(received, bytes);
}

// Where the kernel cannot copy between two files, the buffer copies them whole.
struct FallbackCase {
  std::string name;
  std::string target;  // a folder for the target, or "" for the test's own
  int flags;           // added to O_WRONLY | O_CREAT
};
void PrintTo(const FallbackCase& row, std::ostream* out) { *out << row.name; }

class KernelFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(KernelFallback, TheBufferCopiesEveryByte) {
  const FallbackCase& row = GetParam();
  TempDir dir;
  if (!row.target.empty() && !std::filesystem::is_directory(row.target)) GTEST_SKIP() << "no " << row.target;
  // The process id keeps test runs at the same time apart in a shared folder.
  std::string target = row.target.empty() ? dir / "to" : row.target + "/varnop-copy-" + std::to_string(getpid());
  std::string bytes = RandomBytes((2 << 20) + 7, 21);
  WriteFile(dir / "from", bytes);
  WriteFile(target, "head");
  File from = OpenForReading(dir / "from");
  File to(open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | row.flags, 0600), target);
  ASSERT_TRUE(to.IsOpen());
  // The file was opened without truncation at position 0, so without this the copy would overwrite
  // "head".
  ASSERT_GE(lseek(to.Descriptor(), 0, SEEK_END), 0);
  EXPECT_NO_THROW(CopyBytes(from, to, static_cast<int64_t>(bytes.size())));
  to.Close();
  std::string copied = ReadFile(target);
  // A target in another folder isn't inside the temporary one and has to be removed by hand.
  if (!row.target.empty()) unlink(target.c_str());
  // Compared inside EXPECT_TRUE so that a failure doesn't print two megabytes of random bytes.
  EXPECT_TRUE(copied == "head" + bytes);
}

INSTANTIATE_TEST_SUITE_P(Targets, KernelFallback,
                         testing::Values(FallbackCase{"AppendingFile", "", O_APPEND},  // refused: EBADF
                                         FallbackCase{"FileInMemory", "/dev/shm", 0}),
                         [](const testing::TestParamInfo<FallbackCase>& param) { return param.param.name; });

// A target that takes no more than the file size limit. The copy stops where
// the limit does, keeps the system's reason, and reads nothing it did not write.
struct LimitCase {
  std::string name;
  int64_t targetHolds;  // bytes before the copy's start
  int64_t limit;
};
void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }

class KernelCopyFault : public testing::TestWithParam<LimitCase> {};

TEST_P(KernelCopyFault, IsAWriteErrorWithItsReasonAndNoBufferedPortionAfter) {
  const LimitCase& row = GetParam();
  TempDir dir;
  std::string bytes = RandomBytes(3 << 20, 22);
  WriteFile(dir / "from", bytes);
  std::string head(static_cast<size_t>(row.targetHolds), 'x');
  WriteFile(dir / "to", head);
  File from = OpenForReading(dir / "from");
  File to(open((dir / "to").c_str(), O_WRONLY | O_CLOEXEC), dir / "to");
  ASSERT_EQ(lseek(to.Descriptor(), 0, SEEK_END), row.targetHolds);

  // The child shares both files' positions with this process.
  ChildOutcome outcome = RunInChildWithFileLimit([&] { CopyBytes(from, to, static_cast<int64_t>(bytes.size())); },
                                                 static_cast<uint64_t>(row.limit));

  EXPECT_EQ(outcome.kind, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_EQ(outcome.errorNumber, EFBIG);
  // What fits between the start and the limit: 8192 - 8192 = 0 in the first row, 1048576 + 4096 =
  // 1052672 of the 3 MiB in the second.
  int64_t copied = row.limit - row.targetHolds;
  EXPECT_EQ(from.Position(), copied) << "the source read as far as the target took it, no further";
  to.Close();
  EXPECT_TRUE(ReadFile(dir / "to") == head + bytes.substr(0, static_cast<size_t>(copied)));
}

INSTANTIATE_TEST_SUITE_P(Limits, KernelCopyFault,
                         testing::Values(LimitCase{"AtTheFirstByte", 8192, 8192},
                                         LimitCase{"AfterTheFirstByte", 0, (1 << 20) + 4096}),
                         [](const testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

// A read from a pipe that signals interrupt while it waits; a stop asked for
// in the handler ends the copy there.
struct InterruptCase {
  std::string name;
  bool stops;
  std::string kind;
  int errorNumber;
};
void PrintTo(const InterruptCase& row, std::ostream* out) { *out << row.name; }

// An empty handler isn't the same as ignoring the signal: an ignored one wouldn't interrupt the
// read at all.
void IgnoreSignal(int) {}
void StopOnSignal(int) { RequestStop(); }

class InterruptedCopy : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedCopy, IsRetriedUnlessAStopWasAskedFor) {
  const InterruptCase& row = GetParam();
  TempDir dir;
  std::string bytes = RandomBytes(100000, 23);
  // Runs in a child so that the handler and the requested stop don't carry over into later tests.
  ChildOutcome outcome = RunInChildWithFileLimit(
      [&] {
        struct sigaction action {};
        action.sa_handler = row.stops ? StopOnSignal : IgnoreSignal;  // no SA_RESTART: reads end with EINTR
        sigaction(SIGUSR1, &action, nullptr);
        Pipe pipe;
        // Taken before the thread starts, so the signals reach the thread that copies and not the
        // one sending them.
        pthread_t copying = pthread_self();
        std::atomic<bool> done{false};
        // Signals every 10 ms; the bytes come after 10 of them, or after 5 s
        // where a stop should have ended the copy long before.
        std::thread interrupter([&] {
          for (int sent = 0; !done; ++sent) {
            pthread_kill(copying, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (sent == (row.stops ? 500 : 10)) {
              pipe.writeEnd.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
              pipe.writeEnd.Close();
            }
          }
        });
        File to = CreateForWriting(dir / "to");
        try {
          CopyBytes(pipe.readEnd, to, static_cast<int64_t>(bytes.size()));
        } catch (...) {
          // The flag has to be set before the join, or the loop never ends. The join has to come
          // before the exception leaves, because unwinding past a joinable thread ends the
          // program. The error then goes on to become the outcome.
          done = true;
          interrupter.join();
          throw;
        }
        done = true;
        interrupter.join();
        // Thrown so that wrong bytes also show up in the outcome, as a kind other than "ok".
        if (ReadFile(dir / "to") != bytes) throw std::runtime_error("the bytes differ");
      },
      RLIM_INFINITY);
  EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
  EXPECT_EQ(outcome.errorNumber, row.errorNumber);
}

INSTANTIATE_TEST_SUITE_P(Stops, InterruptedCopy,
                         testing::Values(InterruptCase{"WithoutAStop", false, "ok", 0},
                                         InterruptCase{"AfterAStop", true, "EReadError", EINTR}),
                         [](const testing::TestParamInfo<InterruptCase>& param) { return param.param.name; });

}  // namespace
}  // namespace varnop::test
