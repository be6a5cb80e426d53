// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Bytes done of the total, as the operations report them to their sink:
// after each chunk, and between the portions of a copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "TestSupport.h"
#include "chunks/files/CopyBytes.h"
#include "chunks/rules/ChunkRules.h"

namespace varnop::test {
namespace {

// Logs BytesCopied among the other calls, as "Bytes <done> of <total>".
class ByteRecordingSink : public RecordingSink {
public:
  void BytesCopied(int64_t done, int64_t total) override {
    calls.push_back("Bytes " + std::to_string(done) + " of " + std::to_string(total));
  }
};

// What CopyBytes told its progress callback, in order.
std::vector<int64_t> Copied(File& from, File& to, int64_t count) {
  std::vector<int64_t> heard;
  CopyBytes(from, to, count, [&](int64_t copied) { heard.push_back(copied); });
  return heard;
}

// Only the "Bytes" lines of a sink's calls.
std::vector<std::string> ByteCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> bytes;
  for (const std::string& call : calls)
    if (call.rfind("Bytes ", 0) == 0) bytes.push_back(call);
  return bytes;
}

TEST(CopyProgress, TheBufferedCopyReportsAfterEachBufferButTheLast) {
  TempDir dir;
  std::string bytes = RandomBytes(300000, 11);
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  File readEnd(fds[0], "pipe"), writeEnd(fds[1], "pipe");  // the kernel copies no file into a pipe
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    int64_t got;
    while ((got = readEnd.Read(buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
  });

  std::vector<int64_t> heard = Copied(from, writeEnd, 300000);

  writeEnd.Close();
  reader.join();
  EXPECT_EQ(heard, (std::vector<int64_t>{61440, 122880, 184320, 245760}));
  EXPECT_EQ(received, bytes);
}

TEST(CopyProgress, TheKernelCopyReportsBetweenItsPortions) {
  TempDir dir;
  int64_t count = 2 * kFirstKernelPortion + 12345;
  std::string bytes = RandomBytes(static_cast<size_t>(count), 12);
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  File to = CreateForWriting(dir / "to");

  std::vector<int64_t> heard = Copied(from, to, count);

  to.Close();
  ASSERT_FALSE(heard.empty()) << "a copy of more than one portion is heard of before its end";
  EXPECT_GT(heard.front(), 0);
  EXPECT_LE(heard.front(), kFirstKernelPortion);
  for (size_t index = 1; index < heard.size(); ++index) EXPECT_GT(heard[index], heard[index - 1]);
  EXPECT_LT(heard.back(), count) << "the end is the caller's to report";
  EXPECT_TRUE(ReadFile(dir / "to") == bytes);
}

TEST(CopyProgress, ACopyOfOnePortionReportsNothing) {
  TempDir dir;
  WriteFile(dir / "from", RandomBytes(1 << 20, 13));
  File from = OpenForReading(dir / "from");
  File to = CreateForWriting(dir / "to");
  EXPECT_EQ(Copied(from, to, 1 << 20), std::vector<int64_t>{});
}

// The pace a run keeps: each copy starts with the portion the one before left,
// and a copy that ends within its first portion leaves it as it found it.
TEST(CopyProgress, ACopyStartsWithThePaceItIsGivenAndAShortOneLeavesIt) {
  TempDir dir;
  int64_t count = (3 << 20) + 5;
  std::string bytes = RandomBytes(static_cast<size_t>(count), 14);
  WriteFile(dir / "from", bytes);
  File from = OpenForReading(dir / "from");
  File to = CreateForWriting(dir / "to");
  CopyPace pace{1 << 20};
  std::vector<int64_t> heard;
  CopyBytes(
      from, to, count, [&](int64_t copied) { heard.push_back(copied); }, &pace);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), 1 << 20) << "the first portion is the one given";

  CopyPace large{64 << 20};
  from.Rewind();
  CopyBytes(from, to, count, nullptr, &large);
  EXPECT_EQ(large.portion, 64 << 20) << "a copy shorter than its portion says nothing of the speed";
  to.Close();
  EXPECT_TRUE(ReadFile(dir / "to") == bytes + bytes);
}

