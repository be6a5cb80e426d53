// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// A sparse source beyond 4 GiB: sizes, positions and counts must not wrap at 2 or 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

#include "TestSupport.h"
#include "chunks/files/FileServices.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"

namespace varnop::test {
namespace {

constexpr int64_t kSize = (int64_t{1} << 32) + 12345;
constexpr int32_t kChunk = (1 << 30) - 3;  // 1 GiB less a little: chunk edges fall off any power of two

// Marks at offsets around the 2 GiB and 4 GiB edges and the chunk edges.
const std::array<int64_t, 7> kMarks = {
    0, kChunk - 1, kChunk, (int64_t{1} << 31) - 1, int64_t{1} << 31, (int64_t{1} << 32) + 7, kSize - 8};

void WriteAt(int fd, int64_t offset, const std::string& bytes) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// True when both files hold the same bytes, read in large blocks.
bool SameBytes(const std::string& a, const std::string& b) {
  File left = OpenForReading(a), right = OpenForReading(b);
  if (left.Size() != right.Size()) return false;
  std::string x(1 << 22, '\0'), y(1 << 22, '\0');
  for (;;) {
    int64_t got = left.Read(x.data(), static_cast<int64_t>(x.size()));
    if (right.Read(y.data(), static_cast<int64_t>(y.size())) != got) return false;
    if (got == 0) return true;
    if (x.compare(0, static_cast<size_t>(got), y, 0, static_cast<size_t>(got)) != 0) return false;
  }
}

// The chunks and the joined file are written out in full: twice the size.
constexpr uint64_t kDiskNeeded = 2 * static_cast<uint64_t>(kSize) + (uint64_t{1} << 30);

uint64_t FreeBytes(const std::string& folder) {
  struct statvfs disk {};
  return statvfs(folder.c_str(), &disk) == 0 ? uint64_t{disk.f_bavail} * disk.f_frsize : 0;
}

TEST(LargeFile, SparseSourceBeyond4GiBRoundTrips) {
  TempDir dir;
  if (FreeBytes(dir.Path()) < kDiskNeeded)
    GTEST_SKIP() << "needs " << (kDiskNeeded >> 30) << " GiB free in " << dir.Path();
  std::string source = dir / "big.img";
  int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  for (size_t i = 0; i < kMarks.size(); ++i) WriteAt(fd, kMarks[i], "mark" + std::to_string(i) + "!");
  close(fd);
  std::string reference = dir / "reference.img";
  ASSERT_EQ(rename(source.c_str(), reference.c_str()), 0);
  ASSERT_EQ(link(reference.c_str(), source.c_str()), 0);  // the slice may delete its name, not the reference

  RecordingSink slicing, joining;
  RunSlice({.sourcePath = source, .chunkSize = kChunk, .deleteSource = true}, slicing);
  EXPECT_EQ(ChunkCount(kSize, kChunk), 5);
  EXPECT_EQ(std::filesystem::file_size(source + ".004"), static_cast<uintmax_t>(kSize - 4 * int64_t{kChunk}));
  EXPECT_FALSE(Exists(source + ".005"));
  EXPECT_EQ(slicing.calls[2], "Set Writing chunk 0 of 5 0");
  RunUnslice({.chunkPath = source + ".000", .deleteChunks = true}, joining);

  EXPECT_TRUE(SameBytes(source, reference));
}

}  // namespace
}  // namespace varnop::test
