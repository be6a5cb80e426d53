// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Paints a page at most once a frame while it is told of changes faster than
// a screen can show them. Between frames the page's widgets take every change
// but are neither drawn nor measured; the next frame draws the latest state.
#include <cstdint>
#include <functional>

class QWidget;

class FramePacer {
public:
  // Milliseconds, taken modulo 2^32.
  using Clock = std::function<uint32_t()>;
  // About 60 frames a second.
  static constexpr uint32_t kFrameMs = 16;

  FramePacer(QWidget& page, Clock clock);

  // The next pass paints, whatever the time: the first state of a run.
  void Restart();
  // Before a pass of event processing: lets the pass paint the page when a frame is due.
  void BeforePass();
  // After the pass: the page waits for the next frame.
  void AfterPass();
  // Lets the next pass paint the page now, whatever the time.
  void Release();

private:
  QWidget& page_;
  Clock clock_;
  uint32_t lastFrame_ = 0;
  bool framed_ = false;  // a frame has been painted since Restart
};
