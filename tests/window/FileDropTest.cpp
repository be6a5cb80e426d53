// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// Files dragged from a file manager onto the window: the local path of the
// first file goes into the path box of the tab the drop lands on, as plain
// text, and nothing starts; web addresses and plain texts are refused.
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

#include "WindowSupport.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/FileDrop.h"
#include "widgets/PushButton.h"

namespace {

// Sends drags through the window and checks the answers to enter, move and drop together with what
// the controls hold afterwards. For each row Fill builds the dragged data, At turns the named spot
// into window coordinates, and DragThroughWindow delivers both and returns the answers. Two
// further tests cover the actions a drag source offers and the slicing of a dropped path. The last
// table leaves the window out and gives raw URL lists to FileDrop::LocalFileOf.
enum class Data { File, FileNameWithEscapes, TwoFiles, WebAddress, PlainText, FileAfterWebAddress };

// Where the pointer is when the drop happens.
enum class Spot {
  SliceBox,
  ChunkSizeBox,
  SliceLabel,
  BrowseButton,
  SliceButton,
  UnsliceBox,
  SliceTabTab,
  UnsliceTabTab,
  WindowMargin,
  ProgressPage
};

// A refused drop has taken false, both paths "" and tabAfter equal to tabShown. The two tabs
// differ only where the drop lands on the tab of the page not shown, which also brings that page
// to the front.
struct DropCase {
  const char* name;
  int tabShown;  // PageControl1's tab before the drop
  Spot spot;
  Data data;
  bool taken;
  const char* slice;    // SliceFile afterwards: a file name in the test folder, or "" for untouched
  const char* unslice;  // UnsliceFile afterwards, the same way
  int tabAfter;
};

std::ostream& operator<<(std::ostream& out, const DropCase& c) { return out << c.name; }

const char* kFirst = "holiday movie.avi";
const char* kSecond = "notes.txt";
// The literal is split before "Bob" because B is a hexadecimal digit and would be read as part of
// the escape \x9C. In a URL a bare "#" would start the fragment and "%" an escape, so a path that
// is not decoded properly comes out changed.
const char* kEscaped =
    "50% #1 f\xC3\xBCr \xE2\x80\x9C"
    "Bob\xE2\x80\x9D.avi";  // needs escapes in a URL
// Put into both boxes before a drop, so that an untouched box can be told from one that was
// emptied.
const QString kBefore = QStringLiteral("typed before");

// The plain TEST_F tests below share this fixture for its helpers; they must not call GetParam,
// which has a value only in a TEST_P.
class FileDropTest : public WindowTest, public ::testing::WithParamInterface<DropCase> {
protected:
  QString File(const char* name) const { return QString::fromStdString(Path(name)); }
  // Percent-encoded as in a real list: "holiday movie.avi" ends up as "holiday%20movie.avi".
  QByteArray Url(const char* name) const { return QUrl::fromLocalFile(File(name)).toEncoded(); }

  // The data as a file manager offers it: the list of URLs, and a text beside it.
  void Fill(QMimeData& data, Data kind) const {
    QByteArray list;
    switch (kind) {
      case Data::File: list = Url(kFirst) + "\r\n"; break;
      case Data::FileNameWithEscapes: list = Url(kEscaped) + "\r\n"; break;
      case Data::TwoFiles: list = Url(kFirst) + "\r\n" + Url(kSecond) + "\r\n"; break;
      case Data::WebAddress: list = "https://example.org/holiday%20movie.avi\r\n"; break;
      case Data::FileAfterWebAddress: list = "https://example.org/a.avi\r\n" + Url(kFirst) + "\r\n"; break;
      // Returns before a URL list is set. The text is the path of a file that exists, so a refusal
      // comes from the format and not from a bad path.
      case Data::PlainText: data.setText(File(kFirst)); return;
    }
    data.setData(QStringLiteral("text/uri-list"), list);
    // A QLineEdit accepts dropped text by itself. With this text present, a box that handled the
    // drop on its own would show the URL instead of the path, and the test would notice.
    data.setText(QString::fromUtf8(list));
  }

  QPoint Centre(QWidget* widget) const { return widget->mapTo(form_.get(), widget->rect().center()); }

  QPoint At(Spot spot) {
    QTabBar* tabs = form_->PageControl1->tabBar();
    switch (spot) {
      case Spot::SliceBox: return Centre(form_->SliceFile);
      case Spot::ChunkSizeBox: return Centre(form_->Edit2);
      case Spot::SliceLabel: return Centre(form_->Label3);
      case Spot::BrowseButton: return Centre(form_->Button1);
      case Spot::SliceButton: return Centre(form_->Button4);
      case Spot::UnsliceBox: return Centre(form_->UnsliceFile);
      // tabRect is in the tab bar's coordinates, so the point is mapped from the bar and not from
      // PageControl1.
      case Spot::SliceTabTab: return tabs->mapTo(form_.get(), tabs->tabRect(0).center());
      case Spot::UnsliceTabTab: return tabs->mapTo(form_.get(), tabs->tabRect(1).center());
      // This point belongs to neither tab's page in the table: the tab shown at the time decides
      // which box is filled.
      case Spot::WindowMargin: return {3, 3};
      case Spot::ProgressPage: return Centre(form_->Button3);
    }
    return {};
  }

