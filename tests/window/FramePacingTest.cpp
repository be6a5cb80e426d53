// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// The "Progress" page painted at most once a frame: every state reaches the
// widgets at once, the screen follows at most every 16 ms of the tick counter
// the test sets, and the first state, the last one and the one behind an
// error box are painted at once. What was painted is read from the paint
// events the widgets receive.
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>

#include "WindowSupport.h"
#include "progress/TimeEstimate.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"

namespace {

// 100 bytes in megabytes: small chunks, many of them.
const QString kHundredBytes = QStringLiteral("0.0000953674316");

// What a widget showed each time it was painted.
struct Painted {
  QString shown;
  QSize size;
  QSize sizeHint;
};

// Records the paint events of the widgets it watches, in order.
class PaintLog : public QObject {
public:
  explicit PaintLog(const std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) widget->installEventFilter(this);
  }

  std::function<void(QWidget&)> OnPaint;
  // Set while a test renders the widgets itself: those paints reach no screen.
  bool Paused = false;

  std::vector<Painted> Of(QWidget* widget) const {
    auto found = painted_.find(widget);
    return found == painted_.end() ? std::vector<Painted>{} : found->second;
  }

  // The values painted, a repeated paint of the same value counted once.
  std::vector<QString> StatesOf(QWidget* widget) const {
    std::vector<QString> states;
    for (const Painted& paint : Of(widget))
      if (states.empty() || states.back() != paint.shown) states.push_back(paint.shown);
    return states;
  }

  void Clear() { painted_.clear(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Paint || widget == nullptr || Paused) return false;
    painted_[widget].push_back({Shown(*widget), widget->size(), widget->sizeHint()});
    if (OnPaint) OnPaint(*widget);
    return false;
  }

private:
  static QString Shown(QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) return label->text();
    if (auto* bar = qobject_cast<QProgressBar*>(&widget)) return QString::number(bar->value());
    if (auto* button = qobject_cast<QAbstractButton*>(&widget)) return button->text();
    return {};
  }

  std::map<QWidget*, std::vector<Painted>> painted_;
};

class FramePacingTest : public WindowTest {
protected:
  void CreateShown() {
    Create();
    ShowAndActivate();
    paints_ =
        std::make_unique<PaintLog>(std::vector<QWidget*>{form_->StatusLabel1, form_->StatusLabel2, form_->StatusLabel3,
                                                         form_->StatusLabel4, form_->ProgressBar, form_->Button3});
  }

  // One chunk as the operations report it: its state, then one pass.
  void Chunk(const std::string& text, int32_t percent) {
    form_->SetProgress(text, percent);
    form_->PumpEvents();
  }

  // Every widget shows the state of the last SetProgress, painted or not.
  void ExpectWidgetsShow(const char* text, int32_t percent) {
    EXPECT_EQ(form_->StatusLabel2->text(), QString::fromLatin1(text));
    EXPECT_EQ(form_->StatusLabel3->text(), QStringLiteral("%1% complete").arg(percent));
    EXPECT_EQ(form_->ProgressBar->value(), percent);
    EXPECT_EQ(form_->StatusLabel4->text(), QString::fromStdString(varnop::TimeLine(form_->StartTick, now_, percent)));
    EXPECT_EQ(form_->Percent, percent);
  }

  // What the window system was given to show, and what the widgets hold now;
  // the second only while the page is not held, as Qt renders no held widget.
  QImage ScreenImage() const {
    return form_->screen()->grabWindow(form_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage WidgetsImage() const {
    paints_->Paused = true;
    QImage image = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    paints_->Paused = false;
    return image;
  }

  static void SaveScreenshot(const QImage& image, const char* name) {
    QString folder = QString::fromUtf8(VARNOP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + u'/' + QString::fromLatin1(name))) << name;
  }

  std::unique_ptr<PaintLog> paints_;
};

struct FrameCase {
  const char* name;
  varnop::Tick firstFrameAt;
  uint32_t msLater;  // when the next chunk reports
  bool paintedAtOnce;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }

class FrameTimeTest : public FramePacingTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTimeTest, AStateIsPaintedOnceAFrameHasPassedAndOnlyThen) {
  const FrameCase& c = GetParam();
  CreateShown();
  now_ = c.firstFrameAt;
  form_->StartProgress("Slicing file \"movie.avi\"");
  Chunk("Writing chunk 0 of 200", 0);
  ASSERT_EQ(paints_->StatesOf(form_->StatusLabel2), std::vector<QString>{"Writing chunk 0 of 200"})
      << "the first state is painted at once";
  paints_->Clear();

