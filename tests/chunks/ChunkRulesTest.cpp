// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>

#include "TestSupport.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// Checks the arithmetic and text rules for splitting a file into numbered chunks: reading a size
// in megabytes, counting chunks, writing and reading chunk names, and rounding progress to a
// percentage. Most checks are rows of a table run through one parameterised test, and calls that
// may fail pass through a helper that turns a number or an error into one comparable string. Two
// randomised tests compare the results with exact 128-bit integer arithmetic, which this type
// provides. The name tests also run writer and reader against each other, so a change to one side
// shows up.
__extension__ typedef unsigned __int128 U128;

// What a call gave: the number, or the error kind and its message.
template <typename Call>
std::string Outcome(Call call) {
  try {
    // A success is bare digits and a failure starts with its kind, so the two can't be confused in
    // a comparison.
    return std::to_string(call());
  } catch (const Error& error) {
    // The kind is part of the text, so the right message under the wrong error type still fails.
    // An exception not derived from Error passes through and fails the test by itself.
    return ErrorKind(error) + ": " + error.what();
  }
}

// These texts have to stay above the tables that copy them. Within one source file,
// namespace-scope objects are initialised in order of definition, and a table built earlier would
// copy a string not yet constructed.
const std::string kInvalid = "EInvalidOp: Invalid floating point operation";
const std::string kZeroDivide = "EZeroDivide: Floating point division by zero";
const std::string kOverflow = "EOverflow: Floating point overflow";
const std::string kTooLong = "EConvertError: Format result longer than 4096 characters";

// Takes the text exactly as it was passed to the call, blanks included, because the message quotes
// it unchanged.
std::string NotANumber(const std::string& text) {
  return "EConvertError: '" + text + "' is not a valid floating point value";
}

// Long texts are cut in test names.
std::string Shown(const std::string& text) {
  // Up to 40 characters are shown whole. The row of 5000 zeros and a 1 appears as twenty zeros and
  // "...(5001 chars)".
  return text.size() <= 40 ? text : text.substr(0, 20) + "...(" + std::to_string(text.size()) + " chars)";
}

// ---- ChunkSizeFromText ----

// A text written with "." as the separator, and what it gives. An expected
// "not a number" names the text as it was given, so it is left empty here.
struct SizeCase {
  std::string text;
  std::string expected;  // bytes, an error, or "" for "not a number"
};

// The same text for the other separator: '.' and ',' change places, so every
// row means the same with either separator.
std::string WithSeparator(std::string text, char separator) {
  // One pass with a nested choice handles both directions at once. Two successive replacements
  // would turn the commas just made back into points. With ',' the row "1,35" becomes "1.35",
  // which has to be refused just as "1,35" is with '.'.
  if (separator == ',')
    for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return text;
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// SizeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << "'" << Shown(c.text) << "' gives " << (c.expected.empty() ? "not a number" : c.expected);
}

// The parameter pairs a row with a separator, so no row has to be written twice.
class ChunkSizeFromTextTest : public testing::TestWithParam<std::tuple<SizeCase, char>> {};

TEST_P(ChunkSizeFromTextTest, GivesTheBytesOrTheError) {
  // Named, not bound: a lambda may not capture a structured binding before clang 16.
  const SizeCase& row = std::get<0>(GetParam());
  const char separator = std::get<1>(GetParam());
  std::string text = WithSeparator(row.text, separator);
  // The message is built from the swapped text, not from the row: for the row "1..35" and the
  // separator ',' it has to quote '1,,35'.
  std::string expected = row.expected.empty() ? NotANumber(text) : row.expected;
  EXPECT_EQ(Outcome([&] { return ChunkSizeFromText(text, separator); }), expected)
      << "text '" << text << "' with separator '" << separator << "'";
}

