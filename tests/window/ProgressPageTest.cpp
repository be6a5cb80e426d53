// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The "Progress" page as StartProgress and SetProgress leave it, with the
// tick counter set by the test.
#include <QFontMetrics>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"

namespace {

// The page shows what the progress state computes; the estimate's own table
// is the state's test. A few rows, one per kind of line.
struct PageCase {
  const char* name;
  uint32_t elapsedMs;
  int32_t percent;
  const char* timeLine;
};

std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.name; }

class PageWiringTest : public WindowTest, public ::testing::WithParamInterface<PageCase> {};

// Started just before the counter wraps, so that every case also crosses 2^32.
constexpr varnop::Tick kStartNearWrap = 0xFFFFFF00u;

TEST_P(PageWiringTest, EveryLineTheBarAndTheButtonFollowTheState) {
  const PageCase& c = GetParam();
  Create();
  now_ = kStartNearWrap;
  form_->StartProgress("Slicing file \"movie.avi\"");
  now_ = kStartNearWrap + c.elapsedMs;
  form_->SetProgress("Writing chunk 3 of 7", c.percent);
  EXPECT_EQ(form_->StatusLabel1->text(), "Slicing file \"movie.avi\"");
  EXPECT_EQ(form_->StatusLabel2->text(), "Writing chunk 3 of 7");
  EXPECT_EQ(form_->StatusLabel3->text(), QStringLiteral("%1% complete").arg(c.percent));
  EXPECT_EQ(form_->StatusLabel4->text(), QString::fromLatin1(c.timeLine));
  // Above its range Qt's bar keeps its last position, here StartProgress's 0.
  EXPECT_EQ(form_->ProgressBar->value(), c.percent > 100 ? 0 : c.percent);
  EXPECT_EQ(form_->Percent, c.percent);
  EXPECT_EQ(form_->StartTick, kStartNearWrap);
  EXPECT_EQ(form_->Button3->text(), c.percent == 100 ? "OK" : "Cancel");
}

INSTANTIATE_TEST_SUITE_P(Window, PageWiringTest,
                         ::testing::Values(PageCase{"Calculating", 12345, 0, "Calculating time remaining"},
                                           PageCase{"Finished", 12345, 100, "Finished"},
                                           PageCase{"LessThanASecond", 0, 50, "Less then a second remaining"},
                                           PageCase{"Seconds", 1000, 10, "9 seconds remaining"},
                                           PageCase{"Minutes", 600000, 25, "30 minutes remaining"},
                                           PageCase{"GrowingSource", 10000, 150, "-3 seconds remaining"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Inside one long chunk the bar and the lines move with the bytes, and the
// window takes its events a few times a second, not at every report.
TEST_F(WindowTest, BytesInsideAChunkMoveThePageAndPumpAFewTimesASecond) {
  Create();
  now_ = 1000;
  form_->StartProgress("Slicing file \"disk.img\"");
  form_->BytesCopied(0, 4000);
  form_->SetProgress("Writing chunk 0 of 1", 0);
  int pumpsBefore = host_->Pumps;
  now_ += TForm1::kPumpInsideChunkMs - 1;
  form_->BytesCopied(1000, 4000);
  EXPECT_EQ(host_->Pumps, pumpsBefore) << "too soon for another pass";
  EXPECT_EQ(form_->ProgressBar->value(), 0) << "nothing drawn between passes";
  now_ = 1000 + 2000;
  form_->BytesCopied(2000, 4000);
  EXPECT_EQ(host_->Pumps, pumpsBefore + 1);
  EXPECT_EQ(form_->ProgressBar->value(), 50);
  EXPECT_EQ(form_->StatusLabel3->text(), "50% complete");
  EXPECT_EQ(form_->StatusLabel4->text(), "2 seconds remaining");
  EXPECT_EQ(form_->StatusLabel2->text(), "Writing chunk 0 of 1");
  now_ += 3000;
  form_->BytesCopied(4000, 4000);
  EXPECT_EQ(form_->ProgressBar->value(), 99) << "only the final step shows 100";
  EXPECT_EQ(form_->Button3->text(), "Cancel");
  form_->SetProgress("Finished", 100);
  EXPECT_EQ(form_->Button3->text(), "OK");
}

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
  struct Step {
    int32_t percent;
    int bar;
    const char* button;
  };
  // Above its range Qt's bar keeps its last position.
  for (Step step : {Step{0, 0, "Cancel"}, Step{45, 45, "Cancel"}, Step{99, 99, "Cancel"}, Step{100, 100, "OK"},
                    Step{60, 60, "OK"}, Step{100, 100, "OK"}, Step{150, 100, "OK"}}) {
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
