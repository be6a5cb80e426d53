// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The buttons at work on real files: the two runs with their busy cursor, the
// errors that keep or leave the "Options" page, Cancel and the frame's close
// in the middle of a run, and browsing with the shared file-open dialog.
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/PushButton.h"

namespace {

// 100 bytes in megabytes: small chunks, many of them.
const QString kHundredBytes = QStringLiteral("0.0000953674316");

// Pads the index to three digits: 0 gives ".000" and 19 gives ".019". Even the longest int, with
// its sign, the dot and the final null, takes 13 of the 16 characters.
std::string ChunkFile(const std::string& base, int index) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03d", index);
  return base + suffix;
}

// What the page and the cursor were at each pass of PumpEvents.
struct RunTrace {
  // Has to be checked along with the two flags below: they start true and can only be cleared by a
  // pass, so a run without passes would leave them true.
  int passes = 0;
  bool alwaysBusy = true;
  bool alwaysOnProgressPage = true;
  bool finishedSeen = false;
};

// Common base of the run tests: it records the window's state at each pass and writes chunk series
// with known contents.
class RunTest : public WindowTest {
protected:
  // Installs the recorder as the host's BeforePump hook, replacing an earlier one. The hook keeps
  // a reference to trace, so trace must outlive the run. The optional callback comes after the
  // recording, so a click or close it starts cannot alter what this pass records.
  void Trace(RunTrace& trace, std::function<void(int)> more = {}) {
    host_->BeforePump = [this, &trace, more](int pass) {
      ++trace.passes;
      QCursor* cursor = QApplication::overrideCursor();
      // overrideCursor() is null while no override is set, so a normal cursor clears the flag just
      // as a wrong shape does.
      trace.alwaysBusy &= cursor != nullptr && cursor->shape() == Qt::WaitCursor;
      trace.alwaysOnProgressPage &= form_->MainPages->currentIndex() == 1;
      trace.finishedSeen |= form_->StatusLabel2->text() == "Finished" || form_->StatusLabel4->text() == "Finished";
      if (more) more(pass);
    };
  }

  // Cuts one continuous pattern into pieces of 100 bytes, so a correct join of 4 chunks must equal
  // Pattern(400), and a swapped or lost chunk shows up as a difference.
  void WriteChunks(const std::string& base, int count) {
    std::string all = Pattern(static_cast<size_t>(count) * 100);
    for (int i = 0; i < count; ++i) {
      // Declared inside the loop so that each file is flushed and closed before the next one is
      // opened, and all of them before a run reads them.
      QFile file(QString::fromStdString(Path(ChunkFile(base, i))));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(all.data() + i * 100, 100);
    }
  }
};

