// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/FramePacer.h"

#include <QWidget>

#include "widgets/AutoSizeLabel.h"

FramePacer::FramePacer(QWidget& page, Clock clock) : page_(page), clock_(std::move(clock)) {}

void FramePacer::Restart() {
  framed_ = false;
  Release();
}

void FramePacer::BeforePass() {
  uint32_t now = clock_();
  if (framed_ && now - lastFrame_ < kFrameMs) return;
  Release();
  lastFrame_ = now;
  framed_ = true;
}

void FramePacer::AfterPass() {
  // Held, a widget ignores its updates, and Qt's bar skips the repaint it
  // would otherwise make at once for every new position.
  page_.setUpdatesEnabled(false);
}

void FramePacer::Release() {
  if (page_.updatesEnabled()) return;
  for (AutoSizeLabel* label : page_.findChildren<AutoSizeLabel*>()) label->FitText();
  // Enabled again, the page schedules one repaint of all of itself.
  page_.setUpdatesEnabled(true);
}
