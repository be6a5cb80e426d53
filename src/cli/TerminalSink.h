// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The terminal's ProgressSink: the title once, then one line redrawn in place
// per step, on a terminal only; elsewhere it stays silent.
#include <cstddef>
#include <functional>
#include <string>

#include "ProgressSink.h"
#include "TimeEstimate.h"

namespace varnop::cli {

// The redrawn line: step text, percent line, bar and time line.
std::string ProgressLine(const ProgressState& state);

// "[#####.....]" with `width` cells; percents outside 0..100 show as empty or full.
std::string ProgressBar(int32_t percent, int width);

class TerminalSink : public ProgressSink {
public:
  // Draws on fd when it is a terminal. stopRequested is asked at each chunk.
  TerminalSink(int fd, std::function<bool()> stopRequested, TickSource tick = SystemTick);

  void StartProgress(const std::string& title) override;
  void SetProgress(const std::string& text, int32_t percent) override;
  void PumpEvents() override {}  // signals arrive by themselves
  bool Cancelled() const override;

  // Ends the progress line, so that what follows starts on a line of its own.
  void EndLine();
  // True once the operation has been told to stop.
  bool Stopped() const { return stopped_; }

private:
  void Draw();
  void Put(const std::string& text) const;

  int fd_;
  bool terminal_;
  std::function<bool()> stopRequested_;
  ProgressState state_;
  mutable bool stopped_ = false;
  bool lineOpen_ = false;
  size_t drawnWidth_ = 0;
};

}  // namespace varnop::cli