// The parameter is the state of the "Delete Source File" box.
class SliceRunTest : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SliceRunTest, CutsTheSourceWithTheBusyCursorAndEndsOnOk) {
  bool deleteSource = GetParam();
  // 250 bytes in chunks of 100 give pieces of 100, 100 and 50 bytes: three passes, and a shorter
  // last chunk.
  WriteFile("source.bin", 250);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  // The text lies just under the wanted size: 0.0000953674316 times 1048576 is about 99.99999996.
  // The chunks compared below hold 100 bytes, so the size has to be rounded; cutting off the
  // fraction would give 99.
  form_->Edit2->setText(kHundredBytes);
  form_->CheckBox1->setChecked(deleteSource);
  RunTrace trace;
  Trace(trace);
  int code = RunLoop([&] {
    // The whole run takes place inside this click, which is why the checks right after it already
    // see the finished state.
    ClickThroughWindow(form_->Button4);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the normal cursor is back";
    EXPECT_EQ(form_->StatusLabel2->text(), "Finished");
    EXPECT_EQ(form_->StatusLabel4->text(), "Finished");
    EXPECT_EQ(form_->Button3->text(), "OK");
    // After a finished run the window waits on its OK button, and this click is what ends the loop
    // with code 0.
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(trace.passes, 3);
  EXPECT_TRUE(trace.alwaysBusy);
  EXPECT_TRUE(trace.alwaysOnProgressPage);
  std::string source = Pattern(250);
  EXPECT_EQ(ReadFile("source.bin.000"), source.substr(0, 100));
  EXPECT_EQ(ReadFile("source.bin.001"), source.substr(100, 100));
  EXPECT_EQ(ReadFile("source.bin.002"), source.substr(200, 50));
  EXPECT_FALSE(Exists("source.bin.003"));
  EXPECT_EQ(Exists("source.bin"), !deleteSource);
  EXPECT_EQ(form_->StatusLabel1->text(), "Slicing file \"source.bin\"");
}

INSTANTIATE_TEST_SUITE_P(Behaviour, SliceRunTest, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "DeleteSource" : "KeepSource"; });

// The path has to come in through the command line. QString::fromStdString, which the other tests
// use to fill the box, decodes UTF-8 and would replace the lone 0xe9 byte, so the text would name
// a different file.
TEST_F(RunTest, ANameThatIsNoValidTextIsSlicedAsTheCommandLineGaveIt) {
  std::string source = Path("caf") + "\xe9.bin";  // a Latin-1 name: no valid UTF-8
  std::ofstream(source, std::ios::binary) << Pattern(150);
  Create({"varnop", "/s", source});
  form_->Edit2->setText(kHundredBytes);
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    EXPECT_EQ(form_->StatusLabel2->text(), "Finished");
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  // Looks for the chunks by the original bytes of the name, so a run that wrote them under a
  // converted name fails here. 150 bytes make two chunks.
  EXPECT_TRUE(std::filesystem::exists(source + ".000"));
  EXPECT_TRUE(std::filesystem::exists(source + ".001"));
}

// The parameter is the state of the "Delete Source Files" box.
class UnsliceRunTest : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnsliceRunTest, JoinsTheSeriesWithTheBusyCursor) {
  bool deleteChunks = GetParam();
  WriteChunks("joined.bin", 4);
  Create();
  // Brings the unslice tab to the front, since the click goes through the window and Button5 must
  // be showing to receive it.
  form_->PageControl1->setCurrentIndex(1);
  form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  form_->CheckBox2->setChecked(deleteChunks);
  RunTrace trace;
  Trace(trace);
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button5);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  // One pass for each of the four chunks, as in a slice.
  EXPECT_EQ(trace.passes, 4);
  EXPECT_TRUE(trace.alwaysBusy);
  EXPECT_EQ(ReadFile("joined.bin"), Pattern(400));
  EXPECT_EQ(Exists("joined.bin.000"), !deleteChunks);
  EXPECT_EQ(Exists("joined.bin.003"), !deleteChunks);
  EXPECT_EQ(form_->StatusLabel2->text(), "Finished");
}

INSTANTIATE_TEST_SUITE_P(Behaviour, UnsliceRunTest, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "DeleteChunks" : "KeepChunks"; });

// A chunk-size text refused before anything else happens.
struct SizeError {
  const char* name;
  const char* locale;
  const char* text;
  const char* shown;
  const char* corrected;  // a text that then works, in the same locale
};

std::ostream& operator<<(std::ostream& out, const SizeError& e) { return out << e.name; }

class ChunkSizeErrorTest : public RunTest, public ::testing::WithParamInterface<SizeError> {};

