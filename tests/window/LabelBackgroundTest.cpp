// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// Labels draw no box of their own: each text sits straight on the page or
// tab behind it, in the default look, in a dark palette, and at any scale.
#include <QStackedWidget>
#include <QTabWidget>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"

namespace {

enum class Look { Default, Dark };

struct LabelCase {
  const char* name;
  Look look;
};

std::ostream& operator<<(std::ostream& out, const LabelCase& c) { return out << c.name; }

// A dark palette as a desktop's dark theme gives one.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
  dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  return dark;
}

class LabelBackgroundTest : public WindowTest, public ::testing::WithParamInterface<LabelCase> {
protected:
  void SetUp() override {
    saved_ = QApplication::palette();
    if (GetParam().look == Look::Dark) QApplication::setPalette(DarkPalette());
  }
  void TearDown() override {
    WindowTest::TearDown();
    QApplication::setPalette(saved_);
  }

  // The label's top row, free of glyphs, against the row just above it.
  void ExpectNoBox(AutoSizeLabel* label) {
    QImage shot = form_->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    const QRect inWindow(label->mapTo(form_.get(), QPoint(0, 0)), label->size());
    const int top = qRound(inWindow.top() * scale);
    int differing = 0;
    for (int x = qRound(inWindow.left() * scale); x < qRound((inWindow.right() + 1) * scale); ++x)
      differing += shot.pixel(x, top) != shot.pixel(x, top - 1);
    EXPECT_EQ(differing, 0) << label->objectName().toStdString() << " draws a box of "
                            << QColor(shot.pixel(qRound(inWindow.left() * scale), top)).name().toStdString() << " on "
                            << QColor(shot.pixel(qRound(inWindow.left() * scale), top - 1)).name().toStdString();
  }

  QPalette saved_;
};

TEST_P(LabelBackgroundTest, EveryLabelIsSeeThrough) {
  Create();
  ShowAndActivate();
  ExpectNoBox(form_->Label3);
  ExpectNoBox(form_->Label2);
  form_->PageControl1->setCurrentIndex(1);
  ExpectNoBox(form_->Label4);
  form_->StartProgress("Slicing file \"holiday movie.avi\"");
  form_->SetProgress("Writing chunk 2 of 20", 10);
  for (AutoSizeLabel* line : {form_->StatusLabel1, form_->StatusLabel2, form_->StatusLabel3, form_->StatusLabel4})
    ExpectNoBox(line);
}

INSTANTIATE_TEST_SUITE_P(Window, LabelBackgroundTest,
                         ::testing::Values(LabelCase{"DefaultLook", Look::Default},
                                           LabelCase{"DarkPalette", Look::Dark}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
