// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chunks/checksums/RecoveryFormat.h"

namespace varnop {
namespace {

// Checks the recovery file header through two functions: HeaderBytes turns a RecoveryHeader into
// bytes, and ReadHeader gives the header back or nothing. The tests start from one valid header,
// built here, and compare its bytes, flip them one at a time, or change its fields before writing
// them. The last test covers the arithmetic that splits a series into groups and names their
// recovery files.
RecoveryHeader FirstOfTwoGroups() {
  RecoveryHeader header;
  header.group = 1;
  header.index = 2;
  // With recoveryCount 2 this is a full group: 254 + 2 = 256.
  header.dataCount = 254;
  header.recoveryCount = 2;
  header.chunkSize = 1000;
  header.lastChunkSize = 1000;
  // 299999 bytes make 300 chunks, 254 in group 1 and 46 in group 2. Only the very last has 999
  // bytes, so lastChunkSize of group 1 stays 1000.
  header.fileSize = 300 * 1000 - 1;
  return header;
}

std::optional<RecoveryHeader> Reread(const RecoveryHeader& header) {
  RecoveryHeaderBytes bytes = HeaderBytes(header);
  return ReadHeader(bytes.data(), bytes.size());
}

TEST(RecoveryFormatTest, WritesTheDocumentedLayout) {
  RecoveryHeaderBytes bytes = HeaderBytes(FirstOfTwoGroups());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VARNOREC");
  // Integers are little-endian: 254 stands alone in its four bytes, and 0xe8, 3 is 232 + 3 * 256 =
  // 1000, in eight bytes.
  const unsigned char fields[] = {1, 0, 0, 0, 1, 0, 0, 0, 2,    0, 0, 0, 254, 0, 0, 0,
                                  2, 0, 0, 0, 0, 0, 0, 0, 0xe8, 3, 0, 0, 0,   0, 0, 0};
  // Compares 32 bytes, up to byte 40; the fields behind them are covered only by the reread below.
  EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), bytes.begin() + 8));
  EXPECT_EQ(Reread(FirstOfTwoGroups()), FirstOfTwoGroups());
}

TEST(RecoveryFormatTest, AnyChangedByteMakesItNoHeader) {
  RecoveryHeaderBytes bytes = HeaderBytes(FirstOfTwoGroups());
  for (size_t at = 0; at < bytes.size(); ++at) {
    // A fresh copy each time, so exactly one byte differs from the valid header.
    RecoveryHeaderBytes changed = bytes;
    changed[at] ^= 0x10;
    EXPECT_FALSE(ReadHeader(changed.data(), changed.size())) << "byte " << at;
  }
  EXPECT_FALSE(ReadHeader(bytes.data(), bytes.size() - 1));
}

struct FieldsCase {
  const char* name;
  void (*change)(RecoveryHeader&);
  bool valid;
};
void PrintTo(const FieldsCase& row, std::ostream* out) { *out << row.name; }

class HeaderFieldsTest : public testing::TestWithParam<FieldsCase> {};

// The change is made before HeaderBytes runs, so a refusal comes from fields that contradict each
// other, not from bytes altered after writing.
TEST_P(HeaderFieldsTest, TakesOnlyFieldsThatAgree) {
  RecoveryHeader header = FirstOfTwoGroups();
  GetParam().change(header);
  EXPECT_EQ(Reread(header).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    RecoveryFormat, HeaderFieldsTest,
    testing::Values(
        FieldsCase{"AsWritten", [](RecoveryHeader&) {}, true},
        FieldsCase{"TheLastGroup",
                   [](RecoveryHeader& h) {
                     // Group 2 holds 300 - 254 = 46 chunks, and its last has 299999 - 299 * 1000 =
                     // 999 bytes; all three fields must change together.
                     h.group = 2;
                     h.dataCount = 46;
                     h.lastChunkSize = 999;
                   },
                   true},
        FieldsCase{"LastGroupWithTheWrongLastSize", [](RecoveryHeader& h) { h.group = 2, h.dataCount = 46; }, false},
        FieldsCase{"IndexZero", [](RecoveryHeader& h) { h.index = 0; }, false},
        FieldsCase{"IndexBeyondTheCount", [](RecoveryHeader& h) { h.index = 3; }, false},
        FieldsCase{"GroupZero", [](RecoveryHeader& h) { h.group = 0; }, false},
        FieldsCase{"GroupBeyondTheSeries", [](RecoveryHeader& h) { h.group = 3; }, false},
        FieldsCase{"MoreChunksThanTheCodeAllows", [](RecoveryHeader& h) { h.dataCount = 255; }, false},
        FieldsCase{"NoRecoveryFiles", [](RecoveryHeader& h) { h.recoveryCount = 0, h.index = 0; }, false},
        FieldsCase{"AllRecoveryFiles", [](RecoveryHeader& h) { h.recoveryCount = 256; }, false},
        FieldsCase{"LastChunkLongerThanTheOthers", [](RecoveryHeader& h) { h.lastChunkSize = 1001; }, false},
        FieldsCase{"AnEmptyFile",
                   [](RecoveryHeader& h) { h.dataCount = 1, h.chunkSize = 0, h.lastChunkSize = 0, h.fileSize = 0; },
                   true},
        FieldsCase{"NoChunkSizeForAFullFile", [](RecoveryHeader& h) { h.chunkSize = 0, h.lastChunkSize = 0; }, false}),
    [](const testing::TestParamInfo<FieldsCase>& param) { return param.param.name; });

// The group appears in the name only when the series has more than one. A 255th chunk no longer
// fits beside 2 recovery files and opens a second group.
TEST(RecoveryFormatTest, NamesNoGlobOfTheChunksTakes) {
  EXPECT_EQ(RecoveryName("d/F", 1, 2, 1), "d/F.rec2");
  EXPECT_EQ(RecoveryName("d/F", 3, 1, 4), "d/F.g3.rec1");
  EXPECT_EQ(GroupLength(2), 254);
  EXPECT_EQ(GroupCount(254, 2), 1);
  EXPECT_EQ(GroupCount(255, 2), 2);
}

}  // namespace
}  // namespace varnop
