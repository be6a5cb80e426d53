#pragma once
#include <QProxyStyle>

// Qt's Fusion look with the tighter gap between a check box and its text of
// the desktops the layout was drawn for, so that its texts fit their boxes.
class CompactStyle : public QProxyStyle {
public:
  CompactStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};
