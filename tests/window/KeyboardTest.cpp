// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The keyboard as a person uses it: Tab cycles, arrow keys on the tabs,
// Enter and Space on a focused button, Enter in a box pressing its tab's
// button, Escape the "Progress" page's button and nothing on the options.
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "WindowSupport.h"
#include "widgets/PushButton.h"

namespace {

// Sends key presses through the window and checks where the focus lands, which button is pressed
// and which files appear on disk. The table-driven suites take one row per key, box or page, and
// the single tests cover sequences that do not fit a table. The focus belongs to an active window,
// so tests that depend on it call Create and then ShowAndActivate before the first key. Tests that
// end the program run their steps inside RunLoop and read its exit code.
enum class Where { SliceTab, UnsliceTab, ProgressPage };

// The stops are object names. The first has to be the widget that holds the focus on arrival,
// because Enter asserts it and both expected walks are worked out from it.
struct TabCycle {
  const char* name;
  Where where;
  std::vector<const char*> stops;  // from the first stop on, without the wrap
};

std::ostream& operator<<(std::ostream& out, const TabCycle& c) { return out << c.name; }

// Gives a null widget a printable name, so that lost focus shows up as a readable mismatch in the
// list of stops.
QString NameOf(QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("<none>");
  // The tabs of PageControl1 take the focus for it.
  if (qobject_cast<QTabBar*>(widget) != nullptr) return widget->parentWidget()->objectName();
  return widget->objectName();
}

class TabCycleTest : public WindowTest, public ::testing::WithParamInterface<TabCycle> {
protected:
  // Brings the page up and checks the starting point, since a walk that began elsewhere would
  // report each later stop as wrong.
  void Enter(Where where) {
    ShowAndActivate();
    if (where == Where::UnsliceTab) form_->PageControl1->setCurrentIndex(1);
    if (where == Where::ProgressPage) form_->StartProgress("Slicing file \"x\"");
    ASSERT_EQ(NameOf(QApplication::focusWidget()), QString::fromLatin1(GetParam().stops.front()));
  }

