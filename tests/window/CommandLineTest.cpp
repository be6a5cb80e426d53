// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The command line as FormCreate applies it: a switch, then the path, joined
// from the parameters after it and kept exactly; or a file alone, whose name
// chooses the tab. Nothing starts by itself.
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include "WindowSupport.h"

namespace {

// Creates the window from argument lists and compares its two path boxes, current tab and chunk
// size with a table of expected values. A row holds only the parameters after the program's path;
// the test puts a path in front, hands the list to Create and reads the controls straight
// afterwards. The last test instead runs the event loop with a watcher on the window, which proves
// that the same state is already there when the first show event arrives.
enum class Tab { Slice, Unslice };

// An empty sliceFile or unsliceFile means that the box must stay empty; neither may be nullptr,
// since both are compared with a std::string. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct CommandLine {
  const char* name;
  std::vector<std::string> parameters;  // after the program's own path
  Tab tab;
  const char* sliceFile;
  const char* unsliceFile;
};

// GoogleTest prints a failing row through this operator; without it the row would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const CommandLine& c) { return out << c.name; }

class CommandLineTest : public WindowTest, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLineTest, FillsThePathAndChoosesTheTab) {
  const CommandLine& c = GetParam();
  std::vector<std::string> argv = {"/usr/bin/varnop"};
  argv.insert(argv.end(), c.parameters.begin(), c.parameters.end());
  Create(argv);
  // Compared as UTF-8 bytes, so a lost blank, tab or line end fails the row just as a wrong letter
  // does.
  EXPECT_EQ(form_->SliceFile->text().toStdString(), c.sliceFile);
  EXPECT_EQ(form_->UnsliceFile->text().toStdString(), c.unsliceFile);
  EXPECT_EQ(form_->PageControl1->currentIndex(), c.tab == Tab::Slice ? 0 : 1);
  EXPECT_EQ(form_->MainPages->currentIndex(), 0);
  EXPECT_EQ(form_->Edit2->text(), "1.35");
  EXPECT_FALSE(form_->FCancelled);
  EXPECT_EQ(host_->Pumps, 0) << "nothing runs until a button is pressed";
}

