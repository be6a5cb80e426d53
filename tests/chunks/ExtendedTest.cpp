// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The extended arithmetic against an exact reference built from integers: each
// operand is taken apart into its 64-bit significand and exponent, the exact
// result is formed with 128-bit integers, and rounded to 64 bits by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/Extended.h"

namespace varnop::test {
namespace {

__extension__ typedef unsigned __int128 U128;

// Values of the format are multiples of 2^kLowestBit and lie below 2^kTopExponent.
constexpr int kLowestBit = LDBL_MIN_EXP - LDBL_MANT_DIG;  // the smallest denormal
constexpr int kTopExponent = LDBL_MAX_EXP;

std::string Hex(Extended x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

int BitLength(U128 n) {
  auto high = static_cast<uint64_t>(n >> 64), low = static_cast<uint64_t>(n);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// |x| = significand * 2^exponent with the significand's top bit set.
struct Split {
  bool negative;
  uint64_t significand;
  int exponent;
};

Split SplitOf(Extended x) {
  int exponent = 0;
  Extended fraction = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1), exact
  return {std::signbit(x) != 0, static_cast<uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

// A magnitude n * 2^exponent, exact when !sticky; with sticky the true value
// lies strictly between n and n + 1 units of 2^exponent.
struct Exact {
  bool negative;
  U128 n;
  int exponent;
  bool sticky;
};

// The correctly rounded value, or overflow. Ties are counted so that the tests
// can tell whether their operands reached them at all.
struct Rounded {
  bool overflow = false;
  Extended value = 0;
  bool tie = false;
  bool denormal = false;
};

Rounded RoundToExtended(const Exact& x) {
  Rounded result;
  int length = BitLength(x.n);
  int shift = std::max(length - 64, kLowestBit - x.exponent);
  U128 kept = x.n;
  if (shift > 0) {
    kept = shift >= 128 ? 0 : x.n >> shift;
    if (shift <= 128) {
      U128 rest = shift == 128 ? x.n : x.n & ((U128(1) << shift) - 1);
      U128 half = U128(1) << (shift - 1);
      result.tie = rest == half && !x.sticky;
      if (rest > half || (rest == half && (x.sticky || (kept & 1) != 0))) ++kept;
    }
  } else if (x.sticky) {
    throw std::logic_error("reference needs more bits of the exact value");
  }
  int exponent = x.exponent + std::max(shift, 0);
  if (BitLength(kept) > 64) {
    kept >>= 1;
    ++exponent;
  }
  result.overflow = kept != 0 && BitLength(kept) + exponent > kTopExponent;
  result.denormal = kept != 0 && BitLength(kept) + exponent <= LDBL_MIN_EXP - 1;
  Extended magnitude = std::ldexp(static_cast<Extended>(static_cast<uint64_t>(kept)), exponent);
  result.value = x.negative ? -magnitude : magnitude;
  return result;
}

// The operands of the references are finite and not zero.
Rounded ReferenceMul(Extended a, Extended b) {
  Split x = SplitOf(a), y = SplitOf(b);
  return RoundToExtended(
      {x.negative != y.negative, U128(x.significand) * y.significand, x.exponent + y.exponent, false});
}

Rounded ReferenceDiv(Extended a, Extended b) {
  Split x = SplitOf(a), y = SplitOf(b);
  U128 dividend = U128(x.significand) << 64;
  U128 quotient = dividend / y.significand, remainder = dividend % y.significand;
  // Two more quotient bits, so that the rounding always has a guard bit.
  for (int bit = 0; bit < 2; ++bit) {
    remainder <<= 1;
    quotient = quotient << 1 | (remainder >= y.significand ? 1 : 0);
    if (remainder >= y.significand) remainder -= y.significand;
  }
  return RoundToExtended({x.negative != y.negative, quotient, x.exponent - y.exponent - 66, remainder != 0});
}

Rounded ReferenceAdd(Extended a, Extended b) {
  Split x = SplitOf(a), y = SplitOf(b);
  if (x.exponent < y.exponent) std::swap(x, y);
  int distance = x.exponent - y.exponent;
  Exact sum{x.negative, 0, y.exponent, false};
  U128 big, small;
  if (distance <= 63) {
    big = U128(x.significand) << distance;
    small = y.significand;
  } else {
    // The smaller operand falls below the 127 bits kept: its lost bits only
    // say that the exact value lies between two units.
    int shift = distance - 63;
    big = U128(x.significand) << 63;
    small = shift >= 64 ? 0 : y.significand >> shift;
    sum.sticky = shift >= 64 || (y.significand & ((uint64_t(1) << shift) - 1)) != 0;
    sum.exponent = x.exponent - 63;
  }
  if (x.negative == y.negative) {
    sum.n = big + small;
  } else if (!sum.sticky) {
    sum.negative = big > small ? x.negative : y.negative;
    sum.n = big > small ? big - small : small - big;
    if (sum.n == 0) sum.negative = false;  // an exact cancellation gives +0
  } else {
    sum.n = big - small - 1;  // the lost bits were subtracted from the larger
  }
  return RoundToExtended(sum);
}

Rounded ReferenceSub(Extended a, Extended b) { return ReferenceAdd(a, -b); }

bool SameBits(Extended x, Extended y) { return x == y && std::signbit(x) == std::signbit(y); }

// ---- Random operands ----

struct Operation {
  const char* name;
  std::function<Extended(Extended, Extended)> actual;
  std::function<Rounded(Extended, Extended)> reference;
};

// Negation is exact, so a sum is the difference with the negated operand: the
// rows of sums keep testing ExtSub's rounding and overflow from the other side.
Extended SumBySub(Extended a, Extended b) { return ExtSub(a, -b); }

const Operation kOperations[] = {
    {"Add", SumBySub, ReferenceAdd},
    {"Sub", ExtSub, ReferenceSub},
    {"Mul", ExtMul, ReferenceMul},
    {"Div", ExtDiv, ReferenceDiv},
};

// Significands of three shapes: random bits, a few bits (exact low parts, so
// that halves occur), and nearly all ones (carries into the next power of two).
uint64_t RandomSignificand(std::mt19937_64& random) {
  uint64_t top = uint64_t(1) << 63;
  switch (random() % 3) {
    case 0: return top | random();
    case 1: {
      uint64_t bits = top;
      for (int count = static_cast<int>(random() % 3); count >= 0; --count) bits |= uint64_t(1) << (random() % 64);
      return bits;
    }
    default: return ~uint64_t(0) - (random() % 4096);
  }
}

Extended RandomValue(std::mt19937_64& random, int lowExponent, int highExponent) {
  std::uniform_int_distribution<int> exponent(lowExponent, highExponent);
  Extended magnitude = std::ldexp(static_cast<Extended>(RandomSignificand(random)), exponent(random) - 63);
  return random() % 2 ? -magnitude : magnitude;
}

// Where the operands come from: the whole range, two values of similar size
// (cancellation, ties), or one value near either end of the range.
enum class Spread { Whole, Similar, NearEnds };

std::pair<Extended, Extended> RandomOperands(std::mt19937_64& random, Spread spread) {
  constexpr int kLow = LDBL_MIN_EXP - 64, kHigh = LDBL_MAX_EXP - 1;
  switch (spread) {
    case Spread::Whole: return {RandomValue(random, kLow, kHigh), RandomValue(random, kLow, kHigh)};
    case Spread::Similar: {
      int base = static_cast<int>(random() % 400) - 200;
      int offset = static_cast<int>(random() % 141) - 70;
      return {RandomValue(random, base, base), RandomValue(random, base + offset, base + offset)};
    }
    case Spread::NearEnds: {
      bool top = random() % 2;
      Extended a = top ? RandomValue(random, kHigh - 70, kHigh) : RandomValue(random, kLow, LDBL_MIN_EXP + 70);
      Extended b = random() % 2 ? RandomValue(random, -70, 70) : a * (random() % 2 ? 1 : -1);
      if (random() % 2) b = top ? RandomValue(random, kHigh - 70, kHigh) : RandomValue(random, kLow, LDBL_MIN_EXP + 70);
      return {a, b};
    }
  }
  return {1, 1};
}

struct RandomCase {
  int operation;
  Spread spread;
};

std::string RowName(const RandomCase& row) {
  const char* spreads[] = {"WholeRange", "SimilarSizes", "NearEnds"};
  return std::string(kOperations[row.operation].name) + spreads[static_cast<int>(row.spread)];
}
void PrintTo(const RandomCase& row, std::ostream* out) { *out << RowName(row); }
std::string RandomCaseName(const testing::TestParamInfo<RandomCase>& info) { return RowName(info.param); }

class RandomOperandsTest : public testing::TestWithParam<RandomCase> {};

// Every result equals the correctly rounded exact one, bit for bit; every
// result beyond the range raises EOverflow and nothing else is raised.
TEST_P(RandomOperandsTest, MatchTheExactResultRounded) {
  const Operation& operation = kOperations[GetParam().operation];
  Spread spread = GetParam().spread;
  std::mt19937_64 random(20240601u + static_cast<unsigned>(GetParam().operation * 10 + static_cast<int>(spread)));
  constexpr int kCases = 200000;
  int mismatches = 0, ties = 0, overflows = 0, denormals = 0;
  for (int i = 0; i < kCases; ++i) {
    auto [a, b] = RandomOperands(random, spread);
    Rounded expected = operation.reference(a, b);
    ties += expected.tie;
    overflows += expected.overflow;
    denormals += expected.denormal;
    std::string got;
    bool matches = false;
    try {
      Extended value = operation.actual(a, b);
      matches = !expected.overflow && SameBits(value, expected.value);
      got = Hex(value);
    } catch (const EOverflow& error) {
      matches = expected.overflow && std::string(error.what()) == "Floating point overflow";
      got = std::string("EOverflow: ") + error.what();
    } catch (const Error& error) {
      got = ErrorKind(error) + ": " + error.what();
    }
    if (!matches && ++mismatches <= 5)
      ADD_FAILURE() << operation.name << "(" << Hex(a) << ", " << Hex(b) << ") gave " << got << ", expected "
                    << (expected.overflow ? std::string("EOverflow") : Hex(expected.value));
  }
  EXPECT_EQ(mismatches, 0) << "of " << kCases;
  // The operands must reach the hard places, or the comparison proves little.
  bool multiplicative = GetParam().operation >= 2;
  if (spread == Spread::Similar && GetParam().operation != 3) {
    EXPECT_GT(ties, 100);
  }
  if (spread != Spread::Similar && multiplicative) {
    EXPECT_GT(overflows, 100);
    EXPECT_GT(denormals, 100);
  }
  if (spread == Spread::NearEnds && !multiplicative) {
    EXPECT_GT(overflows, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Extended, RandomOperandsTest,
                         testing::Values(RandomCase{0, Spread::Whole}, RandomCase{0, Spread::Similar},
                                         RandomCase{0, Spread::NearEnds}, RandomCase{1, Spread::Whole},
                                         RandomCase{1, Spread::Similar}, RandomCase{1, Spread::NearEnds},
                                         RandomCase{2, Spread::Whole}, RandomCase{2, Spread::Similar},
                                         RandomCase{2, Spread::NearEnds}, RandomCase{3, Spread::Whole},
                                         RandomCase{3, Spread::Similar}, RandomCase{3, Spread::NearEnds}),
                         RandomCaseName);

// ---- Chosen operands ----

// What a call gave: the value in hex, or the error kind and message.
std::string Outcome(const std::function<Extended()>& call) {
  try {
    return Hex(call());
  } catch (const Error& error) {
    return ErrorKind(error) + ": " + error.what();
  }
}

const std::string kInvalid = "EInvalidOp: Invalid floating point operation";
const std::string kZeroDivide = "EZeroDivide: Floating point division by zero";
const std::string kOverflow = "EOverflow: Floating point overflow";

const Extended kTwo63 = std::ldexp(1.0L, 63);
const Extended kTwo64 = std::ldexp(1.0L, 64);
const Extended kHalfUlpOfMax = std::ldexp(1.0L, LDBL_MAX_EXP - 1 - 64);
const Extended kInf = HUGE_VALL;

struct ChosenCase {
  const char* what;
  int operation;
  Extended a, b;
  std::string expected;  // a value in hex, or an error
};

void PrintTo(const ChosenCase& c, std::ostream* os) {
  *os << kOperations[c.operation].name << " " << c.what << ": " << c.expected;
}

class ChosenOperandsTest : public testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenOperandsTest, GiveTheStatedResultOrError) {
  const ChosenCase& c = GetParam();
  EXPECT_EQ(Outcome([&] { return kOperations[c.operation].actual(c.a, c.b); }), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Extended, ChosenOperandsTest,
    testing::Values(
        // Above 2^63 one unit is the last place: a half is a tie.
        ChosenCase{"odd + half goes up to even", 0, kTwo63 + 1, 0.5L, Hex(kTwo63 + 2)},
        ChosenCase{"even + half stays", 0, kTwo63 + 2, 0.5L, Hex(kTwo63 + 2)},
        ChosenCase{"just above half goes up", 0, kTwo63 + 2, std::nextafter(0.5L, 1.0L), Hex(kTwo63 + 3)},
        ChosenCase{"just below half goes down", 0, kTwo63 + 1, std::nextafter(0.5L, 0.0L), Hex(kTwo63 + 1)},
        ChosenCase{"2^64 - half ties to 2^64", 1, kTwo64, 0.5L, Hex(kTwo64)},
        ChosenCase{"exact cancellation is +0", 1, 1.25L, 1.25L, Hex(0.0L)},
        ChosenCase{"product tie to even", 2, kTwo63 + 1, 1.5L, Hex(3 * std::ldexp(1.0L, 62) + 2)},
        ChosenCase{"product of maxima overflows", 2, LDBL_MAX, 2.0L, kOverflow},
        ChosenCase{"negative product overflows", 2, -LDBL_MAX, LDBL_MAX, kOverflow},
        ChosenCase{"sum overflows", 0, LDBL_MAX, LDBL_MAX, kOverflow},
        ChosenCase{"difference overflows", 1, -LDBL_MAX, LDBL_MAX, kOverflow},
        ChosenCase{"half a unit above the maximum rounds away", 0, LDBL_MAX, kHalfUlpOfMax, kOverflow},
        ChosenCase{"less than half a unit stays", 0, LDBL_MAX, std::nextafter(kHalfUlpOfMax, 0.0L), Hex(LDBL_MAX)},
        ChosenCase{"quotient overflows", 3, LDBL_MAX, 0.5L, kOverflow}, ChosenCase{"0 / 0", 3, 0.0L, 0.0L, kInvalid},
        ChosenCase{"-0 / 0", 3, -0.0L, 0.0L, kInvalid}, ChosenCase{"1 / 0", 3, 1.0L, 0.0L, kZeroDivide},
        ChosenCase{"-1 / 0", 3, -1.0L, 0.0L, kZeroDivide}, ChosenCase{"1 / -0", 3, 1.0L, -0.0L, kZeroDivide},
        ChosenCase{"smallest denormal / 0", 3, LDBL_TRUE_MIN, 0.0L, kZeroDivide},
        ChosenCase{"inf - inf", 1, kInf, kInf, kInvalid}, ChosenCase{"0 * inf", 2, 0.0L, kInf, kInvalid},
        ChosenCase{"inf / inf", 3, kInf, kInf, kInvalid},
        ChosenCase{"an infinite operand is no overflow", 0, kInf, 1.0L, Hex(kInf)},
        // Underflows and denormal operands are no errors; denormals round too.
        ChosenCase{"underflow to zero", 2, LDBL_MIN, LDBL_MIN, Hex(0.0L)},
        ChosenCase{"half the smallest denormal ties to 0", 2, LDBL_TRUE_MIN, 0.5L, Hex(0.0L)},
        ChosenCase{"negative underflow keeps its sign", 2, -LDBL_TRUE_MIN, 0.5L, Hex(-0.0L)},
        ChosenCase{"1.5 denormal units tie to 2", 3, 3 * LDBL_TRUE_MIN, 2.0L, Hex(2 * LDBL_TRUE_MIN)},
        ChosenCase{"2.5 denormal units tie to 2", 3, 5 * LDBL_TRUE_MIN, 2.0L, Hex(2 * LDBL_TRUE_MIN)},
        ChosenCase{"denormal operand", 0, LDBL_TRUE_MIN, LDBL_TRUE_MIN, Hex(2 * LDBL_TRUE_MIN)},
        ChosenCase{"halving the smallest normal is exact", 3, LDBL_MIN, 2.0L, Hex(LDBL_MIN / 2)}));

TEST(ExtendedTest, FaultsLeaveTheFloatingPointModeAlone) {
  int roundingBefore = std::fegetround();
  int trapsBefore = fegetexcept();
  for (auto call :
       {+[] { ExtDiv(1, 0); }, +[] { ExtDiv(0, 0); }, +[] { ExtMul(LDBL_MAX, 2); }, +[] { ExtToInt32(1e10L); }}) {
    EXPECT_THROW(call(), Error);
  }
  EXPECT_EQ(std::fegetround(), roundingBefore);
  EXPECT_EQ(fegetexcept(), trapsBefore);
  EXPECT_EQ(ExtDiv(1, 3), std::ldexp(static_cast<Extended>(0xAAAAAAAAAAAAAAABull), -65));
}

// ---- Conversion to integers ----

// The nearest integer with ties to even, or nothing when it exceeds [low, high].
std::optional<int64_t> ReferenceToInteger(Extended x, int64_t low, int64_t high) {
  Split s = SplitOf(x);
  U128 magnitude;
  if (s.exponent >= 0) {
    if (s.exponent >= 64) return std::nullopt;
    magnitude = U128(s.significand) << s.exponent;
  } else {
    int shift = -s.exponent;
    magnitude = shift >= 64 ? 0 : s.significand >> shift;
    if (shift <= 64) {
      U128 rest = U128(s.significand) & ((U128(1) << shift) - 1), half = U128(1) << (shift - 1);
      if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
    }
  }
  if (s.negative ? magnitude > U128(-(low + 1)) + 1 : magnitude > U128(high)) return std::nullopt;
  return s.negative ? static_cast<int64_t>(-magnitude) : static_cast<int64_t>(magnitude);
}

// Around zero and around the limits, with fractions, exact halves and whole numbers.
Extended RandomToConvert(std::mt19937_64& random, int limitBits) {
  switch (random() % 3) {
    case 0: return RandomValue(random, -3, limitBits + 1);
    case 1: {  // an exact half near a limit
      Extended whole = std::ldexp(1.0L, limitBits) - static_cast<Extended>(random() % 8);
      return (random() % 2 ? whole : -whole) + (random() % 2 ? 0.5L : -0.5L);
    }
    default: {  // n / 4 for a random n: quarters, halves and whole numbers
      uint64_t n = random() >> (limitBits >= 61 ? 0 : 64 - (limitBits + 3));
      Extended quarters = static_cast<Extended>(n) / 4;
      return random() % 2 ? quarters : -quarters;
    }
  }
}

template <typename Int>
void ExpectConversionMatchesReference(Int (*convert)(Extended), int limitBits, unsigned seed) {
  std::mt19937_64 random(seed);
  int mismatches = 0, outOfRange = 0;
  for (int i = 0; i < 200000; ++i) {
    Extended x = RandomToConvert(random, limitBits);
    auto expected = ReferenceToInteger(x, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
    outOfRange += !expected;
    std::string got, wanted = expected ? std::to_string(*expected) : kInvalid;
    try {
      got = std::to_string(convert(x));
    } catch (const Error& error) {
      got = ErrorKind(error) + ": " + error.what();
    }
    if (got != wanted && ++mismatches <= 5) ADD_FAILURE() << Hex(x) << " gave " << got << ", expected " << wanted;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(outOfRange, 1000);
}

TEST(ExtToIntTest, RandomValuesMatchTheReference) { ExpectConversionMatchesReference<int32_t>(ExtToInt32, 31, 7001); }

struct ConversionCase {
  Extended x;
  std::string expected;  // the integer, or the error
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << Hex(c.x) << " gives " << c.expected; }

std::string Converted32(Extended x) {
  try {
    return std::to_string(ExtToInt32(x));
  } catch (const Error& error) {
    return ErrorKind(error) + ": " + error.what();
  }
}

class ExtToInt32Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(ExtToInt32Test, RoundsHalvesToEvenAndRefusesOutOfRange) {
  EXPECT_EQ(Converted32(GetParam().x), GetParam().expected) << Hex(GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(
    Extended, ExtToInt32Test,
    testing::Values(ConversionCase{0.5L, "0"}, ConversionCase{1.5L, "2"}, ConversionCase{2.5L, "2"},
                    ConversionCase{-0.5L, "0"}, ConversionCase{-1.5L, "-2"}, ConversionCase{-2.5L, "-2"},
                    ConversionCase{-0.0L, "0"}, ConversionCase{LDBL_TRUE_MIN, "0"},
                    ConversionCase{std::nextafter(0.5L, 0.0L), "0"}, ConversionCase{std::nextafter(0.5L, 1.0L), "1"},
                    ConversionCase{1415577.6L, "1415578"}, ConversionCase{2147483647.0L, "2147483647"},
                    ConversionCase{std::nextafter(2147483647.5L, 0.0L), "2147483647"},
                    ConversionCase{2147483647.5L, kInvalid}, ConversionCase{2147483648.0L, kInvalid},
                    ConversionCase{-2147483648.0L, "-2147483648"}, ConversionCase{-2147483648.5L, "-2147483648"},
                    ConversionCase{std::nextafter(-2147483648.5L, -kInf), kInvalid},
                    ConversionCase{-2147483649.0L, kInvalid}, ConversionCase{1e30L, kInvalid},
                    ConversionCase{kInf, kInvalid}, ConversionCase{-kInf, kInvalid},
                    ConversionCase{std::nanl(""), kInvalid}));

// ---- Powers of ten ----

// 10^n exactly, as 32-bit limbs from the lowest.
std::vector<uint32_t> ExactPowerOfTen(int n) {
  std::vector<uint32_t> limbs{1};
  for (int i = 0; i < n; ++i) {
    uint64_t carry = 0;
    for (auto& limb : limbs) {
      uint64_t product = uint64_t(limb) * 10 + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  return limbs;
}

bool BitOf(const std::vector<uint32_t>& limbs, int bit) { return (limbs[bit / 32] >> (bit % 32)) & 1; }

// The big number rounded to the format: its top 120 bits and whether any bit below them is set.
Extended RoundedPowerOfTen(int n) {
  std::vector<uint32_t> limbs = ExactPowerOfTen(n);
  int length = static_cast<int>(limbs.size()) * 32;
  while (!BitOf(limbs, length - 1)) --length;
  int kept = std::min(length, 120);
  Exact exact{false, 0, length - kept, false};
  for (int bit = length - 1; bit >= length - kept; --bit) exact.n = exact.n << 1 | (BitOf(limbs, bit) ? 1 : 0);
  for (int bit = length - kept - 1; bit >= 0 && !exact.sticky; --bit) exact.sticky = BitOf(limbs, bit);
  return RoundToExtended(exact).value;
}

Extended Strtold(int n) { return std::strtold(("1e" + std::to_string(n)).c_str(), nullptr); }

struct PowerTable {
  const char* name;
  Extended (*power)(int);
  int entries;
  int step;  // the table's entry k is 10^(step * k)
};
void PrintTo(const PowerTable& row, std::ostream* out) { *out << row.name; }

class PowerOfTenTest : public testing::TestWithParam<PowerTable> {};

// Each entry is the correctly rounded extended value, found two independent
// ways: from the exact big integer, and from the C library's decimal reader.
TEST_P(PowerOfTenTest, EveryEntryIsTheNearestExtendedValue) {
  const PowerTable& table = GetParam();
  for (int k = 0; k < table.entries; ++k) {
    int n = table.step * k;
    Extended entry = table.power(k);
    EXPECT_PRED2(SameBits, entry, RoundedPowerOfTen(n)) << "10^" << n << " is " << Hex(entry);
    EXPECT_PRED2(SameBits, entry, Strtold(n)) << "10^" << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Extended, PowerOfTenTest,
                         testing::Values(PowerTable{"PowerOfTen", PowerOfTen, 32, 1},
                                         PowerTable{"PowerOfTen32", PowerOfTen32, 16, 32},
                                         PowerTable{"PowerOfTen512", PowerOfTen512, 10, 512}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PowerOfTenTest, ExactUpTo10To27Only) {
  U128 power = 1;
  for (int n = 0; n < 32; ++n, power *= 10) EXPECT_EQ(static_cast<U128>(PowerOfTen(n)) == power, n <= 27) << "10^" << n;
}

}  // namespace
}  // namespace varnop::test
