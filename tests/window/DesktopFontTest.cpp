// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The window in the desktop's font: the compact layout for an everyday
// font, and for a larger one the same layout grown with its font, every
// text in its box, no control over another, all in the window.
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <map>
#include <vector>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/PushButton.h"

namespace {

struct FontCase {
  const char* name;
  double points;     // the desktop font's size; 0: Qt's own, as it comes
  int windowPixels;  // the window's font that it gives
};

std::ostream& operator<<(std::ostream& out, const FontCase& c) { return out << c.name; }

struct Place {
  QString parent;
  QRect geometry;
  bool label = false;  // its size is its text's
};

// The window's own controls, in the order it declares them.
std::vector<QWidget*> ControlsOf(const TForm1& form) {
  return {form.MainPages,    form.PageControl1, form.Label3,       form.Label2,      form.SliceFile,
          form.Button1,      form.Edit2,        form.Button4,      form.CheckBox1,   form.Label4,
          form.UnsliceFile,  form.Button2,      form.Button5,      form.CheckBox2,   form.StatusLabel1,
          form.StatusLabel2, form.StatusLabel3, form.StatusLabel4, form.ProgressBar, form.Button3};
}

// Every control of the window with the place it stands in.
std::map<QString, Place> PlacesOf(const TForm1& form) {
  std::map<QString, Place> places;
  for (QWidget* widget : ControlsOf(form)) {
    QWidget* parent = widget->parentWidget();
    QString parentName = parent->objectName().isEmpty() ? parent->windowTitle() : parent->objectName();
    places[widget->objectName()] = {parentName, widget->geometry(), dynamic_cast<AutoSizeLabel*>(widget) != nullptr};
  }
  return places;
}

int Sign(int value) { return (value > 0) - (value < 0); }

class DesktopFontTest : public WindowTest, public ::testing::WithParamInterface<FontCase> {
protected:
  void SetUp() override { desktopFont_ = QApplication::font(); }
  void TearDown() override {
    WindowTest::TearDown();
    QApplication::setFont(desktopFont_);
  }

  // The window of the desktop font of this row, shown, with the progress
  // page's lines holding the longest texts they take beside the button.
  void CreateInDesktopFont() {
    if (GetParam().points > 0) {
      QFont font = desktopFont_;
      font.setPointSizeF(GetParam().points);
      QApplication::setFont(font);
    }
    Create();
    form_->StatusLabel1->SetCaption(QStringLiteral("Slicing file \"movie.avi\""));
    form_->StatusLabel2->SetCaption(QStringLiteral("Writing chunk 10 of 12"));
    form_->StatusLabel3->SetCaption(QStringLiteral("99% complete"));
    form_->StatusLabel4->SetCaption(QStringLiteral("Less then a second remaining"));
    ShowAndActivate();
  }

  // The places of the window in the compact font, as everyday desktops show it.
  std::map<QString, Place> CompactPlaces() {
    QApplication::setFont(desktopFont_);
    Create();
    std::map<QString, Place> places = PlacesOf(*form_);
    WindowTest::TearDown();
    return places;
  }

  QFont desktopFont_;
};

TEST_P(DesktopFontTest, WindowFontFollowsTheDesktopsFromElevenPointsOn) {
  CreateInDesktopFont();
  EXPECT_EQ(QFontInfo(form_->font()).family(), "DejaVu Sans Condensed");
  EXPECT_EQ(QFontInfo(form_->font()).pixelSize(), GetParam().windowPixels);
  // The check boxes' boxes grow with their texts.
  const double scale = GetParam().windowPixels / 11.0;
  QStyle* style = form_->CheckBox1->style();
  EXPECT_NEAR(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, form_->CheckBox1),
              style->pixelMetric(QStyle::PM_IndicatorWidth) * scale, 0.5);
  EXPECT_NEAR(style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, form_->CheckBox2),
              style->pixelMetric(QStyle::PM_IndicatorHeight) * scale, 0.5);
  // For a person to look at, beside the other screenshots.
  ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(VARNOP_SCREENSHOT_DIR)));
  QString file = QString::fromUtf8(VARNOP_SCREENSHOT_DIR) + QStringLiteral("/desktop-font-%1.png").arg(GetParam().name);
  EXPECT_TRUE(form_->grab().toImage().save(file));
}