  // An empty name stands for "untouched" and gives back the earlier text; any other name becomes
  // its full path in the test folder.
  QString Expected(const char* name, const QString& untouched) const { return *name == '\0' ? untouched : File(name); }
};

TEST_P(FileDropTest, PutsTheFirstLocalFileIntoThePathBoxOfItsTab) {
  const DropCase& c = GetParam();
  WriteFile(kFirst, 100);
  WriteFile(kSecond, 10);
  WriteFile(kEscaped, 10);
  Create();
  ShowAndActivate();
  // The old text also shows that a drop replaces the content: a path inserted beside it would not
  // equal the expected one.
  form_->SliceFile->setText(kBefore);
  form_->UnsliceFile->setText(kBefore);
  form_->PageControl1->setCurrentIndex(c.tabShown);
  // Has to come before At is called, since the spot is then the centre of a button on the progress
  // page.
  if (c.spot == Spot::ProgressPage) form_->StartProgress("Slicing file \"x\"");
  const QString chunkSize = form_->Edit2->text();
  QMimeData data;
  Fill(data, c.data);

  DragAnswer answer = DragThroughWindow(form_.get(), At(c.spot), data);

  EXPECT_EQ(answer.enterAccepted, c.taken) << "the cursor tells at once whether it can drop";
  EXPECT_EQ(answer.moveAccepted, c.taken);
  EXPECT_EQ(answer.dropAccepted, c.taken);
  // A file manager that is told "moved" may remove its own copy.
  EXPECT_EQ(answer.action, c.taken ? Qt::CopyAction : Qt::IgnoreAction);
  EXPECT_EQ(form_->SliceFile->text(), Expected(c.slice, kBefore));
  EXPECT_EQ(form_->UnsliceFile->text(), Expected(c.unslice, kBefore));
  EXPECT_EQ(form_->Edit2->text(), chunkSize);
  EXPECT_EQ(form_->PageControl1->currentIndex(), c.tabAfter);
  // Nothing starts: no pass of an operation, no chunk on disk.
  EXPECT_EQ(host_->Pumps, 0);
  EXPECT_EQ(form_->MainPages->currentIndex(), c.spot == Spot::ProgressPage ? 1 : 0);
  // The first chunk would carry the source's name with ".000" added, so its absence shows that no
  // slicing began.
  EXPECT_FALSE(Exists(std::string(kFirst) + ".000"));
}

// Within a page the exact spot makes no difference: label, button and chunk size box all lead to
// that tab's path box. In WebAddressFirstIsRefused a local file follows the web address, yet the
// drag is refused, because the first entry alone decides.
INSTANTIATE_TEST_SUITE_P(
    Window, FileDropTest,
    ::testing::Values(
        DropCase{"OntoTheSliceBox", 0, Spot::SliceBox, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheChunkSizeBox", 0, Spot::ChunkSizeBox, Data::File, true, kFirst, "", 0},
        DropCase{"OntoALabelOfTheSliceTab", 0, Spot::SliceLabel, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheBrowseButton", 0, Spot::BrowseButton, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheSliceButtonStartsNothing", 0, Spot::SliceButton, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheUnsliceBox", 1, Spot::UnsliceBox, Data::File, true, "", kFirst, 1},
        DropCase{"OntoTheUnsliceTabFromTheSliceTab", 0, Spot::UnsliceTabTab, Data::File, true, "", kFirst, 1},
        DropCase{"OntoTheSliceTabFromTheUnsliceTab", 1, Spot::SliceTabTab, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheWindowMarginOnTheSliceTab", 0, Spot::WindowMargin, Data::File, true, kFirst, "", 0},
        DropCase{"OntoTheWindowMarginOnTheUnsliceTab", 1, Spot::WindowMargin, Data::File, true, "", kFirst, 1},
        DropCase{"NameThatNeedsEscapesInAUrl", 0, Spot::SliceBox, Data::FileNameWithEscapes, true, kEscaped, "", 0},
        DropCase{"TwoFilesGiveTheFirst", 0, Spot::SliceBox, Data::TwoFiles, true, kFirst, "", 0},
        DropCase{"WebAddressIsRefused", 0, Spot::SliceBox, Data::WebAddress, false, "", "", 0},
        DropCase{"WebAddressFirstIsRefused", 0, Spot::SliceBox, Data::FileAfterWebAddress, false, "", "", 0},
        DropCase{"PlainTextIsRefused", 0, Spot::SliceBox, Data::PlainText, false, "", "", 0},
        DropCase{"PlainTextOntoTheChunkSizeBoxIsRefused", 0, Spot::ChunkSizeBox, Data::PlainText, false, "", "", 0},
        DropCase{"NothingIsTakenOnTheProgressPage", 0, Spot::ProgressPage, Data::File, false, "", "", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FileDropTest, AMoveOnlyDragIsRefusedSoTheFileManagerKeepsTheFile) {
  WriteFile(kFirst, 100);
  Create();
  ShowAndActivate();
  QMimeData data;
  Fill(data, Data::File);
  DragAnswer answer = DragThroughWindow(form_.get(), At(Spot::SliceBox), data, Qt::MoveAction);
  EXPECT_FALSE(answer.dropAccepted);
  EXPECT_TRUE(form_->SliceFile->text().isEmpty());
  // The same data is dragged again with a link offered beside the move: the link is chosen, and
  // the refusal before it has left nothing behind that blocks this drop.
  DragAnswer link = DragThroughWindow(form_.get(), At(Spot::SliceBox), data, Qt::MoveAction | Qt::LinkAction);
  EXPECT_TRUE(link.dropAccepted);
  EXPECT_EQ(link.action, Qt::LinkAction);
  EXPECT_EQ(form_->SliceFile->text(), File(kFirst));
}

TEST_F(FileDropTest, ADroppedPathIsSlicedAsItStands) {
  WriteFile(kEscaped, 250);
  Create();
  ShowAndActivate();
  // Times 1048576 this is a hair under 100, and it counts as 100 after rounding.
  form_->Edit2->setText(QStringLiteral("0.0000953674316"));  // 100 bytes
  QMimeData data;
  Fill(data, Data::FileNameWithEscapes);
  ASSERT_TRUE(DragThroughWindow(form_.get(), At(Spot::SliceBox), data).dropAccepted);
  BoxCloser closer;  // a path that cannot be opened must not leave the test waiting
  ClickThroughWindow(form_->Button4);
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(closer.Seen.empty()) << closer.Seen.front().text.toStdString();
  EXPECT_EQ(form_->Button3->text(), "OK");
  // 250 bytes in chunks of 100 give .000 and .001 in full and .002 with the last 50, from offset
  // 200 on.
  EXPECT_EQ(ReadFile(std::string(kEscaped) + ".002"), Pattern(250).substr(200));
}

// nullptr leaves the format out of the data altogether, while "" offers a list with nothing in it.
// An empty path means that no local file was found.
struct MimeCase {
  const char* name;
  const char* uriList;  // nullptr: no list at all
  const char* text;     // nullptr: no text
  const char* path;     // what LocalFileOf gives
};

std::ostream& operator<<(std::ostream& out, const MimeCase& c) { return out << c.name; }

// LocalFileOf works on the data alone, so no window is created here.
class LocalFileOfTest : public ::testing::TestWithParam<MimeCase> {};

TEST_P(LocalFileOfTest, ReadsTheFirstEntryOfTheList) {
  const MimeCase& c = GetParam();
  QMimeData data;
  if (c.uriList != nullptr) data.setData(QStringLiteral("text/uri-list"), c.uriList);
  if (c.text != nullptr) data.setText(QString::fromUtf8(c.text));
  // QString's comparison treats null and empty as equal, so either passes where "" is expected.
  EXPECT_EQ(FileDrop::LocalFileOf(&data), QString::fromUtf8(c.path));
}

// Escapes are decoded and lines starting with "#" are passed over. A file URL counts with no host
// or with localhost, but not with another machine's name, whose path would mean a different file
// here. Text is not consulted, even if it holds a valid file URL.
INSTANTIATE_TEST_SUITE_P(
    Window, LocalFileOfTest,
    ::testing::Values(MimeCase{"OneFile", "file:///data/movie.avi\r\n", nullptr, "/data/movie.avi"},
                      MimeCase{"EscapedBlankAndUmlaut", "file:///data/f%C3%BCr%20mich.avi\r\n", nullptr,
                               "/data/f\xC3\xBCr mich.avi"},
                      MimeCase{"HostOfThisMachine", "file://localhost/data/movie.avi\r\n", nullptr, "/data/movie.avi"},
                      MimeCase{"CommentLineSkipped", "# from a file manager\r\nfile:///data/a\r\n", nullptr, "/data/a"},
                      MimeCase{"WebAddress", "https://example.org/movie.avi\r\n", nullptr, ""},
                      MimeCase{"NetworkShare", "smb://server/share/movie.avi\r\n", nullptr, ""},
                      MimeCase{"FileOfAnotherMachine", "file://server.example.org/data/movie.avi\r\n", nullptr, ""},
                      MimeCase{"TextThatLooksLikeAUrl", nullptr, "file:///data/movie.avi", ""},
                      MimeCase{"TextPath", nullptr, "/data/movie.avi", ""}, MimeCase{"EmptyList", "", nullptr, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