// A text counts megabytes of 1048576 bytes, and the product is rounded to a whole byte with ties
// to even: 1.35 gives 1415577.6, hence 1415578. The accepted results span int64, so the text may
// go up to just under 2^63 / 2^20 = 8796093022208, while the negative side includes that value
// itself. Three failures are kept apart: text that can't be read, a product too large for the
// floating point type, and a finite product that no int64 holds.
const SizeCase kSizeCases[] = {
    {"1.35", "1415578"},
    {"1", "1048576"},
    {"0.5", "524288"},
    {" 2 ", "2097152"},
    {"   2", "2097152"},
    {"+1", "1048576"},
    {"-1", "-1048576"},
    {"1e1", "10485760"},
    {"1E-1", "104858"},
    {"1e+1", "10485760"},
    {"1e", "1048576"},
    {"1e-", "1048576"},
    {".", "0"},
    {"-.", "0"},
    {"+.", "0"},
    {".5", "524288"},
    {"5.", "5242880"},
    {".e3", "0"},
    {"0.0000004", "0"},
    {"0.0000005", "1"},
    {"0.000000476837158203125", "0"},  // half a byte, to the even 0
    {"0.000001430511474609375", "2"},  // one and a half bytes, to the even 2
    {"0.000002384185791015625", "2"},  // two and a half bytes, to the even 2
    {"2047.9999995", "2147483647"},
    {"2047.999999523162841796875", "2147483648"},  // exactly 2147483647.5, to the even 2^31
    {"2048", "2147483648"},                        // past 2 GiB: a count of 64 bits
    {"-2048", "-2147483648"},
    {"-2048.0000004", "-2147483648"},
    {"-2048.0000005", "-2147483649"},
    {"4095", "4293918720"},  // the largest chunk FAT32 holds in whole megabytes
    {"8796093022207.999999", "9223372036854775807"},
    {"8796093022207.999999523162841796875", kInvalid},  // exactly 2^63 - 0.5, to the even 2^63
    {"8796093022208", kInvalid},
    {"-8796093022208", "-9223372036854775808"},
    {"-8796093022208.0000005", kInvalid},
    {"2e4926", kOverflow},
    {"1e0500", kInvalid},  // the exponent 500 is read whole
    {"1e0499", kInvalid},
    {"1e5000", ""},  // the last 0 is left over
    {"1e4990", ""},  // 10^4990 overflows while it is read
    {"1e-4999", "0"},
    {"1e-5000", ""},  // not 0: the last 0 is left over
    {"1e-50000", ""},
    {"-1e-4999", "0"},
    {"1e-00000000000000000000000000001", "104858"},          // leading zeros of the exponent are read
    {std::string("1") + std::string(4932, '0'), kOverflow},  // 10^4932 fits, its bytes do not
    {std::string("1") + std::string(4933, '0'), ""},         // 10^4933 itself overflows
    {std::string(5000, '0') + "1", "1048576"},
    {"0." + std::string(5000, '0') + "1", "0"},
    {"", ""},
    {" ", ""},
    {"+", ""},
    {"-", ""},
    {"e5", ""},
    {"1,35", ""},
    {"\t1.35", ""},
    {"1.35\t", ""},
    {"1 000", ""},
    {"- 1", ""},
    {"1..35", ""},
    {"1.3.5", ""},
    {"1e5.0", ""},
    {"1e 5", ""},
    {"0x10", ""},
    {"abc", ""},
    {"1.35MB", ""},
};

// Combine forms the cross product, so every row runs once with '.' and once with ','. No name
// generator is given, so the tests are numbered by position, and PrintTo tells which row one was.
INSTANTIATE_TEST_SUITE_P(ChunkRules, ChunkSizeFromTextTest,
                         testing::Combine(testing::ValuesIn(kSizeCases), testing::Values('.', ',')));

// A plain TEST may share this suite name because the parameterised suite is registered with the
// prefix "ChunkRules/". The messages are spelled out here instead of coming from NotANumber, so a
// mistake in that helper can't hide one in the message.
TEST(ChunkSizeFromTextTest, MessageQuotesTheWholeTextUnchanged) {
  EXPECT_EQ(Outcome([] { return ChunkSizeFromText("abc", '.'); }),
            "EConvertError: 'abc' is not a valid floating point value");
  EXPECT_EQ(Outcome([] { return ChunkSizeFromText("", '.'); }),
            "EConvertError: '' is not a valid floating point value");
  // Blanks around a number are skipped in reading, yet the message keeps them.
  EXPECT_EQ(Outcome([] { return ChunkSizeFromText(" 1.35 x ", '.'); }),
            "EConvertError: ' 1.35 x ' is not a valid floating point value");
  // With ',' as the separator a point is no alternative spelling but an error.
  EXPECT_EQ(Outcome([] { return ChunkSizeFromText("1.35", ','); }),
            "EConvertError: '1.35' is not a valid floating point value");
}

