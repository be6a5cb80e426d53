// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/CompactStyle.h"

#include <QFontInfo>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// The font the compact metrics were chosen for.
constexpr int kCompactFontPixels = 11;

// How much larger than the compact font the widget's font is; never below 1.
double FontScale(const QWidget* widget) {
  if (widget == nullptr) return 1;
  return std::max(1.0, static_cast<double>(QFontInfo(widget->font()).pixelSize()) / kCompactFontPixels);
}

}  // namespace

CompactStyle::CompactStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int CompactStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  int value = metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing
                  ? 4
                  : QProxyStyle::pixelMetric(metric, option, widget);
  switch (metric) {
    // The box of a check box and its gap grow with a larger font, as its text does.
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return static_cast<int>(std::lround(value * FontScale(widget)));
    default: return value;
  }
}
