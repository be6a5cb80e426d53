// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/Extended.h"

#include <array>
#include <cmath>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// A result that is NaN is an invalid operation; one that is infinite although
// its operands were finite has overflowed.
Extended Checked(Extended result, Extended a, Extended b) {
  if (std::isnan(result)) RaiseInvalidOp();
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) RaiseOverflow();
  return result;
}

// The compiler converts each literal to the nearest extended value.
constexpr std::array<Extended, 32> kPowers = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
    1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L};
constexpr std::array<Extended, 16> kPowers32 = {1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
                                                1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L};
constexpr std::array<Extended, 10> kPowers512 = {1e0L,    1e512L,  1e1024L, 1e1536L, 1e2048L,
                                                 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L};

template <typename Int>
Int ToInteger(Extended x) {
  // nearbyint rounds in the current mode, which is round-to-nearest-even unless
  // someone changed it; rounding explicitly keeps the result independent of that.
  if (!std::isfinite(x)) RaiseInvalidOp();
  Extended whole = std::floor(x);
  Extended fraction = x - whole;  // exact for a 64-bit significand
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  constexpr Extended kLow = static_cast<Extended>(std::numeric_limits<Int>::min());
  constexpr Extended kHigh = -kLow;  // one above the largest value
  if (whole < kLow || whole >= kHigh) RaiseInvalidOp();
  return static_cast<Int>(whole);
}

}  // namespace

Extended ExtSub(Extended a, Extended b) { return Checked(a - b, a, b); }
Extended ExtMul(Extended a, Extended b) { return Checked(a * b, a, b); }

Extended ExtDiv(Extended a, Extended b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) RaiseInvalidOp();
    RaiseZeroDivide();
  }
  return Checked(a / b, a, b);
}

int32_t ExtToInt32(Extended x) { return ToInteger<int32_t>(x); }
int64_t ExtToInt64(Extended x) { return ToInteger<int64_t>(x); }

Extended PowerOfTen(int n) { return kPowers.at(static_cast<size_t>(n)); }
Extended PowerOfTen32(int k) { return kPowers32.at(static_cast<size_t>(k)); }
Extended PowerOfTen512(int j) { return kPowers512.at(static_cast<size_t>(j)); }

}  // namespace varnop
