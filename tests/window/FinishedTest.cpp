// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The page says a run is finished only once it is: no chunk of a run, the
// last one included, shows "100% complete", "Finished" or OK while it works.
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <fstream>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/PushButton.h"

namespace {

// 100 bytes in megabytes.
const QString kHundredBytes = QStringLiteral("0.0000953674316");

struct EndCase {
  const char* name;
  bool unslice;
  size_t bytes;  // of the source, or of the one chunk joined
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

class TheEndOfARunTest : public WindowTest, public ::testing::WithParamInterface<EndCase> {
protected:
  // True when the page looks finished at some pass between two chunks.
  bool finishedLookSeen_ = false;
  int passes_ = 0;

  void WatchEachPass() {
    host_->BeforePump = [this](int) {
      ++passes_;
      finishedLookSeen_ |= form_->Button3->text() == "OK" || form_->StatusLabel3->text() == "100% complete" ||
                           form_->StatusLabel2->text() == "Finished" || form_->StatusLabel4->text() == "Finished";
    };
  }
};

TEST_P(TheEndOfARunTest, OnlyTheEndOfTheRunShowsIt) {
  const EndCase& c = GetParam();
  WriteFile(c.unslice ? "joined.bin.000" : "source.bin", c.bytes);
  Create();
  if (c.unslice) {
    form_->PageControl1->setCurrentIndex(1);
    form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  } else {
    form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
    form_->Edit2->setText(kHundredBytes);
  }
  WatchEachPass();
  int code = RunLoop([&] {
    ClickThroughWindow(c.unslice ? form_->Button5 : form_->Button4);
    EXPECT_EQ(form_->Button3->text(), "OK");
    EXPECT_EQ(form_->StatusLabel3->text(), "100% complete");
    EXPECT_EQ(form_->StatusLabel2->text(), "Finished");
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(passes_, c.unslice ? 1 : static_cast<int>(c.bytes / 100));
  EXPECT_FALSE(finishedLookSeen_) << "a pass between two chunks looked finished";
}

INSTANTIATE_TEST_SUITE_P(Finished, TheEndOfARunTest,
                         // A join of one chunk announced it at 100 before copying it; a slice of
                         // 200 chunks announced its last at 199 / 200, which rounds to 100.
                         ::testing::Values(EndCase{"JoinOfOneChunk", true, 5000},
                                           EndCase{"SliceOf200Chunks", false, 20000}),
                         [](const auto& row) { return std::string(row.param.name); });

// An error at the end of the last chunk shows its box over a page that is still at work.
TEST_F(WindowTest, AnErrorInTheLastChunkShowsOverAPageStillAtWork) {
  WriteFile("joined.bin.000", 100);
  WriteFile("joined.bin.001", 100);
  {
    // A checksum file that gives the joined file the digest of no bytes at all.
    std::ofstream sums(Path("joined.bin.sha256"));
    sums << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  joined.bin\n";
  }
  Create();
  form_->PageControl1->setCurrentIndex(1);
  form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  BoxCloser closer;
  QString buttonDuringBox, percentDuringBox, stepDuringBox;
  closer.OnBox = [&](QMessageBox&) {
    buttonDuringBox = form_->Button3->text();
    percentDuringBox = form_->StatusLabel3->text();
    stepDuringBox = form_->StatusLabel2->text();
  };
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button5);
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text, QString::fromStdString(Path("joined.bin") + " does not match its checksum in " +
                                                        Path("joined.bin.sha256") + "."));
  EXPECT_EQ(buttonDuringBox, "Cancel");
  EXPECT_EQ(percentDuringBox, "99% complete");
  EXPECT_EQ(stepDuringBox, "Reading chunk 2 of 2");
  EXPECT_TRUE(Exists("joined.bin.001"));
  EXPECT_FALSE(Exists("joined.bin")) << "a join that does not match puts nothing in place";
}

}  // namespace
