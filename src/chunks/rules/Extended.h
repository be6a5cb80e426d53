// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Extended-precision arithmetic: a 64-bit significand, every result rounded to
// nearest with ties to even. Invalid operations, divisions of a non-zero value
// by zero and overflows raise EInvalidOp, EZeroDivide and EOverflow; they are
// found by testing the operands and results, never by processor traps, so the
// floating-point environment of the process is never changed.
#include <cstdint>
#include <limits>

namespace varnop {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64 && std::numeric_limits<Extended>::radix == 2,
              "Extended needs long double with a 64-bit binary significand");

Extended ExtSub(Extended a, Extended b);
Extended ExtMul(Extended a, Extended b);
Extended ExtDiv(Extended a, Extended b);

// Nearest integer, an exact half going to the even neighbour; EInvalidOp when
// the result does not fit (NaN and infinities included).
int32_t ExtToInt32(Extended x);
int64_t ExtToInt64(Extended x);

// The value nearest to 10^n for 0 <= n < 32, 10^(32 k) for 0 <= k < 16 and
// 10^(512 j) for 0 <= j <= 9; each is the correctly rounded extended value.
Extended PowerOfTen(int n);
Extended PowerOfTen32(int k);
Extended PowerOfTen512(int j);

}  // namespace varnop
