// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The "Progress" page as StartProgress and SetProgress leave it, with the
// tick counter set by the test.
#include <QFontMetrics>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"
#include "WindowSupport.h"

namespace {

struct TimeCase {
  uint32_t elapsedMs;
  int32_t percent;
  const char* timeLine;
};

std::ostream& operator<<(std::ostream& out, const TimeCase& c) {
  return out << c.elapsedMs << "ms at " << c.percent << "%";
}

class TimeLineTest : public WindowTest, public ::testing::WithParamInterface<TimeCase> {};

// Started just before the counter wraps, so that every case also crosses 2^32.
constexpr varnop::Tick kStartNearWrap = 0xFFFFFF00u;

TEST_P(TimeLineTest, WindowShowsTheEstimate) {
  const TimeCase& c = GetParam();
  Create();
  now_ = kStartNearWrap;
  form_->StartProgress("Slicing file \"movie.avi\"");
  now_ = kStartNearWrap + c.elapsedMs;
  form_->SetProgress("Writing chunk 3 of 7", c.percent);
  EXPECT_EQ(form_->StatusLabel4->text(), QString::fromLatin1(c.timeLine));
  EXPECT_EQ(form_->StatusLabel3->text(), QStringLiteral("%1% complete").arg(c.percent));
  EXPECT_EQ(form_->Percent, c.percent);
  EXPECT_EQ(form_->StartTick, kStartNearWrap);
  EXPECT_EQ(form_->Button3->text(), c.percent == 100 ? "OK" : "Cancel");
}

INSTANTIATE_TEST_SUITE_P(
    Window, TimeLineTest,
    ::testing::Values(TimeCase{12345, 0, "Calculating time remaining"},
                      TimeCase{12345, 100, "Finished"},
                      TimeCase{0, 1, "Less then a second remaining"},
                      TimeCase{0, 99, "Less then a second remaining"},
                      TimeCase{5, 1, "Less then a second remaining"},
                      TimeCase{6, 1, "1 seconds remaining"},
                      TimeCase{499, 50, "Less then a second remaining"},
                      TimeCase{500, 50, "Less then a second remaining"},
                      TimeCase{501, 50, "1 seconds remaining"},
                      TimeCase{1500, 50, "1 seconds remaining"},
                      TimeCase{2500, 50, "2 seconds remaining"},
                      TimeCase{3500, 50, "3 seconds remaining"},
                      TimeCase{1000, 10, "9 seconds remaining"},
                      TimeCase{100000, 99, "1 seconds remaining"},
                      TimeCase{60000, 50, "60 seconds remaining"},
                      TimeCase{60500, 50, "60 seconds remaining"},
                      TimeCase{61000, 50, "1 minutes remaining"},
                      TimeCase{89000, 50, "1 minutes remaining"},
                      TimeCase{90000, 50, "2 minutes remaining"},
                      TimeCase{149000, 50, "2 minutes remaining"},
                      TimeCase{150000, 50, "3 minutes remaining"},
                      TimeCase{210000, 50, "4 minutes remaining"},
                      TimeCase{270000, 50, "4 minutes remaining"},
                      TimeCase{330000, 50, "6 minutes remaining"},
                      TimeCase{510000, 50, "8 minutes remaining"},
                      TimeCase{2000, 1, "3 minutes remaining"},
                      TimeCase{600000, 25, "30 minutes remaining"},
                      TimeCase{10000, 150, "-3 seconds remaining"}));

TEST_F(WindowTest, StartProgressShowsTheEmptyFirstStateOnTheProgressPage) {
  Create();
  ShowAndActivate();
  form_->SliceFile->setFocus();
  now_ = 777;
  form_->StartProgress("Slicing file \"movie.avi\"");
  EXPECT_EQ(form_->MainPages->currentWidget(), form_->ProgressPage());
  EXPECT_FALSE(form_->OptionsPage()->isVisible());
  EXPECT_EQ(form_->StatusLabel1->text(), "Slicing file \"movie.avi\"");
  EXPECT_EQ(form_->StatusLabel2->text(), "");
  EXPECT_EQ(form_->StatusLabel3->text(), "0% complete");
  EXPECT_EQ(form_->StatusLabel4->text(), "Calculating time remaining");
  EXPECT_EQ(form_->ProgressBar->value(), 0);
  EXPECT_EQ(form_->StartTick, 777u);
  EXPECT_EQ(QApplication::focusWidget(), form_->Button3);
  // Neither the button's caption nor the cancel flag is reset by a start.
  form_->SetProgress("Finished", 100);
  form_->FCancelled = true;
  form_->StartProgress("again");
  EXPECT_EQ(form_->Button3->text(), "OK");
  EXPECT_TRUE(form_->FCancelled);
}

TEST_F(WindowTest, BarFollowsPercentAndOkStaysOnceGiven) {
  Create();
  form_->StartProgress("t");
  struct Step { int32_t percent; int bar; const char* button; };
  // Above its range Qt's bar keeps its last position.
  for (Step step : {Step{0, 0, "Cancel"}, Step{45, 45, "Cancel"}, Step{99, 99, "Cancel"},
                    Step{100, 100, "OK"}, Step{60, 60, "OK"}, Step{100, 100, "OK"}, Step{150, 100, "OK"}}) {
    form_->SetProgress("step", step.percent);
    EXPECT_EQ(form_->ProgressBar->value(), step.bar) << step.percent;
    EXPECT_EQ(form_->Button3->text(), step.button) << step.percent;
    EXPECT_EQ(form_->StatusLabel3->text(), QStringLiteral("%1% complete").arg(step.percent));
  }
  // A later step below 100 keeps "OK" but shows its own time line.
  now_ = 1000;
  form_->SetProgress("Writing chunk 1 of 10", 10);
  EXPECT_EQ(form_->Button3->text(), "OK");
  EXPECT_EQ(form_->StatusLabel4->text(), "9 seconds remaining");
}

TEST_F(WindowTest, LabelsTakeTheSizeOfTheirTextAndShowItAsItStands) {
  Create();
  QFontMetrics metrics(form_->font());
  form_->StartProgress("Slicing file \"A&B\"");
  AutoSizeLabel* title = form_->StatusLabel1;
  EXPECT_EQ(title->text(), "Slicing file \"A&B\"");
  EXPECT_EQ(title->pos(), QPoint(1, 8));
  EXPECT_EQ(title->size(), title->sizeHint());
  // The ampersand is drawn: the label is as wide as the text with it.
  EXPECT_GE(title->width(), metrics.horizontalAdvance(QStringLiteral("Slicing file \"A&B\"")));
  EXPECT_GT(metrics.horizontalAdvance(QStringLiteral("Slicing file \"A&B\"")),
            metrics.horizontalAdvance(QStringLiteral("Slicing file \"AB\"")));
  EXPECT_EQ(title->textFormat(), Qt::PlainText);

  int narrow = form_->StatusLabel2->width();
  form_->SetProgress("Writing chunk 1000 of 2000", 50);
  EXPECT_GT(form_->StatusLabel2->width(), narrow);
  EXPECT_EQ(form_->StatusLabel2->pos(), QPoint(1, 32));
  EXPECT_EQ(form_->StatusLabel3->pos(), QPoint(1, 96));
  EXPECT_EQ(form_->StatusLabel4->pos(), QPoint(1, 120));

  // A title wider than the page keeps one line and is cut off by the page.
  std::string longName(300, 'x');
  form_->StartProgress("Slicing file \"" + longName + "\"");
  EXPECT_GT(title->width(), form_->ProgressPage()->width());
  EXPECT_EQ(title->height(), title->sizeHint().height());
  EXPECT_LE(title->height(), metrics.height() + 1);
  EXPECT_EQ(title->parentWidget(), form_->ProgressPage());
}

TEST_F(WindowTest, MarkupInAFileNameIsShownAsText) {
  Create();
  form_->StartProgress("Slicing file \"<b>bold</b>\"");
  EXPECT_EQ(form_->StatusLabel1->textFormat(), Qt::PlainText);
  QFontMetrics metrics(form_->font());
  EXPECT_GE(form_->StatusLabel1->width(), metrics.horizontalAdvance(QStringLiteral("Slicing file \"<b>bold</b>\"")));
}

}  // namespace