TEST(ByteProgress, SliceReportsTheTotalFirstThenEachChunkWritten) {
  TempDir dir;
  constexpr int64_t kSize = 2 * 1048576 + 500;
  WriteFile(dir / "f", RandomBytes(kSize, 14));
  ByteRecordingSink sink;

  ASSERT_EQ(Slice(dir / "f", 1048576, false, sink), "");

  std::string total = " of " + std::to_string(kSize);
  EXPECT_EQ(sink.calls,
            (std::vector<std::string>{"Start Slicing file \"f\"", "Set Reading source file 0", "Bytes 0" + total,
                                      "Set Writing chunk 0 of 3 0", "Pump", "Cancelled?", "Bytes 1048576" + total,
                                      "Set Writing chunk 1 of 3 33", "Pump", "Cancelled?", "Bytes 2097152" + total,
                                      "Set Writing chunk 2 of 3 67", "Pump", "Cancelled?",
                                      "Bytes " + std::to_string(kSize) + total, "Set Finished 100"}));
}

TEST(ByteProgress, SliceOfAnEmptySourceReportsNoBytesOfNone) {
  TempDir dir;
  WriteFile(dir / "f", "");
  ByteRecordingSink sink;
  ASSERT_EQ(Slice(dir / "f", 1048576, false, sink), "");
  EXPECT_EQ(ByteCalls(sink.calls), (std::vector<std::string>{"Bytes 0 of 0", "Bytes 0 of 0"}));
}

// A chunk of several portions is heard of while it is copied, counted from the
// start of the source.
TEST(ByteProgress, ALargeChunkIsReportedBetweenItsPortions) {
  TempDir dir;
  int64_t size = 3 * kFirstKernelPortion;
  WriteFile(dir / "f", RandomBytes(static_cast<size_t>(size), 15));
  ByteRecordingSink sink;
  auto chunkSize = static_cast<int32_t>(size / 2 + 1);
  // The chunks go to another file system, where the copy goes through the
  // buffer and is heard of after each portion.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm to put the chunks on";
  TempDir elsewhere("/dev/shm");

  std::string raised =
      Slice({.sourcePath = dir / "f", .chunkSize = chunkSize, .targetDirectory = elsewhere.Path()}, sink);
  ASSERT_EQ(raised, "");

  std::vector<std::string> bytes = ByteCalls(sink.calls);
  ASSERT_GE(bytes.size(), 4u) << "the total, something within each chunk, the end of each";
  std::vector<int64_t> done;
  for (const std::string& call : bytes) {
    EXPECT_EQ(call.substr(call.find(" of ")), " of " + std::to_string(size));
    done.push_back(std::stoll(call.substr(6)));
  }
  EXPECT_EQ(done.front(), 0);
  EXPECT_EQ(done.back(), size);
  for (size_t index = 1; index < done.size(); ++index) EXPECT_GE(done[index], done[index - 1]);
  EXPECT_NE(std::find(done.begin(), done.end(), int64_t{chunkSize}), done.end()) << "the end of chunk 0";
  auto insideChunk = [&](int64_t from, int64_t to) {
    return std::any_of(done.begin(), done.end(), [&](int64_t d) { return d > from && d < to; });
  };
  EXPECT_TRUE(insideChunk(0, chunkSize)) << "heard of during chunk 0";
  EXPECT_TRUE(insideChunk(chunkSize, size)) << "heard of during chunk 1, counted from the source's start";
}

TEST(ByteProgress, UnsliceReportsTheSeriesSizeFirstThenEachChunkJoined) {
  TempDir dir;
  WriteFile(dir / "base.000", "first");
  WriteFile(dir / "base.001", "secon");
  WriteFile(dir / "base.002", "d");
  ByteRecordingSink sink;

  ASSERT_EQ(Unslice(dir / "base.001", false, sink), "");

  EXPECT_EQ(ByteCalls(sink.calls),
            (std::vector<std::string>{"Bytes 0 of 11", "Bytes 5 of 11", "Bytes 10 of 11", "Bytes 11 of 11"}));
  std::vector<std::string> tail(sink.calls.end() - 5, sink.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Set Reading chunk 3 of 3 99", "Pump", "Cancelled?", "Bytes 11 of 11",
                                            "Set Finished 100"}));
}

}  // namespace
}  // namespace varnop::test
