// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/checksums/RecoveryCode.h"
#include "chunks/checksums/RecoveryFormat.h"

namespace varnop::test {
namespace {

File OpenToRead(const std::string& path) { return File(open(path.c_str(), O_RDONLY | O_CLOEXEC), path); }

// A series of chunks on disk with its recovery files, coded group by group as a slice codes them.
class CodedSeries {
public:
  CodedSeries(int64_t fileSize, int64_t chunkSize, uint32_t recoveryCount)
      : bytes_(RandomBytes(static_cast<size_t>(fileSize), 7)), chunkSize_(chunkSize), recoveryCount_(recoveryCount) {
    int64_t chunks = fileSize == 0 ? 1 : (fileSize + chunkSize - 1) / chunkSize;
    for (int64_t index = 0; index < chunks; ++index)
      WriteFile(ChunkPath(index),
                bytes_.substr(static_cast<size_t>(index * chunkSize), static_cast<size_t>(chunkSize)));
    groups_ = GroupCount(chunks, recoveryCount);
    for (int64_t group = 1; group <= groups_; ++group) Rebuild(group);
  }

  std::string ChunkPath(int64_t index) const { return dir_ / ("F." + std::to_string(1000 + index).substr(1)); }
  std::string RecoveryPath(int64_t group, int64_t index) const {
    return RecoveryName(dir_ / "F", group, index, groups_);
  }
  int64_t Groups() const { return groups_; }

  RecoveryHeader Shape(int64_t group) const {
    RecoveryHeader shape;
    shape.group = static_cast<uint32_t>(group);
    shape.recoveryCount = recoveryCount_;
    int64_t chunks = bytes_.empty() ? 1 : (static_cast<int64_t>(bytes_.size()) + chunkSize_ - 1) / chunkSize_;
    shape.dataCount = static_cast<uint32_t>(std::min(GroupLength(recoveryCount_), chunks - shape.FirstChunk()));
    shape.chunkSize = static_cast<uint64_t>(std::min<int64_t>(chunkSize_, static_cast<int64_t>(bytes_.size())));
    int64_t last = shape.FirstChunk() + shape.dataCount - 1;
    shape.lastChunkSize =
        static_cast<uint64_t>(std::min<int64_t>(chunkSize_, static_cast<int64_t>(bytes_.size()) - last * chunkSize_));
    shape.fileSize = bytes_.size();
    return shape;
  }

  // The piece's file: a chunk for the first dataCount pieces of the group, a recovery file after them.
  std::string PiecePath(int64_t group, int piece) const {
    RecoveryHeader shape = Shape(group);
    if (piece < static_cast<int>(shape.dataCount)) return ChunkPath(shape.FirstChunk() + piece);
    return RecoveryPath(group, piece - shape.dataCount + 1);
  }

  // Writes every piece of the group whose file is missing from those that are there.
  void Rebuild(int64_t group) const {
    GroupPieces pieces{Shape(group), {}, {}, {}};
    std::vector<File> files;
    files.reserve(pieces.shape.dataCount + recoveryCount_);
    for (int piece = 0; piece < static_cast<int>(pieces.shape.dataCount + recoveryCount_); ++piece) {
      std::string path = PiecePath(group, piece);
      bool there = Exists(path);
      files.push_back(there ? OpenToRead(path) : CreateForWriting(path));
      pieces.sources.push_back(there ? &files.back() : nullptr);
      pieces.targets.push_back(there ? nullptr : &files.back());
    }
    RebuildPieces(pieces);
  }

