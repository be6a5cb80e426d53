// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The terminal's ProgressSink: one line redrawn in place, at most every
// kRedrawInterval, whether steps or bytes move it; once a run finishes, one
// summary line in its place. Where it is not asked to draw it stays silent,
// but for the notices of the run.
#include <cstddef>
#include <functional>
#include <string>

#include "chunks/rules/ProgressSink.h"
#include "cli/StatusLine.h"
#include "cli/TransferFigures.h"
#include "progress/TimeEstimate.h"

namespace varnop::cli {

// The terminal's width in columns; 0 when it is not known.
using ColumnsSource = std::function<size_t()>;

class TerminalSink : public ProgressSink {
public:
  // The line is redrawn at most this often; the first state of a run and its
  // end are drawn at once.
  static constexpr Tick kRedrawInterval = 200;

  // Draws on fd when `draw` is true. stopRequested is asked at each chunk
  // and between the portions of one. The line fits the width that columns
  // gives (by default the terminal's on fd), short of its last column.
  TerminalSink(int fd, bool draw, std::function<bool()> stopRequested, TickSource tick = SystemTick,
               ColumnsSource columns = nullptr);

  // What the next run's summary names, and whether it slices or joins; a
  // repair joins nothing, and its summary says only what it repaired.
  void NameRun(const std::string& name, bool slice, bool repair = false);

  void StartProgress(const std::string& title) override;
  void Step(const ProgressStep& step) override;
  void PumpEvents() override {}  // signals arrive by themselves
  bool Cancelled() const override;
  void BytesCopied(int64_t done, int64_t total) override;
  // "varnop-cli: TEXT." on a line of its own, drawn or not.
  void Notice(const NoticeText& notice) override;

  // Shows the latest state if it is not on screen yet and ends the line, so
  // that what follows starts on a line of its own.
  void EndLine();

private:
  void DrawIfDue(Tick now);
  void Draw(Tick now);
  void DrawSummary(Tick now);
  StatusFields StatusFieldsAt(Tick now) const;
  size_t Width() const;
  void Show(std::string line, bool ended);
  void Put(const std::string& text);

  int fd_;
  bool draw_;
  std::function<bool()> stopRequested_;
  TickSource tick_;
  ColumnsSource columns_;
  TransferMeter meter_;
  std::string name_;
  bool slice_ = true;
  bool repair_ = false;
  ProgressStep step_;   // the core's latest step
  int64_t chunks_ = 0;  // chunk steps seen
  Tick startedAt_ = 0;
  Tick drawnAt_ = 0;
  bool drawnOnce_ = false;  // the run's first state is on screen
  bool pending_ = false;    // a state not drawn yet
  mutable bool stopped_ = false;
  bool lineOpen_ = false;
  size_t drawnWidth_ = 0;
};

}  // namespace varnop::cli