TEST_P(DesktopFontTest, EveryTextFitsItsControl) {
  CreateInDesktopFont();
  QFontMetrics metrics(form_->font());
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{form_->Button1, form_->Button2, form_->Button3, form_->Button4,
                                               form_->Button5, form_->CheckBox1, form_->CheckBox2}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_LE(metrics.horizontalAdvance(button->text()), ContentsWidth(button));
    EXPECT_LE(metrics.height(), button->height());
  }
  for (QLineEdit* edit : {form_->SliceFile, form_->Edit2, form_->UnsliceFile}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_LE(metrics.height(), edit->height());
    EXPECT_LE(metrics.horizontalAdvance(edit->text()), edit->width());
  }
  form_->Edit2->setText(QStringLiteral("4095"));
  EXPECT_LE(metrics.horizontalAdvance(form_->Edit2->text()), form_->Edit2->width());
  QTabBar* tabs = form_->PageControl1->tabBar();
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_LT(metrics.horizontalAdvance(tabs->tabText(i)), tabs->tabRect(i).width());
  for (AutoSizeLabel* label : {form_->Label2, form_->Label3, form_->Label4, form_->StatusLabel1, form_->StatusLabel2,
                               form_->StatusLabel3, form_->StatusLabel4}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()));
    EXPECT_GE(label->height(), metrics.height());
  }
}

TEST_P(DesktopFontTest, NoControlStandsOverAnotherOrOutsideItsPage) {
  CreateInDesktopFont();
  std::map<QString, Place> places = PlacesOf(*form_);
  for (QWidget* page : {form_->TabSheet1, form_->TabSheet2, form_->ProgressPage()}) {
    // Shown once, so that the tab control has given its pages their size.
    form_->PageControl1->setCurrentWidget(page == form_->TabSheet2 ? form_->TabSheet2 : form_->TabSheet1);
    QApplication::processEvents();
    const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(controls.size(), 5);
    for (qsizetype i = 0; i < controls.size(); ++i) {
      SCOPED_TRACE(controls[i]->objectName().toStdString());
      EXPECT_TRUE(page->rect().contains(controls[i]->geometry())) << "page " << page->width() << "x" << page->height();
      for (qsizetype j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << "over " << controls[j]->objectName().toStdString();
    }
  }
  EXPECT_TRUE(form_->rect().contains(form_->MainPages->geometry()));
  EXPECT_TRUE(form_->MainPages->rect().contains(form_->PageControl1->geometry()));
}

TEST_P(DesktopFontTest, LayoutIsTheCompactOneGrownWithTheFont) {
  std::map<QString, Place> compact = CompactPlaces();
  CreateInDesktopFont();
  std::map<QString, Place> grown = PlacesOf(*form_);
  ASSERT_EQ(grown.size(), compact.size());
  const double scale = GetParam().windowPixels / 11.0;
  // Rounded edge by edge, every place is within a pixel of the compact one times the scale.
  auto near = [scale](int compactEdge, int grownEdge) { return std::abs(compactEdge * scale - grownEdge) <= 1.0; };
  for (const auto& [name, place] : compact) {
    SCOPED_TRACE(name.toStdString());
    const Place& now = grown.at(name);
    EXPECT_EQ(now.parent, place.parent);
    EXPECT_TRUE(near(place.geometry.x(), now.geometry.x()) && near(place.geometry.y(), now.geometry.y()))
        << now.geometry.x() << "," << now.geometry.y();
    if (!place.label) {
      EXPECT_TRUE(near(place.geometry.width(), now.geometry.width()) &&
                  near(place.geometry.height(), now.geometry.height()))
          << now.geometry.width() << "x" << now.geometry.height();
    }
    // Beside and above each other as in the compact layout.
    for (const auto& [otherName, other] : compact) {
      if (other.parent != place.parent) continue;
      const Place& otherNow = grown.at(otherName);
      EXPECT_EQ(Sign(now.geometry.x() - otherNow.geometry.x()), Sign(place.geometry.x() - other.geometry.x()))
          << otherName.toStdString();
      EXPECT_EQ(Sign(now.geometry.y() - otherNow.geometry.y()), Sign(place.geometry.y() - other.geometry.y()))
          << otherName.toStdString();
    }
  }
  EXPECT_TRUE(near(249, form_->width()) && near(161, form_->height())) << form_->width() << "x" << form_->height();
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize()) << "still of a fixed size";
}

INSTANTIATE_TEST_SUITE_P(Window, DesktopFontTest,
                         ::testing::Values(FontCase{"QtsOwnFont", 0, 11}, FontCase{"NinePoints", 9, 11},
                                           FontCase{"ElevenPoints", 11, 11}, FontCase{"TwelvePoints", 12, 12},
                                           FontCase{"SixteenPoints", 16, 16}, FontCase{"TwentyFourPoints", 24, 24}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
