// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// What the terminal says besides errors, the window says too: a run's notices
// in one information box over the finished page, after which the page's OK
// ends the program as before.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

#include "WindowSupport.h"
#include "widgets/PushButton.h"

namespace {

// A file that no one, root included, can delete while it lives (the
// immutable flag of ext4, btrfs and XFS); cleared again on every way out.
class Undeletable {
public:
  explicit Undeletable(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    int flags = 0;
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_IMMUTABLE_FL;
    set_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~Undeletable() {
    int flags = 0;
    if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  bool Set() const { return set_; }

private:
  int fd_;
  bool set_ = false;
};

struct NoticeCase {
  const char* name;
  bool staleChunks;  // chunks .005 to .009 of an earlier, longer series beside the source
  // The box's text and informative text, "<dir>/" standing for the test folder.
  std::vector<std::string> textLinesBeginWith;  // in any order
  const char* informative;
};

std::ostream& operator<<(std::ostream& out, const NoticeCase& c) { return out << c.name; }

class NoticeBoxTest : public WindowTest, public ::testing::WithParamInterface<NoticeCase> {
protected:
  std::string Expanded(std::string text) const {
    for (size_t at; (at = text.find("<dir>/")) != std::string::npos;) text.replace(at, 6, Path("") + "/");
    return text;
  }
};

// A slice of 500 bytes into chunks of 100 that is to delete its source and cannot.
TEST_P(NoticeBoxTest, OneInformationBoxOverTheFinishedPageThenOkEnds) {
  const NoticeCase& c = GetParam();
  WriteFile("source.bin", 500);
  if (c.staleChunks)
    for (int number = 5; number < 10; ++number) WriteFile("source.bin.00" + std::to_string(number), 100);
  Undeletable source(Path("source.bin"));
  if (!source.Set()) GTEST_SKIP() << "the test folder's file system has no immutable flag";
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->Edit2->setText(QStringLiteral("0.000095367431640625"));  // 100 bytes
  form_->CheckBox1->setChecked(true);
  BoxCloser closer;
  QString pageButton;
  closer.OnBox = [&](QMessageBox&) { pageButton = form_->Button3->text(); };
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    Later([&] { ClickThroughWindow(form_->Button3); });
  });

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app_->Terminated()) << "the page's OK ends the program";
  ASSERT_EQ(closer.Seen.size(), 1u);
  const BoxSeen& box = closer.Seen[0];
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.format, Qt::PlainText);
  EXPECT_EQ(pageButton, "OK") << "the box shows over the finished page";
  QStringList lines = box.text.split(u'\n');
  ASSERT_EQ(static_cast<size_t>(lines.size()), c.textLinesBeginWith.size()) << box.text.toStdString();
  // One line per notice, in the order the run told them.
  for (const std::string& begin : c.textLinesBeginWith) {
    QString wanted = QString::fromStdString(Expanded(begin));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(wanted); }),
              1)
        << box.text.toStdString();
  }
  for (const QString& line : lines) EXPECT_TRUE(line.endsWith(u'.')) << line.toStdString();
  EXPECT_EQ(box.informativeText.toStdString(), Expanded(c.informative));
  EXPECT_EQ(ReadFile("source.bin"), Pattern(500)) << "the source stays";
  EXPECT_EQ(ReadFile("source.bin.004"), Pattern(500).substr(400));
}

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeBoxTest,
    ::testing::Values(
        NoticeCase{"DeletionRefused", false, {"Cannot delete file <dir>/source.bin."}, "Operation not permitted."},
        NoticeCase{"StaleChunksAndDeletionRefused",
                   true,
                   {"<dir>/source.bin.005 to <dir>/source.bin.009", "Cannot delete file <dir>/source.bin."},
                   "Cannot delete file <dir>/source.bin (Operation not permitted)."}),
    [](const auto& row) { return std::string(row.param.name); });

// A run with nothing to tell shows no box.
TEST_F(WindowTest, AFinishedRunWithoutNoticesShowsNoBox) {
  WriteFile("source.bin", 500);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  BoxCloser closer(0);
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(closer.Seen.empty());
}

}  // namespace