// The refused size must leave no trace: same page, same tab, the typed text kept, no pass of
// PumpEvents and no chunk file. The same window then has to complete a slice, which shows that the
// refusal left no state behind that blocks the next run.
TEST_P(ChunkSizeErrorTest, KeepsTheOptionsPageAndCursorAndSliceWorksOnceCorrected) {
  const SizeError& e = GetParam();
  WriteFile("source.bin", 1000);
  QLocale locale(QString::fromLatin1(e.locale));
  Create({"varnop"}, [locale] { return locale; });
  ShowAndActivate();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->Edit2->setText(QString::fromLatin1(e.text));
  BoxCloser closer;
  bool cursorNeverBusy = true;
  // Looks at the cursor while the box is open. The flag starts true and would stay so if no box
  // came, so the count of boxes is asserted as well.
  closer.OnBox = [&](QMessageBox&) { cursorNeverBusy = QApplication::overrideCursor() == nullptr; };
  ClickThroughWindow(form_->Button4);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text, QString::fromLatin1(e.shown));
  EXPECT_TRUE(cursorNeverBusy);
  EXPECT_EQ(form_->MainPages->currentIndex(), 0);
  EXPECT_EQ(form_->PageControl1->currentIndex(), 0);
  EXPECT_EQ(form_->Edit2->text(), QString::fromLatin1(e.text));
  EXPECT_EQ(host_->Pumps, 0);
  EXPECT_FALSE(Exists("source.bin.000"));

  form_->Edit2->setText(QString::fromLatin1(e.corrected));
  ClickThroughWindow(form_->Button4);
  // Each corrected size is at least one megabyte, so the 1000 bytes fit into the first chunk and
  // it equals the whole source.
  EXPECT_EQ(ReadFile("source.bin.000"), Pattern(1000));
  EXPECT_EQ(form_->Button3->text(), "OK");
}

// The large values fail at different steps. 8796093022208 is 2^43, and times 2^20 bytes that is
// 2^63, one more than a signed 64-bit integer holds. 1e5000 is already too large to be read as a
// number. 1e4930 can still be read as an extended-precision value, whose range ends near
// 1.19e4932, but multiplying by 1048576 takes it past that end. The two locale rows show that only
// the locale's own decimal sign is accepted.
INSTANTIATE_TEST_SUITE_P(
    Behaviour, ChunkSizeErrorTest,
    ::testing::Values(
        SizeError{"NotANumber", "C", "abc", "'abc' is not a valid floating point value.", "1.35"},
        SizeError{"BlanksKept", "C", " 1.5 MB", "' 1.5 MB' is not a valid floating point value.", "1.5"},
        SizeError{"PointInCommaLocale", "de_DE", "1.35", "'1.35' is not a valid floating point value.", "1,35"},
        SizeError{"CommaInPointLocale", "en_US", "1,35", "'1,35' is not a valid floating point value.", "1.35"},
        SizeError{"TooLargeForBytes", "C", "8796093022208", "Invalid floating point operation.", "4095"},
        SizeError{"TextOutOfRange", "C", "1e5000", "'1e5000' is not a valid floating point value.", "1e0"},
        SizeError{"BytesOverflow", "C", "1e4930", "Floating point overflow.", "1e0"}),
    [](const auto& row) { return std::string(row.param.name); });

