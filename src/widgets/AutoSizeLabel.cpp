// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "AutoSizeLabel.h"

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) {
  // A file name such as "<b>x" must not turn into markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Drawn over whatever lies behind it: a filled box would stand out on the
  // tab pages, which are lighter than the window.
  setAutoFillBackground(false);
}

void AutoSizeLabel::SetCaption(const QString& caption) {
  if (caption == text()) return;
  setText(caption);
  resize(sizeHint());
}
