// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QLabel>

// A one-line label whose size follows its text: left edge and top stay, width
// and height become those of the text. The text is shown exactly as given:
// no mnemonic marker, no rich text, no wrapping.
class AutoSizeLabel : public QLabel {
public:
  explicit AutoSizeLabel(QWidget* parent = nullptr);

  // Sizes the label at once, or, while its updates are held, at FitText.
  void SetCaption(const QString& caption);
  // Gives the label the size of its text, if a caption is still waiting for it.
  void FitText();

private:
  bool fitted_ = true;
};