// Errors raised once the run has begun, and the one an unslice raises first.
TEST_F(RunTest, EmptyPathShowsProgressPageThenTheErrorAndCancelEnds) {
  Create();
  BoxCloser closer;
  // No page has index -1, so the check below fails if the box never opened.
  int pageDuringBox = -1;
  bool cursorNormalDuringBox = false;
  // Page and cursor are sampled while the box is open, because the busy cursor has to be gone
  // before the user reads the message and not only after closing it.
  closer.OnBox = [&](QMessageBox&) {
    pageDuringBox = form_->MainPages->currentIndex();
    cursorNormalDuringBox = QApplication::overrideCursor() == nullptr;
  };
  int code = RunLoop([&] {
    ClickThroughWindow(form_->Button4);
    // The failed run stays on the progress page with its button still reading "Cancel", so the
    // deferred click on it is what ends the loop.
    EXPECT_EQ(form_->Button3->text(), "Cancel");
    EXPECT_EQ(form_->StatusLabel2->text(), "Reading source file");
    Later([&] { ClickThroughWindow(form_->Button3); });
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text, "Cannot open file .");
  EXPECT_EQ(closer.Seen[0].title, "Varnop");
  EXPECT_EQ(pageDuringBox, 1);
  EXPECT_TRUE(cursorNormalDuringBox);
}

// An error that comes before the switch to the progress page, unlike the one for an empty path.
// The chunk size is used only by slice rows.
struct EarlyError {
  const char* name;
  bool unslice;
  std::string path;  // relative to the test folder when not empty
  const char* text;  // chunk size
  std::string shown;
};

std::ostream& operator<<(std::ostream& out, const EarlyError& e) { return out << e.name; }

class EarlyErrorTest : public RunTest, public ::testing::WithParamInterface<EarlyError> {};

TEST_P(EarlyErrorTest, LeavesTheOptionsPageWithTheNormalCursor) {
  const EarlyError& e = GetParam();
  WriteFile("source.bin", 1000);
  Create();
  ShowAndActivate();
  // Path puts the test folder in front, so the overlong name grows further: 4100 letters and
  // ".000" already make 4104 characters, above the limit of 4096 named in the message.
  QString path = QString::fromStdString(Path(e.path));
  if (e.unslice) {
    form_->PageControl1->setCurrentIndex(1);
    form_->UnsliceFile->setText(path);
  } else {
    form_->SliceFile->setText(path);
    form_->Edit2->setText(QString::fromLatin1(e.text));
  }
  BoxCloser closer;
  bool cursorNormalDuringBox = false;
  closer.OnBox = [&](QMessageBox&) { cursorNormalDuringBox = QApplication::overrideCursor() == nullptr; };
  ClickThroughWindow(e.unslice ? form_->Button5 : form_->Button4);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].text.toStdString(), e.shown);
  EXPECT_TRUE(cursorNormalDuringBox);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form_->MainPages->currentIndex(), 0);
  EXPECT_EQ(form_->PageControl1->currentIndex(), e.unslice ? 1 : 0);
  // The button changes to "OK" when a run finishes, so "Cancel" shows that none did.
  EXPECT_EQ(form_->Button3->text(), "Cancel");
}

INSTANTIATE_TEST_SUITE_P(Behaviour, EarlyErrorTest,
                         ::testing::Values(EarlyError{"UnslicePathTooLong", true, std::string(4100, 'a') + ".000", "",
                                                      "Format result longer than 4096 characters."},
                                           EarlyError{"NegativeChunkSize", false, "source.bin", "-1",
                                                      "Chunk size must not be negative."}),
                         [](const auto& row) { return std::string(row.param.name); });

// Cancel in the middle of a run: the run stops at the next chunk boundary.
struct CancelCase {
  const char* name;
  bool unslice;
  // Counted from 1, so it also equals the number of passes a cancelled run may make.
  int pass;  // the pass of PumpEvents in which the click is handled
};

std::ostream& operator<<(std::ostream& out, const CancelCase& c) { return out << c.name; }

class CancelTest : public RunTest, public ::testing::WithParamInterface<CancelCase> {};

