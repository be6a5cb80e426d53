// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The window as loaded: every component in its place with its text, the
// window's own settings, the state before anything is done, and the texts
// fitting their boxes in the chosen font.
#include <QCheckBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/PushButton.h"

namespace {

// A value picks both the class IsKind asks for and the way TextOf reads the text. A new value
// without a case in IsKind drops to its closing false, so the rows using it fail.
enum class Kind { Label, Edit, Button, CheckBox, Bar, Notebook, TabControl };

// One row is one test. The name is both the object name searched for in the window and the last
// part of the test's name, so it must be unique and hold only letters, digits and underscores.
struct Component {
  const char* name;
  const char* parent;  // the page or tab it stands on
  Kind kind;
  QRect geometry;  // a label's width and height are those of its text
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const Component& c) { return out << c.name; }

// Positions count from the parent's top left corner, not the window's. MainPages at 8, 8 with 233
// by 145 leaves 8 pixels on each side of the 249 by 161 window: 8 + 233 + 8 = 249 and 8 + 145 + 8
// = 161.
const Component kComponents[] = {
    {"MainPages", "Form1", Kind::Notebook, {8, 8, 233, 145}, ""},
    {"PageControl1", "Options", Kind::TabControl, {0, 0, 233, 145}, ""},
    {"Label3", "TabSheet1", Kind::Label, {8, 8, 0, 0}, "File to slice:"},
    {"Label2", "TabSheet1", Kind::Label, {136, 56, 0, 0}, "Chunk size (MB) :"},
    {"SliceFile", "TabSheet1", Kind::Edit, {8, 24, 177, 21}, ""},
    {"Button1", "TabSheet1", Kind::Button, {192, 24, 21, 21}, "..."},
    {"Edit2", "TabSheet1", Kind::Edit, {136, 72, 81, 21}, "1.35"},
    {"Button4", "TabSheet1", Kind::Button, {8, 88, 75, 25}, "Slice"},
    {"CheckBox1", "TabSheet1", Kind::CheckBox, {8, 56, 113, 25}, "Delete Source File"},
    {"Label4", "TabSheet2", Kind::Label, {8, 8, 0, 0}, "File to unslice:"},
    {"UnsliceFile", "TabSheet2", Kind::Edit, {8, 24, 177, 21}, ""},
    {"Button2", "TabSheet2", Kind::Button, {192, 24, 21, 21}, "..."},
    {"Button5", "TabSheet2", Kind::Button, {8, 88, 75, 25}, "Unslice"},
    {"CheckBox2", "TabSheet2", Kind::CheckBox, {8, 56, 113, 25}, "Delete Source Files"},
    {"StatusLabel1", "Progress", Kind::Label, {1, 8, 0, 0}, ""},
    {"StatusLabel2", "Progress", Kind::Label, {1, 32, 0, 0}, ""},
    {"StatusLabel3", "Progress", Kind::Label, {1, 96, 0, 0}, ""},
    {"StatusLabel4", "Progress", Kind::Label, {1, 120, 0, 0}, ""},
    {"ProgressBar", "Progress", Kind::Bar, {1, 56, 231, 25}, ""},
    {"Button3", "Progress", Kind::Button, {157, 119, 75, 25}, "Cancel"},
};

// A parent without an object name is known by its window title instead, which is how the pages
// "Options" and "Progress" can be named in the table. The widget must have a parent, as the
// pointer is used unchecked.
QString ParentName(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent->objectName().isEmpty() ? parent->windowTitle() : parent->objectName();
}

// The bar, the notebook and the tab control have no text to read here and give a null QString. Qt
// holds that equal to an empty one, so their rows carry "" in the table.
QString TextOf(QWidget* widget, Kind kind) {
  switch (kind) {
    case Kind::Label: return static_cast<QLabel*>(widget)->text();
    case Kind::Edit: return static_cast<QLineEdit*>(widget)->text();
    case Kind::Button:
    case Kind::CheckBox: return static_cast<QAbstractButton*>(widget)->text();
    default: return QString();
  }
}

// The casts let subclasses pass. Labels and buttons must be the program's own AutoSizeLabel and
// PushButton, so a plain QLabel or QPushButton fails, while the other kinds need only the Qt
// class.
bool IsKind(QWidget* widget, Kind kind) {
  switch (kind) {
    case Kind::Label: return dynamic_cast<AutoSizeLabel*>(widget) != nullptr;
    case Kind::Edit: return dynamic_cast<QLineEdit*>(widget) != nullptr;
    case Kind::Button: return dynamic_cast<PushButton*>(widget) != nullptr;
    case Kind::CheckBox: return dynamic_cast<QCheckBox*>(widget) != nullptr;
    case Kind::Bar: return dynamic_cast<QProgressBar*>(widget) != nullptr;
    case Kind::Notebook: return dynamic_cast<QStackedWidget*>(widget) != nullptr;
    case Kind::TabControl: return dynamic_cast<QTabWidget*>(widget) != nullptr;
  }
  return false;
}

class ComponentTest : public WindowTest, public ::testing::WithParamInterface<Component> {};

TEST_P(ComponentTest, StandsInItsPlaceWithItsText) {
  const Component& c = GetParam();
  Create();
  // The search goes down through all levels, so it finds a control on whichever page it stands.
  // That is why the parent is checked separately below.
  auto* widget = form_->findChild<QWidget*>(QString::fromLatin1(c.name));
  // This must stop the test, as the lines below use the pointer.
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(IsKind(widget, c.kind));
  EXPECT_EQ(ParentName(widget), QString::fromLatin1(c.parent));
  EXPECT_EQ(TextOf(widget, c.kind), QString::fromLatin1(c.text));
  // A label's size follows its text and font, so the table fixes only its corner and the size is
  // held against the label's own hint.
  if (c.kind == Kind::Label) {
    EXPECT_EQ(widget->pos(), c.geometry.topLeft());
    // The four status labels start empty, and for those the position alone is checked.
    if (!TextOf(widget, c.kind).isEmpty()) {
      EXPECT_EQ(widget->size(), widget->sizeHint());
    }
  } else {
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
}

// The name function replaces the row's number in the test's name, giving for example
// Window/ComponentTest.StandsInItsPlaceWithItsText/Label3.
INSTANTIATE_TEST_SUITE_P(Window, ComponentTest, ::testing::ValuesIn(kComponents),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, WindowIsFixedWithCaptionIconAndCloseButtonOnly) {
  Create();
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->windowTitle(), "Varnop");
  EXPECT_EQ(form_->pos(), QPoint(400, 192));
  EXPECT_EQ(form_->size(), QSize(249, 161));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form_->minimumSize(), QSize(249, 161));
  EXPECT_EQ(form_->maximumSize(), QSize(249, 161));
  Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  QIcon icon = form_->windowIcon();
  // Stop here on a null icon: its pixmaps are empty, and two empty images would compare equal
  // below.
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
  // QPixmap has no comparison of its pixels, so both are turned into images first.
  EXPECT_EQ(icon.pixmap(32, 32).toImage(), QApplication::windowIcon().pixmap(32, 32).toImage())
      << "the program's icon is the window's";
  // QFontInfo tells the font really in use after matching. The QFont itself would still give the
  // family asked for, even where it is not installed.
  EXPECT_EQ(QFontInfo(form_->font()).family(), "DejaVu Sans Condensed") << "font package missing?";
  EXPECT_EQ(QFontMetrics(form_->font()).height(), 13);
}

