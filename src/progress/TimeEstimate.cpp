// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "progress/TimeEstimate.h"

#include <time.h>

#include <algorithm>

#include "chunks/rules/Extended.h"
#include "chunks/rules/Format.h"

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
  bytesDone_ = 0;
  SetProgress("", 0);
}

void ProgressState::SetProgress(const std::string& text, int32_t percent) {
  bytesMoved_ = false;
  stepText_ = text;
  stepPercent_ = percent;
  bytesAtStep_ = bytesDone_;
  ShowPercent(percent);
  if (percent == 100) done_ = true;
}

void ProgressState::BytesCopied(int64_t done, int64_t total) {
  bytesDone_ = done;
  bytesTotal_ = total;
  bytesMoved_ = true;
}

void ProgressState::FollowBytes() const {
  if (!bytesMoved_) return;
  bytesMoved_ = false;
  if (bytesTotal_ <= 0 || bytesDone_ < bytesAtStep_) return;
  // A ratio first: the bytes times 100 could overflow for the largest files.
  auto share = static_cast<int64_t>(static_cast<long double>(bytesDone_ - bytesAtStep_) / bytesTotal_ * 100);
  int64_t moved = std::min<int64_t>(stepPercent_ + share, 99);
  // Time goes on while the percent stands: the time line follows it.
  ShowPercent(static_cast<int32_t>(std::max<int64_t>(percent_, moved)));
}

void ProgressState::ShowPercent(int32_t percent) const {
  percent_ = percent;
  percentText_ = PercentLine(percent);
  timeText_ = TimeLine(startTick_, tick_(), percent);
}

}  // namespace varnop