// Both a source and a chunk series are set up whichever run is tested. 2000 bytes in chunks of 100
// and a series of 20 files give either run 20 steps, so a cancel at pass 6 falls well before the
// end.
TEST_P(CancelTest, EndsAfterTheCurrentChunkWithoutFinishing) {
  const CancelCase& c = GetParam();
  WriteFile("source.bin", 2000);
  WriteChunks("joined.bin", 20);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->Edit2->setText(kHundredBytes);
  // Both delete boxes are ticked on purpose: without them, finding the source and the chunks
  // afterwards would say nothing about the cancel.
  form_->CheckBox1->setChecked(true);
  form_->UnsliceFile->setText(QString::fromStdString(Path("joined.bin.000")));
  form_->CheckBox2->setChecked(true);
  if (c.unslice) form_->PageControl1->setCurrentIndex(1);
  RunTrace trace;
  Trace(trace, [&](int pass) {
    // Queued just before the events are pumped, so that this same pass handles the click. The
    // check in AfterPump and the pass count both depend on that.
    if (pass == c.pass) Later([&] { ClickThroughWindow(form_->Button3); });
  });
  bool endingAfterThePass = false;
  host_->AfterPump = [&](int pass) {
    if (pass == c.pass) endingAfterThePass = app_->Terminated();
  };
  int code = RunLoop([&] { ClickThroughWindow(c.unslice ? form_->Button5 : form_->Button4); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(endingAfterThePass) << "the pass that handled the click also took the quit request";
  // No further pass may follow the one that handled the click: a cancel at pass 6 leaves the count
  // at 6, not 7.
  EXPECT_EQ(trace.passes, c.pass);
  EXPECT_FALSE(trace.finishedSeen);
  EXPECT_NE(form_->StatusLabel2->text(), "Finished");
  EXPECT_EQ(form_->Button3->text(), "Cancel");
  EXPECT_TRUE(form_->FCancelled);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A cancelled run puts nothing of its own under a final name and deletes nothing.
  if (c.unslice) {
    EXPECT_FALSE(Exists("joined.bin")) << "a partial join was put in place";
    EXPECT_TRUE(Exists("joined.bin.019")) << "no chunk is deleted after a cancel";
  } else {
    EXPECT_FALSE(Exists(ChunkFile("source.bin", 0))) << "a chunk of a cancelled slice was put in place";
    EXPECT_TRUE(Exists("source.bin")) << "the source stays after a cancel";
  }
}

INSTANTIATE_TEST_SUITE_P(Behaviour, CancelTest,
                         ::testing::Values(CancelCase{"SliceAtFirstChunk", false, 1},
                                           CancelCase{"SliceAtSixthChunk", false, 6},
                                           CancelCase{"UnsliceAtSixthChunk", true, 6}),
                         [](const auto& row) { return std::string(row.param.name); });

// Closing from the frame differs from Cancel: the application is marked as ending, but FCancelled
// stays false, so the slice carries on through its remaining chunks and the loop then ends without
// a click on OK.
TEST_F(RunTest, FrameCloseDuringASliceWritesEveryChunkThenEndsByItself) {
  WriteFile("source.bin", 2000);
  Create();
  form_->SliceFile->setText(QString::fromStdString(Path("source.bin")));
  form_->Edit2->setText(kHundredBytes);
  RunTrace trace;
  Trace(trace, [&](int pass) {
    if (pass == 6) CloseFromFrame(form_.get());
  });
  // Stays true only if the end request is absent in passes 1 to 5 and present from pass 6 to the
  // last one.
  bool endingFromPassSix = true;
  host_->AfterPump = [&](int pass) {
    if (pass >= 6) endingFromPassSix &= app_->Terminated();
    if (pass < 6) endingFromPassSix &= !app_->Terminated();
  };
  int code = RunLoop([&] { ClickThroughWindow(form_->Button4); }, 5000);
  EXPECT_EQ(code, 0) << "ends without waiting for the user";
  EXPECT_TRUE(endingFromPassSix);
  // 2000 bytes in chunks of 100 make 20 passes, 14 of them after the close; the last chunk holds
  // bytes 1900 to 1999.
  EXPECT_EQ(trace.passes, 20);
  EXPECT_FALSE(form_->FCancelled);
  EXPECT_EQ(form_->StatusLabel2->text(), "Finished");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Exists(ChunkFile("source.bin", i))) << i;
  EXPECT_EQ(ReadFile("source.bin.019"), Pattern(2000).substr(1900));
}

// Browsing: the dialog as a user meets it.
class BrowseTest : public RunTest {
protected:
  // Runs act on the dialog once it shows; the dialog must then be closed by act.
  void WhenDialogShows(std::function<void(OpenFileDialog&)> act) {
    auto* poll = new QTimer(form_.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      // Gives null when there is no modal window or when it is of another type, and the timer then
      // tries again 10 ms later.
      auto* dialog = dynamic_cast<OpenFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // Stopped before act, which may wait and so process events; a running timer would then call
      // act a second time. Deletion is deferred because the timer is still emitting its signal.
      poll->stop();
      poll->deleteLater();
      act(*dialog);
    });
    poll->start();
  }

  // Enters a path by mouse and keyboard and confirms it, returning once the dialog has closed or
  // the tries are used up.
  void Choose(OpenFileDialog& dialog, const QString& path) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Typed as a user types: into the focused field. Qt's dialog rewrites an
    // unfocused field with the name it finds selected in its folder's list.
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }));
    name->selectAll();
    TypeThroughWindow(&dialog, path);
    EXPECT_EQ(name->text(), path);
    KeyThroughWindow(&dialog, Qt::Key_Return);
    // The name field's completion list opens whenever the folder has been read; if it
    // came up just before Return, Return only took the completion: close it, press again.
    for (int tries = 0; tries < 50 && dialog.isVisible(); ++tries) {
      QTest::qWait(20);
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      KeyThroughWindow(&dialog, Qt::Key_Return);
    }
  }
};

