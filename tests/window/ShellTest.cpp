// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The application shell: the error box, the number format, the quit request
// and the end of the event loop, with exit code 0 on every way out.
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"

namespace {

// Drives the window and its application object through the shell's behaviour, partly by tables of
// cases and partly by single tests. Tests on WindowTest call Create before they touch form_ or
// app_; RunLoop then runs an action inside the event loop and returns the exit code. What happens
// while a box is open or a run is going is caught by hooks, OnBox and BeforePump, set before the
// loop starts. The unnamed namespace keeps this BoxCase apart from the struct of the same name in
// the run's error box test.
struct BoxCase {
  const char* name;
  const char* message;
  const char* shown;
};

// GoogleTest prints the parameter of a failed case through this operator; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const BoxCase& c) { return out << c.name; }

class ErrorBoxTest : public WindowTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ErrorBoxTest, ShowsMessageAndPeriodModallyWithOneOkButton) {
  const BoxCase& c = GetParam();
  Create();
  BoxCloser closer;
  QWidget* focusBefore = nullptr;
  QWidget* focusDuring = nullptr;
  bool boxWasModal = false;
  // Runs while the box is open, inside ShowException, so it only records what it finds; the checks
  // follow once the loop has ended.
  closer.OnBox = [&](QMessageBox& box) {
    boxWasModal = QApplication::activeModalWidget() == &box;
    // The window is blocked: a key that would move its focus goes nowhere.
    focusBefore = form_->focusWidget();
    KeyThroughWindow(form_.get(), Qt::Key_Tab);
    focusDuring = form_->focusWidget();
  };
  bool activeAgain = false;
  int code = RunLoop([&] {
    // The window must be active before the box opens, or being active afterwards would not show
    // that the box gave the activation back.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    app_->ShowException(c.message);
    activeAgain = QTest::qWaitForWindowActive(form_.get());
    CloseFromFrame(form_.get());
  });
  EXPECT_EQ(code, 0);
  // An ASSERT, as the next line indexes the first element and an empty list must end the test
  // here.
  ASSERT_EQ(closer.Seen.size(), 1u);
  const BoxSeen& seen = closer.Seen[0];
  EXPECT_EQ(seen.text, QString::fromUtf8(c.shown));
  EXPECT_EQ(seen.title, "Varnop");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The set of standard buttons would not show a custom button added beside OK; the count does.
  EXPECT_EQ(seen.buttonCount, 1);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_TRUE(boxWasModal);
  EXPECT_EQ(focusDuring, focusBefore);
  EXPECT_TRUE(activeAgain) << "the window is active again after OK";
}

// One period is added whatever the message ends with: an empty path gives "file ." and a name
// ending in a period gives two. The markup row would turn bold if Qt were left to guess the
// format. In the last row the escape \xBC ends only because "r" is no hex digit; a letter from a
// to f there would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Shell, ErrorBoxTest,
    ::testing::Values(BoxCase{"EmptyPath", "Cannot open file ", "Cannot open file ."},
                      BoxCase{"FixedText", "Stream write error", "Stream write error."},
                      BoxCase{"EndsWithPeriod", "Cannot open file /data/notes.", "Cannot open file /data/notes.."},
                      BoxCase{"Markup", "'<b>1</b>' is not a valid floating point value",
                              "'<b>1</b>' is not a valid floating point value."},
                      BoxCase{"Ampersand", "Cannot create file /data/A&B.000", "Cannot create file /data/A&B.000."},
                      BoxCase{"NonAscii", "Cannot open file /data/f\xC3\xBCr.doc",
                              "Cannot open file /data/f\xC3\xBCr.doc."}),
    [](const auto& row) { return std::string(row.param.name); });

struct SeparatorCase {
  const char* locale;
  // A single byte, so a locale whose sign does not fit in one is expected to give '.'.
  char separator;
};

std::ostream& operator<<(std::ostream& out, const SeparatorCase& c) { return out << c.locale; }

class DecimalSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(DecimalSeparatorTest, FirstCharacterOfTheLocalesDecimalPoint) {
  EXPECT_EQ(DecimalSeparatorOf(QLocale(QString::fromLatin1(GetParam().locale))), GetParam().separator);
}

// Arabic and Persian write a separator that is no single byte of the text.
INSTANTIATE_TEST_SUITE_P(Shell, DecimalSeparatorTest,
                         ::testing::Values(SeparatorCase{"C", '.'}, SeparatorCase{"en_US", '.'},
                                           SeparatorCase{"de_DE", ','}, SeparatorCase{"fr_FR", ','},
                                           SeparatorCase{"de_CH", '.'}, SeparatorCase{"ar_EG", '.'},
                                           SeparatorCase{"fa_IR", '.'}),
                         [](const auto& row) { return std::string(row.param.locale); });

TEST_F(WindowTest, DecimalSeparatorIsReadAgainOnALocaleChange) {
  QLocale current(QStringLiteral("de_DE"));
  // The lambda holds current by reference, so a later assignment changes what the next read
  // returns but triggers no read itself.
  Create({"varnop"}, [&] { return current; });
  EXPECT_EQ(app_->DecimalSeparator(), ',');
  current = QLocale(QStringLiteral("en_US"));
  EXPECT_EQ(app_->DecimalSeparator(), ',') << "read at start-up, not on every use";
  QEvent toApplication(QEvent::LocaleChange);
  // sendEvent delivers before it returns, so the new separator can be checked on the next line.
  QCoreApplication::sendEvent(qApp, &toApplication);
  EXPECT_EQ(app_->DecimalSeparator(), '.');
  // Back to a comma, so that a missed read would show: the separator is '.' at this point.
  current = QLocale(QStringLiteral("fr_FR"));
  QEvent toWindow(QEvent::LocaleChange);
  QCoreApplication::sendEvent(form_.get(), &toWindow);
  EXPECT_EQ(app_->DecimalSeparator(), ',');
}

