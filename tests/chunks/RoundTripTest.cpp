// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"

namespace varnop::test {
namespace {

// Larger than one buffer portion and not a multiple of it.
constexpr int32_t kChunk = 150001;

// One row of the table: a source of size bytes, sliced into chunks of chunkSize bytes.
struct RoundTrip {
  size_t size;
  int32_t chunkSize;
};
// Serves as the test's name too, so it may hold only letters, digits and underscores and must
// differ between rows, as in "2500BytesInChunksOf1".
std::string RowName(const RoundTrip& row) {
  return std::to_string(row.size) + "BytesInChunksOf" + std::to_string(row.chunkSize);
}
void PrintTo(const RoundTrip& row, std::ostream* out) { *out << RowName(row); }

class SliceThenUnslice : public testing::TestWithParam<RoundTrip> {};

TEST_P(SliceThenUnslice, GivesBackTheSameBytes) {
  const RoundTrip& row = GetParam();
  TempDir dir;
  std::string source = dir / "data.bin";
  std::string bytes = RandomBytes(row.size, static_cast<uint32_t>(row.size));
  WriteFile(source, bytes);
  RecordingSink slicing, joining;

  RunSlice({.sourcePath = source, .chunkSize = row.chunkSize, .deleteSource = true}, slicing);
  // Stops here if the source is still there; otherwise the comparison after the join could pass on
  // the untouched original.
  ASSERT_FALSE(Exists(source));
  // The first chunk's path is enough for the join to find the others. Even an empty source must
  // therefore leave a ".000".
  RunUnslice({.chunkPath = source + ".000", .deleteChunks = true}, joining);

  EXPECT_EQ(ReadFile(source), bytes);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"data.bin"}) << "every chunk deleted";
  EXPECT_EQ(joining.calls.back(), "Set Finished 100");
}

// The sizes lie around the chunk boundary: 150002 bytes leave a second chunk of one byte, and 10 *
// 150001 + 17 an eleventh of 17. The 2500 chunks of one byte take the numbering past three digits.
INSTANTIATE_TEST_SUITE_P(Sizes, SliceThenUnslice,
                         testing::Values(RoundTrip{0, kChunk}, RoundTrip{1, kChunk}, RoundTrip{kChunk - 1, kChunk},
                                         RoundTrip{kChunk, kChunk}, RoundTrip{kChunk + 1, kChunk},
                                         RoundTrip{10 * kChunk + 17, kChunk}, RoundTrip{2500, 1}),
                         [](const testing::TestParamInfo<RoundTrip>& param) { return RowName(param.param); });

}  // namespace
}  // namespace varnop::test