  std::string Joined() const {
    std::string joined;
    for (int64_t index = 0; Exists(ChunkPath(index)); ++index) joined += ReadFile(ChunkPath(index));
    return joined;
  }
  const std::string& Bytes() const { return bytes_; }

private:
  TempDir dir_;
  std::string bytes_;
  int64_t chunkSize_;
  uint32_t recoveryCount_;
  int64_t groups_ = 0;
};

// A set of lost pieces of a group: chunks by position, recovery files after them.
struct LossCase {
  std::string name;
  int64_t fileSize;
  int64_t chunkSize;
  uint32_t recoveryCount;
  std::vector<int> lost;  // pieces of group 1
};
void PrintTo(const LossCase& row, std::ostream* out) { *out << row.name; }

std::string LossName(const testing::TestParamInfo<LossCase>& info) { return info.param.name; }

class LossTest : public testing::TestWithParam<LossCase> {};

TEST_P(LossTest, RebuildsEveryLostPieceAsItWas) {
  const LossCase& loss = GetParam();
  CodedSeries series(loss.fileSize, loss.chunkSize, loss.recoveryCount);
  std::map<std::string, std::string> before;
  for (int piece : loss.lost) {
    std::string path = series.PiecePath(1, piece);
    before[path] = ReadFile(path);
    ASSERT_TRUE(DeleteFile(path));
  }
  series.Rebuild(1);
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
  EXPECT_EQ(series.Joined(), series.Bytes());
}

// Five chunks, the last one short, with one or two recovery files.
std::vector<LossCase> EveryLossOfFiveChunks() {
  std::vector<LossCase> cases;
  for (int piece = 0; piece < 6; ++piece) cases.push_back({"OneOfOne" + std::to_string(piece), 9000, 2000, 1, {piece}});
  for (int first = 0; first < 7; ++first)
    for (int second = first + 1; second < 7; ++second)
      cases.push_back(
          {"TwoOfTwo" + std::to_string(first) + "And" + std::to_string(second), 9000, 2000, 2, {first, second}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Recovery, LossTest, testing::ValuesIn(EveryLossOfFiveChunks()), LossName);
INSTANTIATE_TEST_SUITE_P(
    RecoveryShapes, LossTest,
    testing::Values(LossCase{"OneShortChunk", 700, 2000, 2, {0}}, LossCase{"OneEmptyChunk", 0, 2000, 1, {0}},
                    LossCase{"ChunksEvenlyCut", 8000, 2000, 3, {0, 2, 3}},
                    // Several stripes of several threads: more than 64 MiB for all pieces together.
                    LossCase{"LargerThanAStripe", int64_t{24} << 20, int64_t{6} << 20, 2, {1, 3}}),
    LossName);

TEST(RecoveryCodeTest, RefusesToRebuildFromFewerPiecesThanChunks) {
  CodedSeries series(9000, 2000, 2);
  for (int piece : {0, 1, 5}) ASSERT_TRUE(DeleteFile(series.PiecePath(1, piece)));
  EXPECT_THROW(series.Rebuild(1), std::invalid_argument);
}

TEST(RecoveryCodeTest, CodesEachGroupOfALongSeriesOnItsOwn) {
  // 253 recovery files leave 3 chunks a group: 8 chunks make groups of 3, 3 and 2.
  CodedSeries series(8 * 100 - 30, 100, 253);
  ASSERT_EQ(series.Groups(), 3);
  EXPECT_TRUE(Exists(series.RecoveryPath(3, 253)));
  EXPECT_FALSE(Exists(series.RecoveryPath(4, 1)));
  EXPECT_EQ(series.PiecePath(2, 0), series.ChunkPath(3));
  // Every chunk of the first two groups, and the last group's short chunk.
  for (int64_t chunk : {0, 1, 2, 3, 4, 5, 7}) ASSERT_TRUE(DeleteFile(series.ChunkPath(chunk)));
  for (int64_t group = 1; group <= 3; ++group) series.Rebuild(group);
  EXPECT_EQ(series.Joined(), series.Bytes());
}

TEST(RecoveryCodeTest, ARecoveryFileHoldsItsHeaderAndAChunkSizeOfCodedBytes) {
  CodedSeries series(9000, 2000, 2);
  std::string file = ReadFile(series.RecoveryPath(1, 2));
  ASSERT_EQ(file.size(), kRecoveryHeaderSize + 2000);
  auto header = ReadHeader(reinterpret_cast<const unsigned char*>(file.data()), file.size());
  ASSERT_TRUE(header.has_value());
  RecoveryHeader expected = series.Shape(1);
  expected.index = 2;
  EXPECT_EQ(*header, expected);
  EXPECT_EQ(header->dataCount, 5u);
  EXPECT_EQ(header->lastChunkSize, 1000u);
}

}  // namespace
}  // namespace varnop::test
