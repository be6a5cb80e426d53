// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// The file-open dialog cuts none of its texts: the places in its sidebar,
// the details of the files and its buttons, in the desktop's font, in the
// window's small font and in a large one.
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "WindowSupport.h"
#include "widgets/OpenFileDialog.h"

namespace {

enum class Font { Desktop, Window, Large };

struct FitCase {
  const char* name;
  Font font;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) { return out << c.name; }

class OpenDialogFitTest : public WindowTest, public ::testing::WithParamInterface<FitCase> {
protected:
  void SetFont(OpenFileDialog& dialog) const {
    if (GetParam().font == Font::Window) dialog.setFont(form_->font());
    if (GetParam().font == Font::Large) dialog.setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
  }
};

// The width an item view needs for every text of a column, as its delegate draws them.
int Needed(QAbstractItemView* view, int column) { return view->sizeHintForColumn(column); }

TEST_P(OpenDialogFitTest, ShowsEveryPlaceDetailAndButtonWhole) {
  WriteFile("holiday movie.avi", 10);
  WriteFile("holiday movie.avi.000", 1000000);
  Create();
  OpenFileDialog* dialog = form_->OpenDialog;
  SetFont(*dialog);
  dialog->StartWith(QString::fromStdString(Path("holiday movie.avi")));
  dialog->setViewMode(QFileDialog::Detail);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(details, nullptr);
  // The folder is read in the background: wait until both files are listed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) == 2; }, 5000));
  QTest::qWait(50);

  auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  ASSERT_NE(places, nullptr);
  EXPECT_GE(places->viewport()->width(), Needed(places, 0)) << "a place name is cut";
  QHeaderView* header = details->header();
  for (int column = 0; column < header->count(); ++column)
    EXPECT_GE(header->sectionSize(column), Needed(details, column)) << "column " << column << " is cut";
  // Wider than it was if it must, never wider than the screen: only there the list scrolls.
  if (dialog->width() < dialog->screen()->availableGeometry().width()) {
    EXPECT_LE(header->length(), details->viewport()->width()) << "the columns fit without scrolling";
  }
  // Still centred when it had to grow, and never off the screen, however wide
  // the fonts make it; scaled, Qt rounds the thin frame by a pixel.
  const QRect screen = dialog->screen()->geometry();
  const QPoint centred = OpenFileDialog::OnScreenPosition(screen, dialog->frameGeometry().size());
  const int rounding = dialog->devicePixelRatio() == 1.0 ? 0 : 1;
  EXPECT_NEAR(dialog->pos().x(), centred.x(), rounding);
  EXPECT_NEAR(dialog->pos().y(), centred.y(), rounding);
  EXPECT_GE(dialog->frameGeometry().left(), screen.left() - rounding) << "the dialog starts left of the screen";
  EXPECT_GE(dialog->frameGeometry().top(), screen.top() - rounding) << "the dialog starts above the screen";
  for (QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
  dialog->reject();
}

// Fonts wider than the ones at hand here make the dialog as wide as the
// screen, or wider: it is then placed at the screen's edge, not past it.
TEST_F(WindowTest, ADialogWiderThanTheScreenStartsAtItsLeftEdge) {
  Create();
  OpenFileDialog* dialog = form_->OpenDialog;
  const QRect screen = dialog->screen()->geometry();
  dialog->setMinimumSize(screen.width() + 120, screen.height() / 2);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->frameGeometry().left(), screen.left());
  EXPECT_GE(dialog->frameGeometry().top(), screen.top());
  dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Window, OpenDialogFitTest,
                         ::testing::Values(FitCase{"DesktopFont", Font::Desktop}, FitCase{"WindowFont", Font::Window},
                                           FitCase{"LargeFont", Font::Large}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