TEST(ChunkSizeFromTextTest, AnySeparatorCharacterIsHonoured) {
  // 1.5 * 1048576 = 1572864, with no rounding involved. The separator is whatever character is
  // passed, not a choice between point and comma.
  EXPECT_EQ(ChunkSizeFromText("1'5", '\''), 1572864);
  EXPECT_EQ(Outcome([] { return ChunkSizeFromText("1.5", '\''); }), NotANumber("1.5"));
}

// ---- The decimal separator and the initial text ----

struct SeparatorCase {
  // Becomes part of the test's name through the generator below, so it has to be unique and made
  // of letters and digits.
  const char* label;
  std::string decimalPoint;  // as the locale gives it, in the encoding of the text read
  char separator;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.label; }

class DecimalSeparatorOfTest : public testing::TestWithParam<SeparatorCase> {};

// Exactly one byte is taken as it is. An empty text or a longer one falls back to '.', since
// ChunkSizeFromText accepts a single char as separator.
TEST_P(DecimalSeparatorOfTest, IsTheOneByteOrAPoint) {
  EXPECT_EQ(DecimalSeparatorOf(GetParam().decimalPoint), GetParam().separator);
}

// Persian's U+066B is two bytes in UTF-8: its first byte alone would take a
// part of other characters for the separator.
INSTANTIATE_TEST_SUITE_P(ChunkRules, DecimalSeparatorOfTest,
                         testing::Values(SeparatorCase{"Point", ".", '.'}, SeparatorCase{"Comma", ",", ','},
                                         SeparatorCase{"Apostrophe", "'", '\''}, SeparatorCase{"None", "", '.'},
                                         SeparatorCase{"OneByteOfAnEightBitCharacterSet", "\xAB", '\xAB'},
                                         SeparatorCase{"TwoBytesOfUtf8", "\xD9\xAB", '.'},
                                         SeparatorCase{"ThreeBytesOfUtf8", "\xE2\x80\xA4", '.'},
                                         SeparatorCase{"CommaAndBlank", ", ", '.'}),
                         [](const auto& row) { return std::string(row.param.label); });

// Ties the two functions together: the text offered at the start has to be readable with the same
// separator, or the default itself would be refused.
TEST(InitialChunkSizeTextTest, IsWrittenWithTheSeparatorAndReadsBackTheSame) {
  EXPECT_EQ(InitialChunkSizeText('.'), "1.35");
  EXPECT_EQ(InitialChunkSizeText(','), "1,35");
  for (char separator : {'.', ',', '\''})
    EXPECT_EQ(ChunkSizeFromText(InitialChunkSizeText(separator), separator), 1415578) << separator;
}

// The exact value of a short decimal text in bytes: numerator N * 2^20 over
// 10^k, rounded to the nearest integer with ties to even.
std::string ExactBytes(bool negative, uint64_t digits, int fractionDigits) {
  // The whole computation stays in integers. For 1.35 the digits are 135 and the scale is 100: 135
  // * 1048576 = 141557760, which divides into 1415577 with a rest of 60.
  U128 scale = 1;
  for (int i = 0; i < fractionDigits; ++i) scale *= 10;
  U128 numerator = U128(digits) << 20;
  U128 whole = numerator / scale, twiceRest = 2 * (numerator % scale);
  // Doubling the rest compares it with one half without a fraction. In the example 2 * 60 = 120 is
  // more than 100, so the result goes up to 1415578. At an exact tie only an odd whole number goes
  // up, which leaves an even one.
  if (twiceRest > scale || (twiceRest == scale && (whole & 1) != 0)) ++whole;
  // The int64 range is not symmetric: a negative result may have the magnitude 2^63, a positive
  // one at most 2^63 - 1.
  if (whole > (negative ? U128(1) << 63 : (U128(1) << 63) - 1)) return kInvalid;
  auto magnitude = static_cast<int64_t>(whole);
  return std::to_string(negative ? -magnitude : magnitude);
}

