// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The lines of the progress page, computed without any window.
#include <cstdint>
#include <functional>
#include <string>

namespace varnop {

// A 32-bit millisecond counter: differences are taken modulo 2^32.
using Tick = uint32_t;
using TickSource = std::function<Tick()>;

// The system's millisecond counter (monotonic), truncated to 32 bits.
Tick SystemTick();

// "%d%% complete" of the percent.
std::string PercentLine(int32_t percent);

// The time line for `percent` done after the ticks from startTick to nowTick:
// "Calculating time remaining" at 0, "Finished" at 100, otherwise a linear
// extrapolation: "%d minutes remaining", "%d seconds remaining" or
// "Less then a second remaining".
std::string TimeLine(Tick startTick, Tick nowTick, int32_t percent);

// The seconds left of the extrapolation (percent not 0); exposed for tests.
int32_t SecondsRemaining(Tick startTick, Tick nowTick, int32_t percent);

// What the progress page shows, kept as state that a front end draws.
class ProgressState {
public:
  explicit ProgressState(TickSource tick = SystemTick) : tick_(std::move(tick)) {}

  void StartProgress(const std::string& title);
  void SetProgress(const std::string& text, int32_t percent);
  // Bytes done of the run's total, also inside a long chunk: the percent, its
  // line and the time line move on from the last step's percent by the share
  // of the total copied since that step, so that each step still shows its
  // own percent and the next one takes over where this one got to. Below
  // 100: only a step gives 100, and the button's "OK" with it. Reported after
  // every small chunk, the bytes are only noted; the lines follow them when
  // next read.
  void BytesCopied(int64_t done, int64_t total);

  const std::string& Title() const { return title_; }
  const std::string& StepText() const { return stepText_; }
  const std::string& PercentText() const {
    FollowBytes();
    return percentText_;
  }
  const std::string& TimeText() const {
    FollowBytes();
    return timeText_;
  }
  int32_t Percent() const {
    FollowBytes();
    return percent_;
  }
  Tick StartTick() const { return startTick_; }
  // True from the first percent of 100 on; the Cancel button then reads "OK".
  bool Done() const { return done_; }

private:
  void ShowPercent(int32_t percent) const;
  void FollowBytes() const;

  TickSource tick_;
  Tick startTick_ = 0;
  int32_t stepPercent_ = 0;  // given by the last step
  int64_t bytesDone_ = 0;    // as last reported
  int64_t bytesTotal_ = 0;
  int64_t bytesAtStep_ = 0;  // as reported when the last step came
  bool done_ = false;
  std::string title_, stepText_;
  // What is shown, brought up to date with the bytes when read.
  mutable bool bytesMoved_ = false;
  mutable int32_t percent_ = 0;
  mutable std::string percentText_, timeText_;
};

}  // namespace varnop