TEST_F(WindowTest, LoadsOnOptionsSliceTabWithDefaults) {
  Create();
  EXPECT_EQ(form_->MainPages->currentWidget()->windowTitle(), "Options");
  EXPECT_EQ(form_->MainPages->count(), 2);
  EXPECT_EQ(form_->ProgressPage()->windowTitle(), "Progress");
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet1);
  EXPECT_EQ(form_->PageControl1->tabText(0), "Slice");
  EXPECT_EQ(form_->PageControl1->tabText(1), "Unslice");
  EXPECT_FALSE(form_->CheckBox1->isChecked());
  EXPECT_FALSE(form_->CheckBox2->isChecked());
  EXPECT_FALSE(form_->CheckBox1->isTristate());
  EXPECT_EQ(form_->ProgressBar->minimum(), 0);
  EXPECT_EQ(form_->ProgressBar->maximum(), 100);
  EXPECT_EQ(form_->ProgressBar->value(), 0);
  EXPECT_EQ(form_->StartTick, 0u);
  EXPECT_EQ(form_->Percent, 0);
  EXPECT_FALSE(form_->FCancelled);
  // This has to come before ShowAndActivate, which makes the window visible.
  EXPECT_FALSE(form_->isVisible()) << "created hidden; the event loop shows it";
  ShowAndActivate();
  // Qt reports a focus widget only while one of the program's windows is active, so the window is
  // shown and activated first.
  EXPECT_EQ(QApplication::focusWidget(), form_->PageControl1->tabBar());
  // The notebook draws no tabs: the "Progress" page and its controls are simply not there.
  EXPECT_FALSE(form_->ProgressPage()->isVisible());
  // A child counts as visible only when all its ancestors are, so the button is hidden along with
  // its page without being hidden itself.
  EXPECT_FALSE(form_->Button3->isVisible());
}

