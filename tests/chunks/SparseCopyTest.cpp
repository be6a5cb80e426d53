// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Sparse files: their holes stay holes in what is copied from them, and the
// bytes stay the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "TestSupport.h"
#include "chunks/files/CopyBytes.h"
#include "chunks/rules/ChunkRules.h"

namespace varnop::test {
namespace {

constexpr int64_t kBlock = 4096;
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;

// A piece of a sparse file: random data, or a hole.
struct Piece {
  bool data;
  int64_t length;
};
Piece Data(int64_t length) { return {true, length}; }
Piece Hole(int64_t length) { return {false, length}; }

// Writes the pieces as a sparse file and returns its bytes, the holes as zeros.
std::string WriteSparse(const std::string& path, const std::vector<Piece>& pieces) {
  std::string bytes;
  File file = CreateForWriting(path);
  for (const Piece& piece : pieces) {
    if (piece.data) {
      std::string data = RandomBytes(static_cast<size_t>(piece.length), static_cast<uint32_t>(bytes.size()));
      EXPECT_EQ(pwrite(file.Descriptor(), data.data(), data.size(), static_cast<off_t>(bytes.size())),
                static_cast<ssize_t>(data.size()));
      bytes += data;
    } else {
      bytes.append(static_cast<size_t>(piece.length), '\0');
    }
  }
  EXPECT_EQ(ftruncate(file.Descriptor(), static_cast<off_t>(bytes.size())), 0);
  file.CloseWritten();
  return bytes;
}

int64_t Allocated(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return int64_t{status.st_blocks} * 512;
}

// The room the data of [start, start + count) needs at most: its blocks, and
// one more at each end of each piece of data, which need not lie on a block.
int64_t RoomForData(const std::vector<Piece>& pieces, int64_t start, int64_t count) {
  int64_t room = kBlock, at = 0;
  for (const Piece& piece : pieces) {
    int64_t from = std::max(at, start), to = std::min(at + piece.length, start + count);
    if (piece.data && to > from) room += (to - from + kBlock - 1) / kBlock * kBlock + kBlock;
    at += piece.length;
  }
  return room;
}

bool KeepsHolesHere(const TempDir& dir) {
  WriteSparse(dir / "probe", {Hole(kMiB), Data(1)});
  return Allocated(dir / "probe") < kMiB;
}

struct SparseCase {
  std::string name;
  std::vector<Piece> pieces;
  int64_t start;
  int64_t count;                // kToTheEnd: the rest of the source
  bool targetHasBytes = false;  // as many as the copy gives, where it goes
  bool unnamedTarget = false;   // made without a name and named once written
};
void PrintTo(const SparseCase& row, std::ostream* out) { *out << row.name; }

// The target as the operations make their outputs: named, or unnamed until it is whole.
File OpenTarget(const TempDir& dir, bool unnamed) {
  int fd = unnamed ? open(dir.Path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                   : open((dir / "to").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  File file(fd, dir / "to");
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Refresh(), 0);
  return file;
}

class SparseCopy : public testing::TestWithParam<SparseCase> {};

TEST_P(SparseCopy, KeepsTheBytesAndTakesRoomOnlyForTheData) {
  const SparseCase& row = GetParam();
  TempDir dir;
  if (!KeepsHolesHere(dir)) GTEST_SKIP() << "this file system keeps no holes";
  std::string bytes = WriteSparse(dir / "from", row.pieces);
  int64_t count = row.count == kToTheEnd ? static_cast<int64_t>(bytes.size()) - row.start : row.count;
  if (row.targetHasBytes) WriteFile(dir / "to", std::string(static_cast<size_t>(count), 'x'));
  File from = OpenForReading(dir / "from");
  from.Seek(row.start);
  File to = OpenTarget(dir, row.unnamedTarget);

  CopyBytes(from, to, row.count);

  EXPECT_EQ(from.Position(), row.start + count);
  EXPECT_EQ(to.Position(), count);
  if (row.unnamedTarget) {
    std::string unnamed = "/proc/self/fd/" + std::to_string(to.Descriptor());
    ASSERT_EQ(linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, (dir / "to").c_str(), AT_SYMLINK_FOLLOW), 0);
  }
  to.Close();
  EXPECT_TRUE(ReadFile(dir / "to") == bytes.substr(static_cast<size_t>(row.start), static_cast<size_t>(count)));
  if (!row.targetHasBytes) {
    EXPECT_LE(Allocated(dir / "to"), RoomForData(row.pieces, row.start, count));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SparseCopy,
    testing::Values(
        SparseCase{"HoleThenData", {Hole(kMiB), Data(64 * kKiB)}, 0, kToTheEnd},
        SparseCase{"DataThenAHoleAtTheEnd", {Data(64 * kKiB), Hole(kMiB)}, 0, kToTheEnd},
        SparseCase{"OnlyAHole", {Hole(4 * kMiB)}, 0, kToTheEnd},
        // The large piece is more than the copy reserves room for at once.
        SparseCase{"PiecesLargeAndSmall",
                   {Data(8 * kKiB), Hole(2 * kMiB), Data(3 * kMiB / 2), Hole(512 * kKiB), Data(100)},
                   0,
                   kToTheEnd},
        SparseCase{"FromInsideAHoleToInsideData", {Data(64 * kKiB), Hole(kMiB), Data(256 * kKiB)}, 100 * kKiB, kMiB},
        SparseCase{
            "FromInsideDataToInsideAHole", {Data(64 * kKiB), Hole(kMiB), Data(256 * kKiB)}, 10 * kKiB, 300 * kKiB},
        SparseCase{"OverBytesAlreadyThere", {Hole(kMiB), Data(64 * kKiB), Hole(kMiB)}, 0, kToTheEnd, true},
        SparseCase{"IntoAnUnnamedFile",
                   {Data(64 * kKiB), Hole(kMiB), Data(64 * kKiB), Hole(kMiB)},
                   0,
                   kToTheEnd,
                   false,
                   true}),
    [](const testing::TestParamInfo<SparseCase>& param) { return param.param.name; });

TEST(SparseCopy, ReportsAfterEachHoleAndEachPieceOfDataButTheLast) {
  TempDir dir;
  if (!KeepsHolesHere(dir)) GTEST_SKIP() << "this file system keeps no holes";
  std::string bytes = WriteSparse(dir / "from", {Hole(kMiB), Data(64 * kKiB), Hole(kMiB), Data(64 * kKiB)});
  File from = OpenForReading(dir / "from");
  File to = CreateForWriting(dir / "to");
  std::vector<int64_t> heard;
  CopyBytes(from, to, static_cast<int64_t>(bytes.size()), [&](int64_t copied) { heard.push_back(copied); });
  EXPECT_EQ(heard, (std::vector<int64_t>{kMiB, kMiB + 64 * kKiB, 2 * kMiB + 64 * kKiB}));
  to.Close();
  EXPECT_TRUE(ReadFile(dir / "to") == bytes);
}

struct SparseSeriesCase {
  std::string name;
  int64_t chunk;  // a multiple of the block
};
void PrintTo(const SparseSeriesCase& row, std::ostream* out) { *out << row.name; }

class SparseSeries : public testing::TestWithParam<SparseSeriesCase> {};

// Data at the start, data across the boundary of chunks 0 and 1, chunks that
// are wholly a hole, and a last chunk that ends in one.
TEST_P(SparseSeries, ASparseSourceGivesSparseChunksAndASparseJoin) {
  const int64_t chunk = GetParam().chunk;
  TempDir dir;
  if (!KeepsHolesHere(dir)) GTEST_SKIP() << "this file system keeps no holes";
  std::vector<Piece> pieces{Data(chunk / 4), Hole(chunk / 2),  Data(chunk / 2),
                            Hole(3 * chunk), Data(kBlock + 3), Hole(chunk + chunk / 2)};
  std::string bytes = WriteSparse(dir / "f", pieces);
  auto size = static_cast<int64_t>(bytes.size());
  RecordingSink slicing;
  ASSERT_EQ(Slice(dir / "f", static_cast<int32_t>(chunk), false, slicing), "");

  int64_t count = ChunkCount(size, chunk);
  for (int64_t index = 0; index < count; ++index) {
    std::string name = ChunkName(dir / "f", index);
    int64_t start = index * chunk, length = std::min(chunk, size - start);
    EXPECT_TRUE(ReadFile(name) == bytes.substr(static_cast<size_t>(start), static_cast<size_t>(length))) << name;
    EXPECT_LE(Allocated(name), RoomForData(pieces, start, length)) << name;
  }
  EXPECT_FALSE(Exists(ChunkName(dir / "f", count)));

  ASSERT_EQ(rename((dir / "f").c_str(), (dir / "original").c_str()), 0);
  RecordingSink joining;
  ASSERT_EQ(Unslice(dir / "f.000", false, joining), "");
  EXPECT_TRUE(ReadFile(dir / "f") == bytes);
  EXPECT_LE(Allocated(dir / "f"), RoomForData(pieces, 0, size) + count * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SparseSeries,
                         testing::Values(SparseSeriesCase{"CopiedChunks", 8 * kMiB},
                                         SparseSeriesCase{"ChunksCutFromMemory", 16 * kKiB}),
                         [](const testing::TestParamInfo<SparseSeriesCase>& param) { return param.param.name; });

}  // namespace
}  // namespace varnop::test
