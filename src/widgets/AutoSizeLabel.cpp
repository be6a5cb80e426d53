// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/AutoSizeLabel.h"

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
  fitted_ = false;
  // Measuring a text costs far more than keeping it: while the label is not
  // being drawn, it is measured only when asked to, before it is drawn again.
  if (updatesEnabled()) FitText();
}

void AutoSizeLabel::FitText() {
  if (fitted_) return;
  // Fixed, the label does not ask its page to lay it out again for each new
  // text: it is resized here only.
  setFixedSize(sizeHint());
  fitted_ = true;
}