TEST_F(BrowseTest, ChosenNameFillsThePathAndTheNextDialogStartsWithIt) {
  WriteFile("chosen.bin", 10);
  QString existing = QString::fromStdString(Path("chosen.bin"));
  Create();
  ShowAndActivate();
  QPoint shownAt, expectedAt;
  WhenDialogShows([&](OpenFileDialog& dialog) {
    shownAt = dialog.pos();
    // Worked out from the frame's size, which includes the title bar and borders, and from the
    // screen the dialog is really on, so the test does not depend on the display it runs on.
    expectedAt = OpenFileDialog::OnScreenPosition(dialog.screen()->geometry(), dialog.frameGeometry().size());
    Choose(dialog, existing);
  });
  ClickThroughWindow(form_->Button1);
  EXPECT_EQ(form_->SliceFile->text(), existing);
  EXPECT_EQ(shownAt, expectedAt);

  form_->PageControl1->setCurrentIndex(1);
  form_->UnsliceFile->setText(QStringLiteral("typed before"));
  QStringList startedWith;
  QString startedIn;
  WhenDialogShows([&](OpenFileDialog& dialog) {
    // Read while the dialog is open and before Escape, as these are the values it offers the user.
    // The first dialog was opened from the other tab, so finding its file here shows that both
    // browse buttons share one memory.
    startedWith = dialog.selectedFiles();
    startedIn = dialog.directory().absolutePath();
    KeyThroughWindow(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no completion list outlives the dialog";
  ClickThroughWindow(form_->Button2);
  EXPECT_EQ(startedWith, QStringList{existing});
  EXPECT_EQ(startedIn, folder_.path());
  EXPECT_EQ(form_->UnsliceFile->text(), "typed before") << "a cancelled dialog changes nothing";
  // Cancelling also keeps the remembered name, so a later dialog would still start with the file
  // chosen first.
  EXPECT_EQ(form_->OpenDialogFileName, existing);
  EXPECT_FALSE(form_->OpenDialog->isVisible());
}

TEST_F(BrowseTest, NameInAFolderThatDoesNotExistIsTakenAndOfferedAgain) {
  QString wanted = folder_.filePath(QStringLiteral("new folder/part.bin"));
  Create();
  ShowAndActivate();
  WhenDialogShows([&](OpenFileDialog& dialog) { Choose(dialog, wanted); });
  ClickThroughWindow(form_->Button1);
  EXPECT_EQ(form_->SliceFile->text(), wanted);

  // Confirming the next dialog as it opens gives the same name back.
  form_->PageControl1->setCurrentIndex(1);
  // Nothing is typed here: Return alone confirms the name the dialog opened with, so the
  // remembered path must survive even though its folder does not exist.
  WhenDialogShows([&](OpenFileDialog& dialog) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    KeyThroughWindow(&dialog, Qt::Key_Return);
  });
  ClickThroughWindow(form_->Button2);
  EXPECT_EQ(form_->UnsliceFile->text(), wanted);
}

TEST_F(WindowTest, TheDialogStopsFollowingItsFolderOnceARunStarts) {
  Create();
  // The file system model is an inner object of Qt's file dialog, so it is looked up by type; the
  // assertion stops the test if the dialog has none.
  auto* model = form_->OpenDialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->testOption(QFileSystemModel::DontWatchForChanges)) << "a shown dialog sees new files";
  form_->StartProgress("Slicing file \"movie.avi\"");
  EXPECT_TRUE(model->testOption(QFileSystemModel::DontWatchForChanges))
      << "the chunks a run writes must not make it read its folder again";
}

struct Centring {
  const char* label;
  QRect screen;
  QSize window;
  QPoint at;
};
// GoogleTest prefers PrintTo when it prints a parameter, so a failing row appears under its label.
void PrintTo(const Centring& row, std::ostream* out) { *out << row.label; }

class CentringTest : public ::testing::TestWithParam<Centring> {};

// The offsets are added to the screen's corner. For EvenFreeSpace, (1024 - 500) / 2 = 262 and (768
// - 300) / 3 = 156.
TEST_P(CentringTest, HalfTheFreeWidthLeftAndAThirdOfTheFreeHeightAbove) {
  EXPECT_EQ(OpenFileDialog::CentredPosition(GetParam().screen, GetParam().window), GetParam().at);
}

// With odd free space the fraction is dropped: 523 / 2 gives 261 and 467 / 3 gives 155.
// SecondScreen adds its left edge, 1920 + 680 / 2 = 2260. In the last row -201 / 2 gives -100 and
// -5 / 3 gives -1, so this function may return a point outside the screen.
INSTANTIATE_TEST_SUITE_P(Behaviour, CentringTest,
                         ::testing::Values(Centring{"EvenFreeSpace", {0, 0, 1024, 768}, {500, 300}, {262, 156}},
                                           Centring{"OddFreeSpace", {0, 0, 1024, 768}, {501, 301}, {261, 155}},
                                           Centring{"SecondScreen", {1920, 0, 1280, 1024}, {600, 400}, {2260, 208}},
                                           // Integer division rounds toward zero, also below zero.
                                           Centring{"LargerThanTheScreen", {0, 0, 800, 600}, {1001, 605}, {-100, -1}}),
                         [](const ::testing::TestParamInfo<Centring>& row) { return std::string(row.param.label); });

class OnScreenTest : public ::testing::TestWithParam<Centring> {};

// Uses the same centring, but each axis is held at the screen's own left or top edge when the
// window is too large for it. WiderThanTheScreen gets x = 0 in place of -100, while its height is
// still centred: (600 - 300) / 3 = 100.
TEST_P(OnScreenTest, CentresWhereTheWindowFitsAndKeepsItsTopLeftOnTheScreen) {
  EXPECT_EQ(OpenFileDialog::OnScreenPosition(GetParam().screen, GetParam().window), GetParam().at);
}

// LargerThanASecondScreen shows that the limit is the screen's corner and not zero: centring gives
// 1920 - 10 and 100 - 2, and the result is held at 1920 and 100.
INSTANTIATE_TEST_SUITE_P(
    Behaviour, OnScreenTest,
    ::testing::Values(Centring{"FitsCentred", {0, 0, 1024, 768}, {501, 301}, {261, 155}},
                      Centring{"JustFits", {0, 0, 800, 600}, {800, 600}, {0, 0}},
                      Centring{"WiderThanTheScreen", {0, 0, 800, 600}, {1001, 300}, {0, 100}},
                      Centring{"TallerThanTheScreen", {0, 0, 800, 600}, {400, 605}, {200, 0}},
                      Centring{"LargerThanTheScreen", {0, 0, 800, 600}, {1001, 605}, {0, 0}},
                      Centring{"LargerThanASecondScreen", {1920, 100, 1280, 1024}, {1300, 1030}, {1920, 100}},
                      Centring{"FitsASecondScreen", {1920, 0, 1280, 1024}, {600, 400}, {2260, 208}}),
    [](const ::testing::TestParamInfo<Centring>& row) { return std::string(row.param.label); });

}  // namespace
