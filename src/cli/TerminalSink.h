// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The terminal's ProgressSink: the title once, then one line redrawn in place
// per step and, while a chunk is copied, every kRedrawInterval; where it is
// not asked to draw it stays silent.
#include <cstddef>
#include <functional>
#include <string>

#include "chunks/ProgressSink.h"
#include "progress/TimeEstimate.h"
#include "cli/TransferFigures.h"

namespace varnop::cli {

// The redrawn line: step text, percent line, bar, then the transfer figures
// when there are any, and the time line.
std::string ProgressLine(const ProgressState& state, const std::string& figures = "");

// "[#####.....]" with `width` cells; percents outside 0..100 show as empty or full.
std::string ProgressBar(int32_t percent, int width);

class TerminalSink : public ProgressSink {
public:
  // Redrawn at most this often between two steps; a step is drawn at once.
  static constexpr Tick kRedrawInterval = 200;

  // Draws on fd when `draw` is true. stopRequested is asked at each chunk.
  TerminalSink(int fd, bool draw, std::function<bool()> stopRequested, TickSource tick = SystemTick);

  void StartProgress(const std::string& title) override;
  void SetProgress(const std::string& text, int32_t percent) override;
  void PumpEvents() override {}  // signals arrive by themselves
  bool Cancelled() const override;
  void BytesCopied(int64_t done, int64_t total) override;
  // Always shown, on a line of its own, as "varnop-cli: TEXT.".
  void Notice(const std::string& text) override;

  // Ends the progress line, so that what follows starts on a line of its own.
  void EndLine();
  // True once the operation has been told to stop.
  bool Stopped() const { return stopped_; }
  // True once the operation has reported its end.
  bool Finished() const { return finished_; }

private:
  void Draw(Tick now);
  void Put(const std::string& text) const;

  int fd_;
  bool draw_;
  std::function<bool()> stopRequested_;
  TickSource tick_;
  ProgressState state_;
  TransferMeter meter_;
  mutable bool stopped_ = false;
  bool finished_ = false;
  bool lineOpen_ = false;
  size_t drawnWidth_ = 0;
  Tick drawnAt_ = 0;
};

}  // namespace varnop::cli