// The parameters after a switch are joined with one blank each, so an empty one still leaves its
// blank: "/s", "", "/data/report.doc" gives " /data/report.doc". Switches match whole and in lower
// case; "/S" with a path is just two parameters and fills nothing. A lone parameter goes to the
// unslice box if its name ends in a dot and three or more digits with something before the dot:
// "movie.avi.1234" does, "movie.avi.00" and ".000" do not.
INSTANTIATE_TEST_SUITE_P(
    Window, CommandLineTest,
    ::testing::Values(
        CommandLine{
            "PathInTwoParameters", {"/s", "/data/My", "Files/report.doc"}, Tab::Slice, "/data/My Files/report.doc", ""},
        CommandLine{
            "PathInOneParameter", {"/s", "/data/My Files/report.doc"}, Tab::Slice, "/data/My Files/report.doc", ""},
        CommandLine{
            "BlanksAroundKept", {"/s", " \t /data/report.doc \t\n"}, Tab::Slice, " \t /data/report.doc \t\n", ""},
        CommandLine{"TrailingBlankNamesItsOwnFile", {"/s", "T "}, Tab::Slice, "T ", ""},
        CommandLine{"TrailingBlankOfAChunk", {"/u", "T.000 "}, Tab::Unslice, "", "T.000 "},
        CommandLine{"ControlsInsideKept", {"/s", "/data/a\tb  c"}, Tab::Slice, "/data/a\tb  c", ""},
        CommandLine{"EmptyParameterFirst", {"/s", "", "/data/report.doc"}, Tab::Slice, " /data/report.doc", ""},
        CommandLine{"EmptyParameterLast", {"/s", "/data/report.doc", ""}, Tab::Slice, "/data/report.doc ", ""},
        CommandLine{"Unslice", {"/u", "/backup/disk.img.000"}, Tab::Unslice, "", "/backup/disk.img.000"},
        CommandLine{"UnsliceInThreeParts", {"/u", "a", "b", "c.000"}, Tab::Unslice, "", "a b c.000"},
        CommandLine{"NonAsciiPath", {"/s", "/data/f\xC3\xBCr.doc"}, Tab::Slice, "/data/f\xC3\xBCr.doc", ""},
        CommandLine{"ToolkitOptionIsAPath", {"/s", "-platform", "xcb"}, Tab::Slice, "-platform xcb", ""},
        CommandLine{"CapitalSwitch", {"/S", "/data/report.doc"}, Tab::Slice, "", ""},
        CommandLine{"CapitalUnsliceSwitch", {"/U", "/data/report.doc"}, Tab::Slice, "", ""},
        CommandLine{"SwitchAlone", {"/s"}, Tab::Slice, "", ""},
        CommandLine{"UnsliceSwitchAlone", {"/u"}, Tab::Slice, "", ""},
        CommandLine{"FileAlone", {"/data/report.doc"}, Tab::Slice, "/data/report.doc", ""},
        CommandLine{"FileAloneWithBlanks", {" /data/my report.doc "}, Tab::Slice, " /data/my report.doc ", ""},
        CommandLine{"ChunkAlone", {"/data/movie.avi.000"}, Tab::Unslice, "", "/data/movie.avi.000"},
        CommandLine{"LaterChunkAlone", {"/data/movie.avi.017"}, Tab::Unslice, "", "/data/movie.avi.017"},
        CommandLine{"ChunkOfFourDigitsAlone", {"movie.avi.1234"}, Tab::Unslice, "", "movie.avi.1234"},
        CommandLine{"TwoDigitsAreNoChunk", {"/data/movie.avi.00"}, Tab::Slice, "/data/movie.avi.00", ""},
        CommandLine{"DigitsWithoutDotAreNoChunk", {"/data/movie000"}, Tab::Slice, "/data/movie000", ""},
        CommandLine{"HiddenNumberIsNoChunk", {"/data/.000"}, Tab::Slice, "/data/.000", ""},
        CommandLine{"LetterAfterTheNumber", {"/data/movie.000a"}, Tab::Slice, "/data/movie.000a", ""},
        CommandLine{"EmptyFileAlone", {""}, Tab::Slice, "", ""},
        CommandLine{"TwoPaths", {"/data/a.doc", "/data/b.doc"}, Tab::Slice, "", ""},
        CommandLine{"LongerSwitch", {"/slice", "/data/report.doc"}, Tab::Slice, "", ""},
        CommandLine{"DashSwitch", {"-s", "/data/report.doc"}, Tab::Slice, "", ""},
        CommandLine{"Nothing", {}, Tab::Slice, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The command line is in place when the window first shows.
TEST_F(WindowTest, WindowFirstShowsWithTheCommandLineApplied) {
  Create({"varnop", "/u", "/backup/disk.img.000"});
  // An event filter sees the show event before the window handles it. The starting values, a null
  // path and tab -1, match no expectation, so the test also fails if no show event comes.
  struct FirstShow : QObject {
    int shows = 0;
    QString path;
    int tab = -1;
    TForm1* form = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      // The counter moves only on show events, because the type is tested first; a later show
      // cannot overwrite what the first one recorded.
      if (event->type() == QEvent::Show && shows++ == 0) {
        path = form->UnsliceFile->text();
        tab = form->PageControl1->currentIndex();
      }
      return false;
    }
  } watcher;
  watcher.form = form_.get();
  // Installed before the loop runs, as the show to be recorded happens in there.
  form_->installEventFilter(&watcher);
  int code = RunLoop([this] { CloseFromFrame(form_.get()); });
  form_->removeEventFilter(&watcher);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(watcher.path, "/backup/disk.img.000");
  EXPECT_EQ(watcher.tab, 1);
}

}  // namespace
