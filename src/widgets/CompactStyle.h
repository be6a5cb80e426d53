// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QProxyStyle>

// Qt's Fusion look with the tighter gap between a check box and its text of
// the desktops the layout was drawn for, so that its texts fit their boxes.
// In a font larger than the compact one, the check box grows with its text.
class CompactStyle : public QProxyStyle {
public:
  CompactStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};