  // Notes the focus after each key and never before the first, so the starting stop appears only
  // when the walk comes back to it.
  std::vector<QString> Walk(Qt::KeyboardModifiers modifiers, size_t steps) {
    std::vector<QString> seen;
    for (size_t i = 0; i < steps; ++i) {
      // Qt reports Shift+Tab as Key_Backtab with Shift still held, not as Key_Tab.
      KeyThroughWindow(form_.get(), modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
      seen.push_back(NameOf(QApplication::focusWidget()));
    }
    return seen;
  }
};

TEST_P(TabCycleTest, TabGoesRoundInOrderAndShiftTabBack) {
  const TabCycle& cycle = GetParam();
  Create();
  Enter(cycle.where);
  std::vector<QString> forward;
  // Starts at 1 and wraps with the modulo: the unslice tab's five stops give UnsliceFile, Button2,
  // Button5, CheckBox2, PageControl1. With a single stop, 1 % 1 is 0, so Button3 has to keep the
  // focus.
  for (size_t i = 1; i <= cycle.stops.size(); ++i)
    forward.push_back(QString::fromLatin1(cycle.stops[i % cycle.stops.size()]));
  EXPECT_EQ(Walk(Qt::NoModifier, forward.size()), forward);
  std::vector<QString> backward;
  // The forward walk ended on the first stop, so going back meets the last one first and ends on
  // the first again. Testing i before lowering it lets the unsigned counter reach 0 without
  // wrapping.
  for (size_t i = cycle.stops.size(); i-- > 0;) backward.push_back(QString::fromLatin1(cycle.stops[i]));
  EXPECT_EQ(Walk(Qt::ShiftModifier, backward.size()), backward);
}

INSTANTIATE_TEST_SUITE_P(
    Window, TabCycleTest,
    ::testing::Values(
        TabCycle{
            "SliceTab", Where::SliceTab, {"PageControl1", "SliceFile", "Button1", "Edit2", "Button4", "CheckBox1"}},
        TabCycle{"UnsliceTab", Where::UnsliceTab, {"PageControl1", "UnsliceFile", "Button2", "Button5", "CheckBox2"}},
        TabCycle{"ProgressPage", Where::ProgressPage, {"Button3"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, ArrowKeysOnTheTabsChooseTheTab) {
  Create();
  ShowAndActivate();
  // No focus is set here: the tabs hold it from the start, as the first stop of the slice tab's
  // cycle.
  KeyThroughWindow(form_.get(), Qt::Key_Right);
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet2);
  KeyThroughWindow(form_.get(), Qt::Key_Left);
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet1);
}

TEST_F(WindowTest, TabIntoAnEditBoxSelectsItsText) {
  Create();
  ShowAndActivate();
  // Three steps from the tabs: SliceFile, Button1, Edit2. A new stop in between changes this
  // count.
  for (int i = 0; i < 3; ++i) KeyThroughWindow(form_.get(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form_->Edit2);
  EXPECT_EQ(form_->Edit2->selectedText(), "1.35");
}

struct ButtonKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int clicks;
};

std::ostream& operator<<(std::ostream& out, const ButtonKey& k) { return out << k.name; }

// Uses a bare window with two buttons, so the result depends on PushButton alone and not on the
// program's window.
class ButtonKeyTest : public ::testing::TestWithParam<ButtonKey> {};

TEST_P(ButtonKeyTest, FocusedButtonTakesEnterAndSpaceOnly) {
  const ButtonKey& k = GetParam();
  QWidget window;
  auto* button = new PushButton(QStringLiteral("Slice"), &window);
  auto* other = new PushButton(QStringLiteral("Other"), &window);
  // Moved down so that the two buttons do not both sit at the window's origin.
  other->move(0, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  QSignalSpy pressed(button, &QPushButton::clicked);
  QSignalSpy otherPressed(other, &QPushButton::clicked);
  KeyThroughWindow(&window, k.key, k.modifiers);
  EXPECT_EQ(pressed.count(), k.clicks);
  EXPECT_EQ(otherPressed.count(), 0);
  // The press has to come from having the focus, not from the button having become the window's
  // default.
  EXPECT_FALSE(button->isDefault());
}

INSTANTIATE_TEST_SUITE_P(Window, ButtonKeyTest,
                         ::testing::Values(ButtonKey{"Return", Qt::Key_Return, Qt::NoModifier, 1},
                                           ButtonKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 1},
                                           ButtonKey{"Space", Qt::Key_Space, Qt::NoModifier, 1},
                                           ButtonKey{"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
                                           ButtonKey{"ControlReturn", Qt::Key_Return, Qt::ControlModifier, 0},
                                           ButtonKey{"LetterS", Qt::Key_S, Qt::NoModifier, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// In the real window: Enter on the focused "Slice" button runs the slice;
// Escape on the options runs nothing.
TEST_F(WindowTest, EnterPressesTheFocusedButtonAndEscapeOnTheOptionsNothing) {
  WriteFile("source.bin", 1000);
  Create();
  ShowAndActivate();
  // Set before the Escape presses, so that a slice started by mistake would have a source and
  // leave a chunk behind.
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));

  for (QWidget* control : std::initializer_list<QWidget*>{form_->SliceFile, form_->Button4, form_->PageControl1}) {
    control->setFocus();
    KeyThroughWindow(form_.get(), Qt::Key_Escape);
  }
  EXPECT_FALSE(Exists("source.bin.000"));
  EXPECT_EQ(form_->MainPages->currentIndex(), 0);
  EXPECT_FALSE(app_->Terminated()) << "Escape closes nothing";

  form_->Button4->setFocus();
  KeyThroughWindow(form_.get(), Qt::Key_Return);
  // Read straight after the key: the slice runs to its end within the key press. The 1000 bytes
  // fit in one chunk, which therefore equals the whole source.
  EXPECT_EQ(ReadFile("source.bin.000"), Pattern(1000));
  EXPECT_EQ(form_->Button3->text(), "OK");
  EXPECT_EQ(QApplication::focusWidget(), form_->Button3) << "focus moves to the page's only stop";
}

// Enter in a tab's path or size box presses that tab's button.
struct BoxEnter {
  const char* name;
  bool unslice;
  const char* box;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

std::ostream& operator<<(std::ostream& out, const BoxEnter& c) { return out << c.name; }

class BoxEnterTest : public WindowTest, public ::testing::WithParamInterface<BoxEnter> {};

TEST_P(BoxEnterTest, RunsTheTabsOperation) {
  const BoxEnter& c = GetParam();
  WriteFile(c.unslice ? "joined.bin.000" : "source.bin", 1000);
  Create();
  ShowAndActivate();
  // Both paths are filled in but only the row's own input exists, so running the other tab's
  // operation could not produce the expected file.
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  // Comes before the focus is set, because a box on a hidden tab cannot take the keys.
  if (c.unslice) form_->PageControl1->setCurrentIndex(1);
  auto* box = form_->findChild<QLineEdit*>(QString::fromLatin1(c.box));
  ASSERT_NE(box, nullptr);
  box->setFocus();
  KeyThroughWindow(form_.get(), c.key, c.modifiers);
  if (c.unslice)
    EXPECT_EQ(ReadFile("joined.bin"), Pattern(1000));
  else
    EXPECT_EQ(ReadFile("source.bin.000"), Pattern(1000));
  EXPECT_EQ(form_->MainPages->currentIndex(), 1);
  EXPECT_EQ(form_->Button3->text(), "OK");
}

INSTANTIATE_TEST_SUITE_P(
    Window, BoxEnterTest,
    ::testing::Values(BoxEnter{"ReturnInTheFileToSlice", false, "SliceFile", Qt::Key_Return, Qt::NoModifier},
                      BoxEnter{"KeypadEnterInTheChunkSize", false, "Edit2", Qt::Key_Enter, Qt::KeypadModifier},
                      BoxEnter{"ReturnInTheFileToUnslice", true, "UnsliceFile", Qt::Key_Return, Qt::NoModifier}),
    [](const auto& row) { return std::string(row.param.name); });

// Escape on the "Progress" page is its button: Cancel while the run works
// (the run stops there and the program ends), OK once it has finished.
TEST_F(WindowTest, EscapeDuringARunCancelsIt) {
  WriteFile("source.bin", 20000);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->Edit2->setText(QStringLiteral("0.0000953674316"));  // 100 bytes: 200 chunks
  // The run is still inside the button's click, so the key is sent from the hook before a pass.
  // Pass 3 of a 200-chunk run leaves most of the work undone.
  host_->BeforePump = [&](int pass) {
    if (pass == 3) KeyThroughWindow(form_.get(), Qt::Key_Escape);
  };
  int code = RunLoop([&] { ClickThroughWindow(form_->Button4); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(form_->FCancelled);
  EXPECT_TRUE(app_->Terminated());
  // Chunks are numbered from 000, so 199 is the last of the 200.
  EXPECT_FALSE(Exists("source.bin.199")) << "the run went on after Escape";
}

TEST_F(WindowTest, EscapeOnceFinishedIsOk) {
  WriteFile("source.bin", 1000);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    ASSERT_EQ(form_->Button3->text(), "OK");
    // Queued rather than sent here, so that Escape arrives after the click has returned, with the
    // button already showing OK.
    Later([&] { KeyThroughWindow(form_.get(), Qt::Key_Escape); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(ReadFile("source.bin.000"), Pattern(1000));
}

}  // namespace