TEST_F(WindowTest, CloseQueuesAQuitRequestThatOnePassTakesWithoutEnding) {
  Create();
  ShowAndActivate();
  form_->close();
  EXPECT_TRUE(form_->isVisible()) << "the window stays on screen for now";
  EXPECT_FALSE(app_->Terminated()) << "the request waits in the queue";
  // The first pass takes the request and sets the end mark; the second, below, checks that a
  // further pass does not clear it. Only the loop itself hides the window.
  form_->PumpEvents();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_TRUE(form_->isVisible()) << "the pass ends nothing";
  form_->PumpEvents();
  EXPECT_TRUE(app_->Terminated()) << "the end mark stays set";
  EXPECT_EQ(RunLoop({}, 5000), 0) << "the loop ends as soon as it looks";
  EXPECT_FALSE(form_->isVisible());
}

// Every way out of the program, each ending the loop with exit code 0.
enum class Way {
  FrameCloseOnOptions,
  OkAfterFinished,
  OkByKeyboard,
  FrameCloseAfterFinished,
  CancelAfterError,
  FrameCloseAfterError,
  CancelMidRun,
  FrameCloseMidRun,
};

// One row per way out; the test's switch turns the way into the action that RunLoop carries out.
struct WayOut {
  const char* name;
  Way way;
  const char* lastStep;  // what StatusLabel2 shows when the program ends
};

std::ostream& operator<<(std::ostream& out, const WayOut& w) { return out << w.name; }

class WayOutTest : public WindowTest, public ::testing::WithParamInterface<WayOut> {
protected:
  // The click on Button4 returns only when the run is over, with or without an error, so what is
  // queued after it meets the finished page. Ways that act during the run pass an empty function
  // and use BeforePump instead.
  void SliceThenLater(const std::string& source, std::function<void()> after) {
    form_->SliceFile->setText(QString::fromStdString(source));
    ClickThroughWindow(form_->Button4);
    if (after) Later(std::move(after));
  }
};

TEST_P(WayOutTest, EndsThroughTheEventLoopWithExitCodeZero) {
  const WayOut& w = GetParam();
  WriteFile("source.bin", 10 * 100);
  Create();
  // Times 1048576 this is 99.9999996, which has to be rounded to 100. Cut down to 99 it would make
  // eleven chunks of the 1000 bytes, and the expected "of 10" would fail.
  form_->Edit2->setText(QStringLiteral("0.0000953674316"));  // 100 bytes: ten chunks
  // Declared out here so that it lives through RunLoop; it stays null for the ways that expect no
  // box.
  std::unique_ptr<BoxCloser> closer;
  bool error = w.way == Way::CancelAfterError || w.way == Way::FrameCloseAfterError;
  if (error) closer = std::make_unique<BoxCloser>();
  // missing.bin is never written, so the run fails on opening its source.
  std::string source = error ? Path("missing.bin") : Path("source.bin");
  std::function<void()> action;
  switch (w.way) {
    case Way::FrameCloseOnOptions: action = [&] { CloseFromFrame(form_.get()); }; break;
    case Way::OkAfterFinished:
    case Way::CancelAfterError:
      // Button3 serves as OK after a finished run and as Cancel after an error, hence one action
      // for both ways.
      action = [&] { SliceThenLater(source, [&] { ClickThroughWindow(form_->Button3); }); };
      break;
    case Way::OkByKeyboard:
      action = [&] { SliceThenLater(source, [&] { KeyThroughWindow(form_.get(), Qt::Key_Return); }); };
      break;
    case Way::FrameCloseAfterFinished:
    case Way::FrameCloseAfterError:
      action = [&] { SliceThenLater(source, [&] { CloseFromFrame(form_.get()); }); };
      break;
    case Way::CancelMidRun:
      host_->BeforePump = [&](int pass) {
        if (pass == 4) Later([&] { ClickThroughWindow(form_->Button3); });
      };
      action = [&] { SliceThenLater(source, {}); };
      break;
    case Way::FrameCloseMidRun:
      host_->BeforePump = [&](int pass) {
        if (pass == 4) CloseFromFrame(form_.get());
      };
      action = [&] { SliceThenLater(source, {}); };
      break;
  }
  EXPECT_EQ(RunLoop(action, 5000), 0);
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->StatusLabel2->text().toStdString(), w.lastStep);
  // Qt stacks override cursors, so one left over would mean that a way out skipped restoring it.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  if (error) {
    EXPECT_EQ(closer->Seen.size(), 1u);
  }
}

// The two ways out during a run differ: Cancel stops it, leaving chunk 3 of 10 as the last step,
// while closing from the frame lets it write all ten chunks and reach "Finished" before the loop
// ends.
INSTANTIATE_TEST_SUITE_P(Shell, WayOutTest,
                         ::testing::Values(WayOut{"FrameCloseOnOptions", Way::FrameCloseOnOptions, ""},
                                           WayOut{"OkAfterFinished", Way::OkAfterFinished, "Finished"},
                                           WayOut{"OkByKeyboard", Way::OkByKeyboard, "Finished"},
                                           WayOut{"FrameCloseAfterFinished", Way::FrameCloseAfterFinished, "Finished"},
                                           WayOut{"CancelAfterError", Way::CancelAfterError, "Reading source file"},
                                           WayOut{"FrameCloseAfterError", Way::FrameCloseAfterError,
                                                  "Reading source file"},
                                           WayOut{"CancelMidRun", Way::CancelMidRun, "Writing chunk 3 of 10"},
                                           WayOut{"FrameCloseMidRun", Way::FrameCloseMidRun, "Finished"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
