// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "chunks/checksums/Sha256.h"

namespace varnop::test {
namespace {

// What coreutils' sha256sum says of a file: the yardstick for our digests.
std::string Sha256sumOf(const std::string& path) {
  // The path stands in single quotes, so it must not contain one.
  std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // Null means that the pipe or the process could not be made. If the shell finds no sha256sum,
  // the output is empty instead, and the comparison fails on that.
  if (pipe == nullptr) return "no sha256sum";
  char hex[65] = {};
  size_t got = fread(hex, 1, 64, pipe);
  pclose(pipe);
  return std::string(hex, got);
}

TEST(Sha256, GivesTheStandardDigests) {
  EXPECT_EQ(HashOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HashOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length (56
  // + 1 + 8 = 65), so padding runs into a second block.
  EXPECT_EQ(HashOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWholeAndFinishStartsAfresh) {
  TempDir dir;
  std::string bytes = RandomBytes(3 * 1048576 + 17, 41);
  WriteFile(dir / "f", bytes);
  Sha256 hash;
  // 65537 is one more than 1024 blocks of 64 bytes, so each piece starts one byte further into a
  // block and the carrying over of partial blocks is tested.
  for (size_t done = 0; done < bytes.size(); done += 65537)
    hash.Update(bytes.data() + done, std::min<size_t>(65537, bytes.size() - done));
  EXPECT_EQ(HexOf(hash.Finish()), Sha256sumOf(dir / "f"));
  // Uses the same object again without a reset, which works only if Finish restored the starting
  // state.
  hash.Update("abc", 3);
  EXPECT_EQ(HexOf(hash.Finish()), HashOf("abc")) << "nothing of the earlier digest is left";
}

struct HexCase {
  const char* name;
  std::string text;
  bool valid;
};
void PrintTo(const HexCase& row, std::ostream* out) { *out << row.name; }

class DigestFromHexTest : public testing::TestWithParam<HexCase> {};

TEST_P(DigestFromHexTest, ReadsSixtyFourDigitsOfEitherCaseOnly) {
  const HexCase& c = GetParam();
  std::optional<Sha256Digest> digest = DigestFromHex(c.text);
  ASSERT_EQ(digest.has_value(), c.valid);
  if (digest) {
    // Both valid rows spell one digest, and HexOf writes lower case, so a single expected text
    // serves for both.
    EXPECT_EQ(HexOf(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
}

// The refused rows have 63 digits, 65 digits, a "g", which lies just past the hex digits, and no
// digits at all.
INSTANTIATE_TEST_SUITE_P(
    Sha256, DigestFromHexTest,
    testing::Values(HexCase{"LowerCase", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
                    HexCase{"UpperCase", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
                    HexCase{"OneDigitShort", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", false},
                    HexCase{"OneDigitLong", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0", false},
                    HexCase{"NotADigit", "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", false},
                    HexCase{"Empty", "", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnop::test