TEST_F(WindowTest, OpenDialogAsksNothingOfTheName) {
  Create();
  OpenFileDialog* dialog = form_->OpenDialog;
  // AnyFile also accepts a name that does not exist yet, where ExistingFile would refuse it.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile) << "neither file nor folder must exist";
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_TRUE(dialog->windowTitle().isEmpty());
  EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
  // Qt's list of folders always holds the one shown; nothing earlier.
  EXPECT_LE(dialog->history().size(), 1);
  EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  // One entry is allowed because Qt's dialog can bring a catch-all filter of its own.
  EXPECT_LE(dialog->nameFilters().size(), 1) << "no list of file types";
  EXPECT_TRUE(form_->OpenDialogFileName.isEmpty());
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(WindowTest, EveryTextFitsItsBox) {
  Create();
  ShowAndActivate();
  // Widths are taken in the window's font, so the checks below hold for controls that draw in that
  // same font.
  QFontMetrics metrics(form_->font());
  // The list's type is spelled out because it mixes push buttons and check boxes, from which the
  // compiler cannot deduce one common pointer type.
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{form_->Button1, form_->Button2, form_->Button3, form_->Button4,
                                               form_->Button5, form_->CheckBox1, form_->CheckBox2}) {
    EXPECT_LE(metrics.horizontalAdvance(button->text()), ContentsWidth(button)) << button->objectName().toStdString();
  }
  QTabBar* tabs = form_->PageControl1->tabBar();
  // Strictly less: a tab needs some room beside its text, not just the text's own width.
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_LT(metrics.horizontalAdvance(tabs->tabText(i)), tabs->tabRect(i).width());
  // 145 is the height of PageControl1 in the table. The tab bar takes its share of it, and the
  // page must fit in what is left.
  EXPECT_LE(form_->TabSheet1->height(), 145 - tabs->height());
  // The lowest controls of each tab stand fully inside the tab page.
  EXPECT_LE(form_->Button4->geometry().bottom(), form_->TabSheet1->height());
  EXPECT_LE(form_->Label2->geometry().right(), form_->TabSheet1->width());
  // Labels are one line: no taller than the font's line.
  EXPECT_LE(form_->Label3->height(), metrics.height() + 1);
  // The time line never reaches under the button beside it.
  for (const char* line :
       {"Less then a second remaining", "Calculating time remaining", "59 minutes remaining", "60 seconds remaining"})
    EXPECT_LT(1 + metrics.horizontalAdvance(QString::fromLatin1(line)), form_->Button3->x()) << line;
}

}  // namespace