  now_ = c.firstFrameAt + c.msLater;
  form_->SetProgress("Writing chunk 150 of 200", 75);
  ExpectWidgetsShow("Writing chunk 150 of 200", 75);
  form_->PumpEvents();
  EXPECT_EQ(paints_->Of(form_->StatusLabel2).size(), c.paintedAtOnce ? 1u : 0u);
  EXPECT_EQ(paints_->Of(form_->ProgressBar).size(), c.paintedAtOnce ? 1u : 0u);

  // A held state is painted at the first pass once its frame has passed.
  now_ = c.firstFrameAt + std::max<uint32_t>(c.msLater, 16);
  form_->PumpEvents();
  ASSERT_EQ(paints_->Of(form_->StatusLabel2).size(), 1u) << "one paint, whichever pass made it";
  Painted label = paints_->Of(form_->StatusLabel2).front();
  EXPECT_EQ(label.shown, "Writing chunk 150 of 200");
  EXPECT_EQ(label.size, label.sizeHint) << "painted at the size of its new text";
  EXPECT_EQ(paints_->StatesOf(form_->StatusLabel3), std::vector<QString>{"75% complete"});
  EXPECT_EQ(paints_->StatesOf(form_->ProgressBar), std::vector<QString>{"75"});
}

INSTANTIATE_TEST_SUITE_P(Window, FrameTimeTest,
                         ::testing::Values(FrameCase{"SameMillisecond", 1000, 0, false},
                                           FrameCase{"OneMillisecondLater", 1000, 1, false},
                                           FrameCase{"FifteenMillisecondsLater", 1000, 15, false},
                                           FrameCase{"SixteenMillisecondsLater", 1000, 16, true},
                                           FrameCase{"ASecondLater", 1000, 1000, true},
                                           FrameCase{"FifteenMillisecondsAcrossTheCounterWrap", 0xFFFFFFF8u, 15, false},
                                           FrameCase{"SixteenMillisecondsAcrossTheCounterWrap", 0xFFFFFFF8u, 16, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FramePacingTest, EveryStateReachesTheWidgetsAndTheScreenFollowsAtMostOnceAFrame) {
  CreateShown();
  now_ = 5000;
  form_->StartProgress("Slicing file \"movie.avi\"");
  varnop::Tick lastPainted = 0;
  int paintedPasses = 0;
  // A chunk every 3 ms: about one state in six can be painted.
  for (int32_t percent = 0; percent <= 100; ++percent, now_ += 3) {
    std::string text = "Writing chunk " + std::to_string(percent) + " of 100";
    form_->SetProgress(text, percent);
    ExpectWidgetsShow(text.c_str(), percent);
    EXPECT_EQ(form_->Button3->text(), percent == 100 ? "OK" : "Cancel");
    paints_->Clear();
    form_->PumpEvents();
    bool due = paintedPasses == 0 || now_ - lastPainted >= 16;
    ASSERT_EQ(paints_->Of(form_->StatusLabel2).size(), due ? 1u : 0u) << "pass at " << percent << "%";
    if (!due) continue;
    EXPECT_EQ(paints_->Of(form_->StatusLabel2).front().shown, QString::fromStdString(text));
    EXPECT_EQ(paints_->Of(form_->StatusLabel3).size(), 1u);
    lastPainted = now_;
    ++paintedPasses;
  }
  // 300 ms of chunks: the first frame and one every 18 ms (six passes) after it.
  EXPECT_EQ(paintedPasses, 17);
}

enum class Operation { Slice, Unslice };

struct RunCase {
  const char* name;
  Operation operation;
  const char* firstStep;
  const char* firstTimeLine;
};

std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class FinishedTest : public FramePacingTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(FinishedTest, OnlyTheFirstStateAndFinishedArePaintedWhenARunTakesLessThanAFrame) {
  const RunCase& c = GetParam();
  WriteFile("source.bin", 2000);
  for (int i = 0; i < 20; ++i) WriteFile(QStringLiteral("joined.bin.%1").arg(i, 3, 10, QChar(u'0')).toStdString(), 100);
  CreateShown();
  form_->Edit2->setText(kHundredBytes);
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  if (c.operation == Operation::Unslice) form_->PageControl1->setCurrentIndex(1);
  // The run's twenty chunks all report within the same millisecond.
  now_ = 42;
  QImage screenAtFinished, widgetsAtFinished;
  bool pressed = false;
  paints_->OnPaint = [&](QWidget& widget) {
    if (&widget != form_->StatusLabel2 || form_->StatusLabel2->text() != "Finished" || pressed) return;
    pressed = true;
    // Once the pass has painted all of the window: what the screen shows, then "OK" as a user would.
    Later([&] {
      screenAtFinished = ScreenImage();
      widgetsAtFinished = WidgetsImage();
      ClickThroughWindow(form_->Button3);
    });
  };
  int code =
      RunLoop([&] { ClickThroughWindow(c.operation == Operation::Slice ? form_->Button4 : form_->Button5); }, 5000);
  EXPECT_EQ(code, 0) << "\"OK\" is pressed once \"Finished\" has been painted";
  EXPECT_EQ(paints_->StatesOf(form_->StatusLabel2), (std::vector<QString>{c.firstStep, "Finished"}));
  EXPECT_EQ(paints_->StatesOf(form_->StatusLabel4), (std::vector<QString>{c.firstTimeLine, "Finished"}));
  EXPECT_EQ(paints_->StatesOf(form_->ProgressBar).back(), "100");
  EXPECT_EQ(paints_->StatesOf(form_->Button3).back(), "OK");
  Painted last = paints_->Of(form_->StatusLabel2).back();
  EXPECT_EQ(last.size, last.sizeHint);
  EXPECT_FALSE(screenAtFinished.isNull());
  EXPECT_EQ(screenAtFinished, widgetsAtFinished) << "the screen shows the finished page";
  if (c.operation == Operation::Slice) SaveScreenshot(screenAtFinished, "screen-finished.png");
}

INSTANTIATE_TEST_SUITE_P(
    Window, FinishedTest,
    ::testing::Values(RunCase{"Slice", Operation::Slice, "Writing chunk 0 of 20", "Calculating time remaining"},
                      RunCase{"Unslice", Operation::Unslice, "Reading chunk 1 of 20", "Less then a second remaining"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FramePacingTest, TheStateAnErrorLeftIsPaintedBehindItsBox) {
  WriteFile("source.bin", 2000);
  // The sixth chunk cannot be written: a folder holds its name, found before the first byte is.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("source.bin.005"))));
  CreateShown();
  form_->Edit2->setText(kHundredBytes);
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  now_ = 42;
  BoxCloser closer;
  std::vector<QString> paintedWhileBoxShows;
  closer.OnBox = [&](QMessageBox&) { paintedWhileBoxShows = paints_->StatesOf(form_->StatusLabel2); };
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text.toStdString(), "Cannot create file " + Path("source.bin.005") + ".");
  EXPECT_EQ(paintedWhileBoxShows, (std::vector<QString>{"Reading source file"}));
  EXPECT_EQ(form_->Button3->text(), "Cancel");
}

TEST_F(FramePacingTest, TheScreenKeepsTheLastFrameUntilTheNextOne) {
  CreateShown();
  now_ = 100;
  form_->StartProgress("Slicing file \"holiday movie.avi\"");
  Chunk("Writing chunk 0 of 20", 0);
  QImage firstFrame = ScreenImage();
  now_ = 105;
  Chunk("Writing chunk 7 of 20", 35);
  EXPECT_EQ(ScreenImage(), firstFrame) << "held within its frame";
  now_ = 116;
  Chunk("Writing chunk 8 of 20", 40);
  QImage running = ScreenImage();
  EXPECT_NE(running, firstFrame);
  EXPECT_EQ(paints_->StatesOf(form_->StatusLabel2),
            (std::vector<QString>{"Writing chunk 0 of 20", "Writing chunk 8 of 20"}));
  SaveScreenshot(running, "screen-running.png");
}

}  // namespace
