// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QPushButton>

// A push button that Enter presses while it has the focus, as the space bar
// does, without being any window's default button: outside a dialog Qt's own
// button ignores Enter.
class PushButton : public QPushButton {
public:
  explicit PushButton(const QString& caption, QWidget* parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* event) override;
};
