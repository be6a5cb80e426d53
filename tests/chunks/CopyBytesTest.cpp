// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "chunks/CopyBytes.h"
#include "chunks/Errors.h"
#include "TestSupport.h"

namespace varnop::test {
namespace {

// A pipe end as a File: the kernel cannot copy file-to-pipe ranges, so a copy
// from or to one always goes through the buffer.
struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    readEnd = File(fds[0], "pipe");
    writeEnd = File(fds[1], "pipe");
  }
  File readEnd, writeEnd;
};

TEST(CopyBytes, CopiesFromThePositionAndAdvancesBoth) {
  for (size_t count : {size_t{1}, size_t{61440}, size_t{61441}, size_t{300000}}) {
    TempDir dir;
    std::string bytes = RandomBytes(count + 1000, 1);
    WriteFile(dir / "from", bytes);
    File from = OpenForReading(dir / "from");
    File to = CreateForWriting(dir / "to");
    ASSERT_EQ(from.Read(std::string(500, '\0').data(), 500), 500);
    ASSERT_EQ(to.Write("head", 4), 4);
    CopyBytes(from, to, static_cast<int64_t>(count));
    EXPECT_EQ(PositionOf(from), static_cast<int64_t>(500 + count));
    EXPECT_EQ(PositionOf(to), static_cast<int64_t>(4 + count));
    to.Close();
    EXPECT_EQ(ReadFile(dir / "to"), "head" + bytes.substr(500, count)) << count;
  }
}

TEST(CopyBytes, ACountOfZeroCopiesTheWholeSourceFromItsStart) {
  TempDir dir;
  std::string bytes = RandomBytes(70000, 2);
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  ASSERT_EQ(from.Read(std::string(100, '\0').data(), 100), 100);
  File to = CreateForWriting(dir / "to");
  CopyBytes(from, to, 0);
  to.Close();
  EXPECT_EQ(ReadFile(dir / "to"), bytes);
}

TEST(CopyBytes, AShortSourceIsAReadErrorOnEitherPath) {
  TempDir dir;
  std::string bytes = RandomBytes(100000, 3);
  WriteFile(dir / "from", bytes);
  {  // kernel path: file to file
    File from = OpenForReading(dir / "from");
    File to = CreateForWriting(dir / "to");
    EXPECT_THROW(CopyBytes(from, to, 100001), EReadError);
  }
  {  // buffered path: a pipe that closes after fewer bytes than asked
    Pipe pipe;
    std::thread writer([&] {
      pipe.writeEnd.Write(bytes.data(), 70000);
      pipe.writeEnd.Close();
    });
    File to = CreateForWriting(dir / "to");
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
  EXPECT_THROW(CopyBytes(from, to, 64 << 20), EReadError);
  struct stat status {};
  ASSERT_EQ(fstat(to.Descriptor(), &status), 0);
  EXPECT_EQ(status.st_size, kHave);
  EXPECT_LT(int64_t{status.st_blocks} * 512, kHave + (1 << 20)) << "reserved blocks left past the end";
}

TEST(CopyBytes, AFullDeviceIsAWriteError) {
  TempDir dir;
  WriteFile(dir / "from", RandomBytes(100000, 4));
  File from = OpenForReading(dir / "from");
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
  std::thread reader([&] {
    char buffer[4096];
    int64_t got;
    while ((got = pipe.readEnd.Read(buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_NO_THROW(CopyBytes(from, pipe.writeEnd, static_cast<int64_t>(bytes.size())));
  pipe.writeEnd.Close();
  reader.join();
  EXPECT_EQ(received, bytes);
}

}  // namespace
}  // namespace varnop::test