// Short texts, written with a fraction or with an exponent, against exact
// rational arithmetic. With at most eight fraction digits the exact result is
// never so close to a half that the 64-bit rounding of the quotient matters.
TEST(ChunkSizeFromTextTest, ShortTextsMatchExactArithmetic) {
  // A fixed seed gives the same texts on every run, so a mismatch can be reproduced.
  std::mt19937_64 random(1350);
  int mismatches = 0;
  for (int i = 0; i < 100000; ++i) {
    bool negative = random() % 3 == 0;
    // Goes up to 2099, so some results lie on either side of 2^31 bytes, which is 2048 megabytes.
    uint64_t integer = random() % 2100;
    int fractionDigits = static_cast<int>(random() % 9);
    uint64_t scale = 1;
    for (int k = 0; k < fractionDigits; ++k) scale *= 10;
    // Less than the scale, so it needs no more than fractionDigits digits. With no fraction digits
    // the scale is 1 and the fraction 0.
    uint64_t fraction = random() % scale;
    std::string fractionText = std::to_string(fraction);
    // Pads with leading zeros: a fraction of 5 with three digits is written "005", or the text
    // would mean .5 instead of .005. The min keeps the unsigned subtraction from wrapping when no
    // digits are wanted but to_string still gives "0".
    fractionText.insert(0, static_cast<size_t>(fractionDigits) - std::min<size_t>(fractionText.size(), fractionDigits),
                        '0');
    // The "0" left for an empty fraction has to go. In the exponent form 12 would otherwise become
    // "120e-0", ten times the value expected.
    if (fractionDigits == 0) fractionText.clear();
    std::string sign = negative ? "-" : random() % 2 ? "+" : "";
    // Both forms mean the same number: 1.05 is written "1.05" or "105e-2". Without fraction digits
    // they end in a bare point or in "e-0", which have to be readable too.
    std::string text = random() % 2
                           ? sign + std::to_string(integer) + "." + fractionText
                           : sign + std::to_string(integer) + fractionText + "e-" + std::to_string(fractionDigits);
    if (random() % 4 == 0) text = "  " + text + " ";
    char separator = random() % 2 ? '.' : ',';
    std::string written = WithSeparator(text, separator);
    // Puts the digits back together as one integer: 1 and 35 with two digits give 1 * 100 + 35 =
    // 135.
    std::string expected = ExactBytes(negative, integer * scale + fraction, fractionDigits);
    std::string got = Outcome([&] { return ChunkSizeFromText(written, separator); });
    // The counter goes up only for a mismatch, and only the first five are reported, so a general
    // fault doesn't print 100000 lines. The check after the loop still fails on the full count.
    if (got != expected && ++mismatches <= 5)
      ADD_FAILURE() << "'" << written << "' gave " << got << ", expected " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- ChunkCount ----

struct CountCase {
  int64_t size;
  int64_t chunkSize;
  // A number in decimal or one of the error texts, in the form Outcome gives.
  std::string expected;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << "size " << c.size << " chunk size " << c.chunkSize << " gives " << c.expected;
}

class ChunkCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ChunkCountTest, IsTheExactCeilingOrTheError) {
  const CountCase& c = GetParam();
  EXPECT_EQ(Outcome([&] { return ChunkCount(c.size, c.chunkSize); }), c.expected)
      << "size " << c.size << ", chunk size " << c.chunkSize;
}

// The bytes of the initial text 1.35. The rows around it take one byte less or more than a whole
// number of chunks: kChunk + 1 needs a second chunk for a single byte.
constexpr int32_t kChunk = 1415578;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// The pairs near kInt64Max would catch a ceiling computed as size + chunkSize - 1 in 64 bits,
// where the sum overflows. Halving kInt64Max and kInt64Max - 1 gives results that differ by one at
// about 2^62, which a double with its 53 bits couldn't tell apart.
INSTANTIATE_TEST_SUITE_P(
    ChunkRules, ChunkCountTest,
    testing::Values(CountCase{0, kChunk, "0"}, CountCase{1, kChunk, "1"}, CountCase{kChunk, kChunk, "1"},
                    CountCase{kChunk + 1, kChunk, "2"}, CountCase{2 * kChunk, kChunk, "2"},
                    CountCase{2 * kChunk + 1, kChunk, "3"}, CountCase{2147483647, 1, "2147483647"},
                    CountCase{2147483647, kInt32Max, "1"}, CountCase{2000000, -1048576, "-1"},
                    CountCase{3 * 1048576, -1048576, "-3"}, CountCase{1, -1048576, "0"}, CountCase{0, -1, "0"},
                    // Beyond 4 GiB the count is still the exact ceiling.
                    CountCase{(int64_t(1) << 32) + 1, 1048576, "4097"}, CountCase{int64_t(1) << 32, 1048576, "4096"},
                    CountCase{(int64_t(1) << 40) + 1, -1, "-1099511627777"},
                    CountCase{kInt64Max, 1, "9223372036854775807"},
                    // Chunks beyond 2 GiB.
                    CountCase{9 * (int64_t(1) << 30), 4293918720, "3"}, CountCase{kInt64Max, kInt64Max, "1"},
                    CountCase{kInt64Max - 1, kInt64Max, "1"}, CountCase{kInt64Max, kInt64Max / 2, "3"},
                    CountCase{kInt64Max, kInt32Max, "4294967299"}, CountCase{kInt64Max - 1, 2, "4611686018427387903"},
                    CountCase{kInt64Max, 2, "4611686018427387904"},
                    // A chunk size of 0 fails as a division would.
                    CountCase{1, 0, kZeroDivide}, CountCase{kInt64Max, 0, kZeroDivide}, CountCase{0, 0, kInvalid}));

TEST(ChunkCountTest, RandomSizesGiveTheExactCeiling) {
  std::mt19937_64 random(4096);
  int mismatches = 0;
  for (int i = 0; i < 100000; ++i) {
    // A shift of 1 to 63 bits leaves 63 down to 1 bits, so the size is never negative, and small
    // sizes come up as often as huge ones. Unshifted values would nearly all be enormous.
    auto size = static_cast<int64_t>(random() >> (1 + random() % 63));
    // Shifting by 33 to 63 leaves at most 31 bits. The remainder and the added 1 then keep the
    // value between 1 and kInt32Max, never the 0 that would raise an error.
    auto chunkSize = static_cast<int32_t>(1 + (random() >> (33 + random() % 31)) % kInt32Max);
    // The usual ceiling formula works here because the sum is formed in 128 bits and can't wrap.
    auto expected = static_cast<int64_t>((U128(size) + U128(chunkSize) - 1) / U128(chunkSize));
    int64_t got = ChunkCount(size, chunkSize);
    if (got != expected && ++mismatches <= 5)
      ADD_FAILURE() << "size " << size << ", chunk size " << chunkSize << " gave " << got << ", expected " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- ChunkName ----

struct NameCase {
  std::string base;
  int64_t index;
  // The whole name, or the error text when the name would be too long.
  std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "'" << Shown(c.base) << "' index " << c.index << " gives '" << Shown(c.expected) << "'";
}

class ChunkNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ChunkNameTest, FormatsTheIndexWithAtLeastThreeDigits) {
  const NameCase& c = GetParam();
  std::string got;
  // Outcome can't be used here: it passes the result to std::to_string, which takes numbers, and
  // ChunkName gives a string.
  try {
    got = ChunkName(c.base, c.index);
  } catch (const Error& error) {
    got = ErrorKind(error) + ": " + error.what();
  }
  EXPECT_EQ(got, c.expected) << "base of " << c.base.size() << " characters, index " << c.index;
}

const std::string kWindowsBase = "C:\\data\\movie.avi";

// Three digits are a minimum, not a width: 42 becomes ".042" and 1000 becomes ".1000". The length
// limit covers base and suffix together: 4092 + 4 and 4091 + 5 both make 4096 and pass, while 4093
// + 4 and 4092 + 5 make 4097 and fail.
INSTANTIATE_TEST_SUITE_P(
    ChunkRules, ChunkNameTest,
    testing::Values(NameCase{kWindowsBase, 0, kWindowsBase + ".000"}, NameCase{kWindowsBase, 7, kWindowsBase + ".007"},
                    NameCase{kWindowsBase, 42, kWindowsBase + ".042"},
                    NameCase{kWindowsBase, 999, kWindowsBase + ".999"},
                    NameCase{kWindowsBase, 1000, kWindowsBase + ".1000"},
                    NameCase{kWindowsBase, 12345, kWindowsBase + ".12345"},
                    NameCase{"/data/movie.avi", 1, "/data/movie.avi.001"},
                    NameCase{"a%sb%d", 2, "a%sb%d.002"},  // the base is text, never a format
                    NameCase{"", 3, ".003"}, NameCase{"big", int64_t(1) << 40, "big.1099511627776"},
                    // The 4096-character limit, exactly at the boundary.
                    NameCase{std::string(4092, 'x'), 0, std::string(4092, 'x') + ".000"},
                    NameCase{std::string(4093, 'x'), 0, kTooLong},
                    NameCase{std::string(4091, 'x'), 1000, std::string(4091, 'x') + ".1000"},
                    NameCase{std::string(4092, 'x'), 1000, kTooLong}, NameCase{std::string(10000, 'x'), 0, kTooLong}));

// ---- DisplayName and BaseName ----

struct TextCase {
  std::string input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "'" << Shown(c.input) << "' gives '" << Shown(c.expected) << "'";
}

// Two fixtures share the row type but stay separate classes, because rows are attached to a
// fixture and each function needs its own.
class DisplayNameTest : public testing::TestWithParam<TextCase> {};
class BaseNameTest : public testing::TestWithParam<TextCase> {};

// Whichever of '\', '/' and ':' comes last counts, in any mixture. A path that ends in one gives
// an empty name.
TEST_P(DisplayNameTest, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(DisplayName(GetParam().input), GetParam().expected) << GetParam().input;
}

// Counts characters and doesn't look at them: "movie.avi" loses ".avi" just as a chunk loses
// ".000". With four characters or fewer nothing is left, and that is no error.
TEST_P(BaseNameTest, DropsTheLastFourCharacters) {
  EXPECT_EQ(PathLessLastFourCharacters(GetParam().input), GetParam().expected) << GetParam().input;
}

// The name itself is limited to 255 characters. A long folder doesn't count towards that: after
// 300 characters of folder, "short" comes through whole.
INSTANTIATE_TEST_SUITE_P(
    ChunkRules, DisplayNameTest,
    testing::Values(TextCase{"C:\\data\\movie.avi", "movie.avi"}, TextCase{"C:movie.avi", "movie.avi"},
                    TextCase{"D:/x/y.bin", "y.bin"},  // '/' separates on this platform
                    TextCase{"/home/user/movie.avi", "movie.avi"}, TextCase{"movie.avi", "movie.avi"},
                    TextCase{"C:\\data\\", ""}, TextCase{"/data/", ""}, TextCase{"", ""}, TextCase{"a/b\\c:d", "d"},
                    TextCase{"a:b\\c/d", "d"}, TextCase{"C:\\" + std::string(300, 'n'), std::string(255, 'n')},
                    TextCase{"/d/" + std::string(255, 'n'), std::string(255, 'n')},
                    TextCase{std::string(256, 'n'), std::string(255, 'n')},
                    TextCase{"/" + std::string(300, 'd') + "/short", "short"}));

INSTANTIATE_TEST_SUITE_P(ChunkRules, BaseNameTest,
                         testing::Values(TextCase{"C:\\data\\movie.avi.000", "C:\\data\\movie.avi"},
                                         TextCase{"C:\\data\\movie.avi.017", "C:\\data\\movie.avi"},
                                         TextCase{"C:\\data\\movie.avi.1000", "C:\\data\\movie.avi."},
                                         TextCase{"/data/movie.avi.000", "/data/movie.avi"},
                                         TextCase{"movie.avi", "movie"}, TextCase{"abcde", "a"}, TextCase{"abcd", ""},
                                         TextCase{"a.00", ""}, TextCase{"abc", ""}, TextCase{"", ""}));

TEST(BaseNameTest, UndoesChunkNameForThreeDigitIndexes) {
  // The index stops at 999 because 1000 has a suffix of five characters, which would leave the dot
  // behind. The base "a.000" shows that only one suffix is removed.
  for (const std::string base : {"", "/data/movie.avi", "C:\\x", "a.000"})
    for (int64_t index = 0; index < 1000; ++index)
      ASSERT_EQ(PathLessLastFourCharacters(ChunkName(base, index)), base) << index;
}

// ---- The chunk-name grammar ----

struct SplitCase {
  const char* name;
  std::string path;
  // Empty where the path is no chunk name; otherwise both parts have to match.
  std::optional<ChunkPathParts> expected;
};
void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

class SplitChunkPathTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitChunkPathTest, ReadsTheBaseAndTheNumberChunkNameWrote) {
  std::optional<ChunkPathParts> parts = SplitChunkPath(GetParam().path);
  // Has to come first and end the test on a difference: once it holds, a value in parts means
  // there is one in expected, and both can be dereferenced below.
  ASSERT_EQ(parts.has_value(), GetParam().expected.has_value());
  if (!parts) return;
  EXPECT_EQ(parts->basePath, GetParam().expected->basePath);
  EXPECT_EQ(parts->number, GetParam().expected->number);
}

// The split is at the last dot, so "x.000.005" has the base "x.000". The number needs at least
// three digits, and zeros in front only to fill up to three: "F.0007" is refused because ChunkName
// writes 7 as ".007". The base needs a file name, and the largest number is 2^63 - 1.
INSTANTIATE_TEST_SUITE_P(
    ChunkRules, SplitChunkPathTest,
    testing::Values(SplitCase{"First", "movie.avi.000", ChunkPathParts{"movie.avi", 0}},
                    SplitCase{"InAFolder", "/data/movie.avi.017", ChunkPathParts{"/data/movie.avi", 17}},
                    SplitCase{"FourDigits", "F.1000", ChunkPathParts{"F", 1000}},
                    SplitCase{"Largest", "F.9223372036854775807", ChunkPathParts{"F", INT64_MAX}},
                    SplitCase{"BaseWithDots", "a.b.c.001", ChunkPathParts{"a.b.c", 1}},
                    SplitCase{"BaseEndingInDigits", "x.000.005", ChunkPathParts{"x.000", 5}},
                    SplitCase{"TwoDigits", "F.00", std::nullopt}, SplitCase{"TwoLetters", "F.aa", std::nullopt},
                    SplitCase{"FourDigitsPadded", "F.0007", std::nullopt}, SplitCase{"NoBase", ".000", std::nullopt},
                    SplitCase{"FolderAsBase", "dir/.000", std::nullopt}, SplitCase{"NoDot", "F000", std::nullopt},
                    SplitCase{"Signed", "F.-01", std::nullopt},
                    SplitCase{"TooLarge", "F.9223372036854775808", std::nullopt},
                    SplitCase{"DigitsOnly", "000", std::nullopt}, SplitCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct MemberCase {
  const char* name;
  std::string base, entry;
  // The lowest number that still belongs to the series, itself included: "F.000" counts from 0 but
  // not from 1.
  int64_t firstNumber;
  std::optional<int64_t> expected;
};
void PrintTo(const MemberCase& row, std::ostream* out) { *out << row.name; }

class ChunkNumberInSeriesTest : public testing::TestWithParam<MemberCase> {};

// An entry belongs only if its base is the whole of the given base. "F.x.000" starts with "F." but
// is chunk 0 of "F.x".
TEST_P(ChunkNumberInSeriesTest, TakesTheNumbersFromTheFirstOn) {
  const MemberCase& c = GetParam();
  EXPECT_EQ(ChunkNumberInSeries(c.base, c.entry, c.firstNumber), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ChunkRules, ChunkNumberInSeriesTest,
                         testing::Values(MemberCase{"TheFirst", "F", "F.000", 0, 0},
                                         MemberCase{"BelowTheFirst", "F", "F.000", 1, std::nullopt},
                                         MemberCase{"AtAFourDigitFirst", "F", "F.1000", 1000, 1000},
                                         MemberCase{"AboveTheFirst", "F", "F.1234", 1000, 1234},
                                         MemberCase{"AnotherSeries", "F", "G.1000", 0, std::nullopt},
                                         MemberCase{"ALongerBase", "F", "F.x.000", 0, std::nullopt},
                                         MemberCase{"TheChecksumFile", "F", "F.sha256", 0, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// The grammar reads back every name ChunkName writes, across the change to four digits.
TEST(ChunkNameGrammar, UndoesChunkName) {
  // The braces give the elements one type, which a loop over an initializer list needs. The values
  // 999 and 1000 stand on either side of the change from three digits to four.
  for (int64_t number : {int64_t{0}, int64_t{7}, int64_t{999}, int64_t{1000}, int64_t{123456}, INT64_MAX}) {
    std::optional<ChunkPathParts> parts = SplitChunkPath(ChunkName("dir/F", number));
    // Ends the test here when the name wasn't recognised, since the next lines dereference the
    // result.
    ASSERT_TRUE(parts) << number;
    EXPECT_EQ(parts->basePath, "dir/F");
    EXPECT_EQ(parts->number, number);
    EXPECT_EQ(ChunkNumberOf("F", ChunkName("F", number)), number);
  }
}

// ---- ChunkPercent ----

struct PercentSeries {
  const char* name;
  int64_t count;
  int64_t firstDone;  // 0 for a slice (chunks already written), 1 for an unslice
  std::vector<int32_t> expected;
};
void PrintTo(const PercentSeries& row, std::ostream* out) { *out << row.name; }

class ChunkPercentTest : public testing::TestWithParam<PercentSeries> {};

// The length of the expected list decides how many calls are made, with done rising by one from
// firstDone. A list may therefore run past the count.
TEST_P(ChunkPercentTest, RoundsTheShareWithTiesToEven) {
  const PercentSeries& series = GetParam();
  std::vector<int32_t> got;
  for (size_t i = 0; i < series.expected.size(); ++i)
    got.push_back(ChunkPercent(series.firstDone + static_cast<int64_t>(i), series.count));
  EXPECT_EQ(got, series.expected);
}

// Of eight chunks, one is 12.5 percent and goes to the even 12, three are 37.5 and go to 38. In
// GrowingSource done runs from 4 to 7 with a count of 5: 80 percent, then 100, 120 and 140, all
// held at 99.
INSTANTIATE_TEST_SUITE_P(ChunkRules, ChunkPercentTest,
                         testing::Values(PercentSeries{"SliceOfOne", 1, 0, {0}},
                                         PercentSeries{"SliceOfThree", 3, 0, {0, 33, 67}},
                                         PercentSeries{"SliceOfEight", 8, 0, {0, 12, 25, 38, 50, 62, 75, 88}},
                                         // The last chunk is announced before it is copied:
                                         // 100 is left to the end of the run.
                                         PercentSeries{"UnsliceOfOne", 1, 1, {99}},
                                         PercentSeries{"UnsliceOfThree", 3, 1, {33, 67, 99}},
                                         PercentSeries{"UnsliceOfEight", 8, 1, {12, 25, 38, 50, 62, 75, 88, 99}},
                                         PercentSeries{"GrowingSource", 5, 4, {80, 99, 99, 99}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct PercentCase {
  int64_t done, count;
  std::string expected;
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.done << " of " << c.count << " gives " << c.expected; }

class ChunkPercentOfTwoHundredTest : public testing::TestWithParam<PercentCase> {};

// The quotient's precision decides some of the rows. An exact 29.5 for 59 of 200 would go to the
// even 30, so the expected 29 holds only if the quotient is slightly low and isn't rounded again
// before the last step.
TEST_P(ChunkPercentOfTwoHundredTest, IsComputedInExtendedPrecision) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(Outcome([&] { return ChunkPercent(c.done, c.count); }), c.expected) << c.done << " of " << c.count;
}

// A count of 0 fails as in ChunkCount: 0 of 0 is an invalid operation, anything else a division by
// zero.
INSTANTIATE_TEST_SUITE_P(ChunkRules, ChunkPercentOfTwoHundredTest,
                         testing::Values(PercentCase{0, 200, "0"}, PercentCase{1, 200, "0"},  // 0.5 goes to 0
                                         PercentCase{3, 200, "2"},                            // 1.5 goes to 2
                                         PercentCase{59, 200, "29"},   // just below 29.5 in extended precision
                                         PercentCase{109, 200, "54"},  // exactly 54.5, to the even 54
                                         PercentCase{198, 200, "99"},
                                         PercentCase{199, 200, "99"},  // 99.5 would go to the even 100: held below it
                                         PercentCase{200, 200, "99"}, PercentCase{0, 0, kInvalid},
                                         PercentCase{1, 0, kZeroDivide}));

}  // namespace
}  // namespace varnop::test
