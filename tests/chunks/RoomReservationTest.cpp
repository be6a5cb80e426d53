// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "TestSupport.h"
#include "chunks/files/RoomReservation.h"

namespace varnop::test {
namespace {

// Checks when room is reserved for a copy before its bytes are written. The table feeds
// ReservationHelps with a storage kind, offsets and a count, without touching a disk. Another test
// maps file system magic numbers to storage kinds, and the last combines both on a real folder,
// measuring what ReserveRoom allocates there.
constexpr int64_t kBlock = 4096;
constexpr int64_t kHundredMB = 104857600;   // "100": whole blocks
// 345 blocks of 4096 are 1413120 bytes, which leaves 2458 over, so a second chunk of this size
// starts inside a block.
constexpr int64_t kDefaultChunk = 1415578;  // "1.35": no whole number of blocks

struct ReservationCase {
  std::string name;
  // Storage kind, block size, then the offset in the source and the offset in the target.
  CopyPlace place;
  int64_t count;
  bool helps;
};
void PrintTo(const ReservationCase& row, std::ostream* out) { *out << row.name; }

class Reservation : public testing::TestWithParam<ReservationCase> {};

TEST_P(Reservation, HelpsOnlyWhereTheCopyIsLargeAndCannotShareBlocks) {
  const ReservationCase& row = GetParam();
  EXPECT_EQ(ReservationHelps(row.place, row.count), row.helps);
}

// kReserveFrom itself already counts as large. On shared blocks the offsets decide and not the
// length: a chunk of 1415578 bytes from offset 0 to 0 needs no reservation, while the same count
// from offset 1415578 does. A block size of 0 gives no boundary to test against, so the copy
// counts as one that cannot share.
INSTANTIATE_TEST_SUITE_P(
    Places, Reservation,
    testing::Values(
        ReservationCase{"SmallCopyIntoBlocks", {Storage::Blocks, kBlock, 0, 0}, kReserveFrom - 1, false},
        ReservationCase{"LargeCopyIntoBlocks", {Storage::Blocks, kBlock, 0, 0}, kReserveFrom, true},
        ReservationCase{"LargeUnalignedCopyIntoBlocks", {Storage::Blocks, kBlock, kDefaultChunk, 7}, kHundredMB, true},
        // A slice into chunks of whole blocks: every chunk starts on a boundary in both files.
        ReservationCase{
            "WholeBlockChunkIntoSharedBlocks", {Storage::SharedBlocks, kBlock, 3 * kHundredMB, 0}, kHundredMB, false},
        // The first chunk of any size starts on a boundary, and most of its blocks are shared.
        ReservationCase{"FirstChunkIntoSharedBlocks", {Storage::SharedBlocks, kBlock, 0, 0}, kDefaultChunk, false},
        ReservationCase{
            "UnalignedSourceIntoSharedBlocks", {Storage::SharedBlocks, kBlock, kDefaultChunk, 0}, kDefaultChunk, true},
        // A join appends the second chunk behind the first.
        ReservationCase{
            "UnalignedTargetIntoSharedBlocks", {Storage::SharedBlocks, kBlock, 0, kDefaultChunk}, kDefaultChunk, true},
        ReservationCase{
            "SmallUnalignedCopyIntoSharedBlocks", {Storage::SharedBlocks, kBlock, 1, 1}, kReserveFrom - 1, false},
        ReservationCase{"UnknownBlockSizeOfSharedBlocks", {Storage::SharedBlocks, 0, 0, 0}, kHundredMB, true},
        ReservationCase{"LargeUnalignedCopyIntoMemory", {Storage::Memory, kBlock, 1, 1}, kHundredMB, false}),
    [](const testing::TestParamInfo<ReservationCase>& param) { return param.param.name; });

TEST(Reservation, BtrfsAndXfsShareBlocksAndTmpfsKeepsMemory) {
  EXPECT_EQ(StorageOf(BTRFS_SUPER_MAGIC), Storage::SharedBlocks);
  EXPECT_EQ(StorageOf(XFS_SUPER_MAGIC), Storage::SharedBlocks);
  EXPECT_EQ(StorageOf(EXT4_SUPER_MAGIC), Storage::Blocks);
  EXPECT_EQ(StorageOf(TMPFS_MAGIC), Storage::Memory);
}

// st_blocks counts units of 512 bytes, whatever block size the file system uses.
int64_t AllocatedBytes(const File& file) {
  struct stat status {};
  EXPECT_EQ(fstat(file.Descriptor(), &status), 0);
  return int64_t{status.st_blocks} * 512;
}

// On the file system of the test's own folder, whichever it is.
TEST(Reservation, ReservesRoomWithoutChangingTheSizeWhereItHelps) {
  TempDir dir;
  constexpr int64_t kCount = 2 << 20;
  // One byte more than kCount, so the attempt that starts at offset 1 still finds kCount bytes to
  // copy.
  WriteFile(dir / "from", RandomBytes(kCount + 1, 9));
  struct statfs system {};
  ASSERT_EQ(statfs(dir.Path().c_str(), &system), 0);
  // The cast keeps a magic number with its top bit set, such as that of Btrfs, from turning
  // negative where f_type is a signed 32-bit type.
  Storage storage = StorageOf(static_cast<uint32_t>(system.f_type));
  struct Try {
    std::string name;
    int64_t fromAt;
    int64_t count;
    bool reserves;
  };
  // The target starts at 0, so a source offset of 1 rules out sharing and 0 allows it. Hence the
  // aligned attempt reserves only on plain blocks, the unaligned one on shared blocks too.
  for (const Try& attempt :
       {Try{"small", 1, kReserveFrom - 1, false}, Try{"unaligned", 1, kCount, storage != Storage::Memory},
        Try{"aligned", 0, kCount, storage == Storage::Blocks}}) {
    File from = OpenForReading(dir / "from");
    from.Seek(attempt.fromAt);
    File to = CreateForWriting(dir / ("to-" + attempt.name));
    bool reserved = ReserveRoom(from, to, attempt.count);
    // Skipping leaves the whole test, not just this attempt. The small attempt runs first and
    // expects no reservation, so it is checked on every file system.
    if (attempt.reserves && !reserved) GTEST_SKIP() << "this file system reserves no room";
    EXPECT_EQ(reserved, attempt.reserves) << attempt.name;
    EXPECT_EQ(to.Size(), 0) << attempt.name;
    if (reserved) {
      // Allocation goes by whole blocks and may exceed the count, so this is a lower bound.
      EXPECT_GE(AllocatedBytes(to), attempt.count) << attempt.name;
    } else {
      EXPECT_EQ(AllocatedBytes(to), 0) << attempt.name;
    }
    EXPECT_EQ(from.Position(), attempt.fromAt) << "the source's position stays";
  }
}

}  // namespace
}  // namespace varnop::test
