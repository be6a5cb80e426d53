// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Pictures of the window for a person to look at: both tabs of the "Options"
// page, the "Progress" page during a run and after it, and the error box.
// They land in the build folder (screenshots/).
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include "PushButton.h"
#include "WindowSupport.h"

namespace {

class ScreenshotTest : public WindowTest {
protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(VARNOP_SCREENSHOT_DIR))); }

  void Save(QWidget* widget, const char* name) {
    QString file = QString::fromUtf8(VARNOP_SCREENSHOT_DIR) + u'/' + QString::fromLatin1(name);
    QImage image = widget->grab().toImage();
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
    app_->ShowException("Cannot open file " + source + ".000");
    ClickThroughWindow(form_->Button3);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Exists("holiday movie.avi.019"));
  QImage icon = form_->windowIcon().pixmap(32, 32).toImage();
  EXPECT_TRUE(icon.save(QString::fromUtf8(VARNOP_SCREENSHOT_DIR) + QStringLiteral("/icon.png")));
  EXPECT_EQ(saved_, (std::vector<std::string>{"options-slice.png", "options-unslice.png", "progress-running.png",
                                              "progress-finished.png", "error-box.png"}));
}

}  // namespace
