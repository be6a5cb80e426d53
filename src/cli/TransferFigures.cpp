// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/TransferFigures.h"

#include <algorithm>

#include "chunks/rules/Format.h"

namespace varnop::cli {
namespace {

constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr int kLastUnit = 6;

// Bytes per second over `bytes` in `milliseconds`. Bytes moved within the
// clock's first millisecond count as moved in one: a rate of 0 would be wrong.
int64_t RateOf(int64_t bytes, Tick milliseconds) {
  return static_cast<int64_t>(static_cast<long double>(bytes) * 1000 / std::max<Tick>(milliseconds, 1));
}

}  // namespace

std::string BinarySize(int64_t bytes) {
  if (bytes < 1024) return FormatText("%lld B", static_cast<long long>(bytes));
  auto value = static_cast<double>(bytes);
  int unit = 0;
  // 1023.6 KiB would read "1024 KiB": the next unit says it in fewer figures.
  while (value >= 1023.5 && unit < kLastUnit) {
    value /= 1024;
    ++unit;
  }
  // The precision follows the rounded value, so that 9.996 reads "10.0", not "10.00".
  const char* format = value < 9.995 ? "%.2f %s" : value < 99.95 ? "%.1f %s" : "%.0f %s";
  return FormatText(format, value, kUnits[unit]);
}

std::string ElapsedText(int64_t milliseconds) {
  int64_t seconds = milliseconds / 1000;
  return FormatText("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                    static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

void TransferMeter::Start(Tick now) {
  *this = TransferMeter{};
  start_ = now;
  stretchStart_ = now;
}

void TransferMeter::Update(int64_t done, int64_t total, Tick now) {
  known_ = true;
  done_ = done;
  total_ = total;
  Tick stretch = now - stretchStart_;
  if (stretch < kRateStretch) return;
  rate_ = RateOf(done - stretchDone_, stretch);
  measured_ = true;
  stretchStart_ = now;
  stretchDone_ = done;
}

int64_t TransferMeter::AverageRate(Tick now) const { return RateOf(done_, now - start_); }

// A total below 0 is not known yet: the bytes still come.
int64_t TransferMeter::Rate(Tick now) const {
  bool ended = total_ >= 0 && done_ >= total_;
  return ended || !measured_ ? AverageRate(now) : rate_;
}

}  // namespace varnop::cli
