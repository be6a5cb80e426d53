// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "progress/TimeEstimate.h"

#include <time.h>

#include "chunks/Extended.h"
#include "chunks/Format.h"

namespace varnop {
namespace {

// The constants are multiplied, never divided by: the tiny error of each decides
// the rounding where an exact result would end in one half.
constexpr Extended kHundredth = 0.01L;
constexpr Extended kThousandth = 0.001L;
constexpr Extended kSixtieth = 1.0L / 60.0L;

}  // namespace

Tick SystemTick() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<Tick>(ms);
}

std::string PercentLine(int32_t percent) { return FormatText("%d%% complete", percent); }

int32_t SecondsRemaining(Tick startTick, Tick nowTick, int32_t percent) {
  // The counter may wrap during a run: the modular difference is still right.
  auto elapsed = static_cast<int32_t>(static_cast<Tick>(nowTick - startTick));
  Extended e = elapsed;
  Extended share = ExtMul(percent, kHundredth);
  Extended whole = ExtDiv(e, share);
  Extended left = ExtMul(ExtSub(whole, e), kThousandth);
  return ExtToInt32(left);
}

std::string TimeLine(Tick startTick, Tick nowTick, int32_t percent) {
  if (percent == 0) return "Calculating time remaining";
  if (percent == 100) return "Finished";
  int32_t seconds = SecondsRemaining(startTick, nowTick, percent);
  if (seconds > 60) return FormatText("%d minutes remaining", ExtToInt32(ExtMul(seconds, kSixtieth)));
  if (seconds != 0) return FormatText("%d seconds remaining", seconds);
  return "Less then a second remaining";
}

void ProgressState::StartProgress(const std::string& title) {
  title_ = title;
  startTick_ = tick_();
  SetProgress("", 0);
}

void ProgressState::SetProgress(const std::string& text, int32_t percent) {
  percent_ = percent;
  stepText_ = text;
  percentText_ = PercentLine(percent);
  timeText_ = TimeLine(startTick_, tick_(), percent);
  if (percent == 100) done_ = true;
}

}  // namespace varnop
