// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Pictures of the window for a person to look at: both tabs of the "Options"
// page, the "Progress" page during a run and after it, the error box, a path
// dropped from a file manager, a dark palette and the file-open dialog.
// They land in the build folder (screenshots/); run at another scale, each
// name tells it ("options-slice@2x.png").
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>

#include "WindowSupport.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/PushButton.h"

namespace {

class ScreenshotTest : public WindowTest {
protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(VARNOP_SCREENSHOT_DIR))); }

  void Save(QWidget* widget, const char* name) {
    QImage image = widget->grab().toImage();
    QString file = QString::fromUtf8(VARNOP_SCREENSHOT_DIR) + u'/' + QString::fromLatin1(name);
    if (image.devicePixelRatio() != 1.0)
      file.replace(QStringLiteral(".png"), QStringLiteral("@%1x.png").arg(image.devicePixelRatio()));
    EXPECT_TRUE(image.save(file)) << name;
    EXPECT_FALSE(image.isNull());
    saved_.push_back(name);
  }

  std::vector<std::string> saved_;
};

TEST_F(ScreenshotTest, OptionsAndProgressPages) {
  // 0.01 MB makes 10486-byte chunks: twenty of them.
  WriteFile("holiday movie.avi", 20 * 10486);
  std::string source = Path("holiday movie.avi");
  Create({"varnop", "/s", source});
  ShowAndActivate();
  form_->Edit2->setText(QStringLiteral("0.01"));
  Save(form_.get(), "options-slice.png");
  form_->PageControl1->setCurrentIndex(1);
  form_->UnsliceFile->setText(QString::fromStdString(source + ".000"));
  Save(form_.get(), "options-unslice.png");
  form_->PageControl1->setCurrentIndex(0);

  // Seven seconds a chunk: the time line shows a real estimate.
  host_->BeforePump = [&](int pass) {
    now_ += 7000;
    if (pass == 8) Save(form_.get(), "progress-running.png");
  };
  BoxCloser closer;
  closer.OnBox = [&](QMessageBox& box) { Save(&box, "error-box.png"); };
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    Save(form_.get(), "progress-finished.png");
    form_->SliceFile->clear();
    app_->ShowException("Cannot open file " + source + ".000", "No such file or directory");
    ClickThroughWindow(form_->Button3);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Exists("holiday movie.avi.019"));
  QImage icon = form_->windowIcon().pixmap(32, 32).toImage();
  EXPECT_TRUE(icon.save(QString::fromUtf8(VARNOP_SCREENSHOT_DIR) + QStringLiteral("/icon.png")));
  EXPECT_EQ(saved_, (std::vector<std::string>{"options-slice.png", "options-unslice.png", "progress-running.png",
                                              "progress-finished.png", "error-box.png"}));
}

TEST_F(ScreenshotTest, DroppedFile) {
  WriteFile("holiday movie.avi", 10);
  Create();
  ShowAndActivate();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("holiday movie.avi")))});
  QPoint box = form_->SliceFile->mapTo(form_.get(), form_->SliceFile->rect().center());
  EXPECT_TRUE(DragThroughWindow(form_.get(), box, data).dropAccepted);
  Save(form_.get(), "dropped-file.png");
}

TEST_F(ScreenshotTest, DarkPalette) {
  QPalette saved = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, Qt::white);
  QApplication::setPalette(dark);
  Create();
  ShowAndActivate();
  Save(form_.get(), "options-slice-dark.png");
  form_->StartProgress("Slicing file \"holiday movie.avi\"");
  form_->SetProgress("Writing chunk 2 of 20", 10);
  Save(form_.get(), "progress-dark.png");
  QApplication::setPalette(saved);
}

TEST_F(ScreenshotTest, OpenDialog) {
  WriteFile("holiday movie.avi", 10);
  WriteFile("holiday movie.avi.000", 10);
  Create();
  ShowAndActivate();
  OpenFileDialog* dialog = form_->OpenDialog;
  dialog->StartWith(QString::fromStdString(Path("holiday movie.avi")));
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // The folder is read in the background.
  QTest::qWait(300);
  Save(dialog, "open-dialog.png");
  dialog->reject();
  // A desktop with a larger font: no place name cut to "Com...".
  dialog->setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QTest::qWait(300);
  Save(dialog, "open-dialog-large-font.png");
  dialog->reject();
}

// The window in a style the user chose by name, where Debian has it installed:
// each page and the error box, to look at; each control's text fits it.
class StyleScreenshotTest : public ScreenshotTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StyleScreenshotTest, PagesInTheUsersStyle) {
  QString style = QString::fromLatin1(GetParam());
  if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) GTEST_SKIP() << GetParam() << " is not installed";
  QApplication::setStyle(style);
  Create(
      {"varnop", "/s", Path("holiday movie.avi")}, [] { return QLocale::c(); }, style);
  ASSERT_EQ(QApplication::style()->name().toLower(), style.toLower());
  ShowAndActivate();
  std::string name = QString(style).toLower().toStdString();
  Save(form_.get(), ("options-slice-" + name + ".png").c_str());
  form_->PageControl1->setCurrentIndex(1);
  Save(form_.get(), ("options-unslice-" + name + ".png").c_str());
  // Readable: each box's text fits it, each control lies inside its page.
  for (QCheckBox* box : {form_->CheckBox1, form_->CheckBox2})
    EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString() << " in " << name;
  for (QAbstractButton* button : form_->findChildren<PushButton*>()) {
    int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + margin, button->width())
        << button->objectName().toStdString() << " in " << name;
  }
  for (QWidget* tab : {form_->TabSheet1, form_->TabSheet2})
    for (QWidget* control : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(tab->rect().contains(control->geometry()))
          << control->objectName().toStdString() << " cut off in " << name << ": " << control->geometry().bottom()
          << " of " << tab->height();
  form_->StartProgress("Slicing file \"holiday movie.avi\"");
  now_ = 14000;
  form_->SetProgress("Writing chunk 3 of 20", 10);
  Save(form_.get(), ("progress-" + name + ".png").c_str());
  BoxCloser closer;
  closer.OnBox = [&](QMessageBox& box) { Save(&box, ("error-box-" + name + ".png").c_str()); };
  app_->ShowException("Stream write error", Path("holiday movie.avi.003") + ": No space left on device");
  EXPECT_EQ(closer.Seen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Window, StyleScreenshotTest, ::testing::Values("Adwaita", "Adwaita-Dark", "Windows"),
                         [](const auto& row) {
                           std::string name = row.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
