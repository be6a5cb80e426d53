// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Keeps a window where it was put as long as it fits there, and otherwise
// moves it just enough to lie wholly inside the free area of its screen (the
// screen less its panels), each time it is shown.
class ScreenPlacement : public QObject {
public:
  explicit ScreenPlacement(QWidget& window);

  // Where the outer corner of a window whose frame would be `frame` goes:
  // unchanged where it fits, else moved the least distance into `available`.
  // A window larger than the area keeps its top left corner inside, so that
  // its caption bar can be reached.
  static QPoint Inside(const QRect& frame, const QRect& available);

  // Moves the window into the free area of its screen, if it must.
  static void KeepOnScreen(QWidget& window);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool awaitingFrame_ = false;
};
