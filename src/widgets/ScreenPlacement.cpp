// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The least move along one axis that puts [start, start + length) inside
// [low, high); the low edge wins when the length is too long for the space.
int AxisInside(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

}  // namespace

ScreenPlacement::ScreenPlacement(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

QPoint ScreenPlacement::Inside(const QRect& frame, const QRect& available) {
  return {AxisInside(frame.x(), frame.width(), available.x(), available.x() + available.width()),
          AxisInside(frame.y(), frame.height(), available.y(), available.y() + available.height())};
}

void ScreenPlacement::KeepOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  // The screen the window was put on; where that place is on none, the one
  // the window system gave it.
  QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) return;
  const QPoint corner = Inside(frame, screen->availableGeometry());
  if (corner != frame.topLeft()) window.move(corner);
}

bool ScreenPlacement::eventFilter(QObject* watched, QEvent* event) {
  auto& window = *static_cast<QWidget*>(watched);
  if (event->type() == QEvent::Show && !event->spontaneous()) {
    KeepOnScreen(window);
    // The window manager adds its frame only once the window is mapped: the
    // first move it reports tells the frame's real size, placed once more.
    awaitingFrame_ = true;
  } else if (event->type() == QEvent::Move && event->spontaneous() && awaitingFrame_) {
    awaitingFrame_ = false;
    KeepOnScreen(window);
  }
  return QObject::eventFilter(watched, event);
}
