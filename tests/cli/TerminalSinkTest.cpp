// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The progress line against a clock of the test's own: what each call draws,
// how often the figures are redrawn between steps, and how they read.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "cli/StatusLine.h"
#include "cli/TerminalSink.h"
#include "cli/TransferFigures.h"

namespace varnop::clitest {
namespace {

using cli::TerminalSink;

// Signed 64 bits, as are the byte counts the tests compare: the size cases go up to INT64_MAX, and
// 1536 * 1024 * kMiB would overflow 32 bits.
constexpr int64_t kMiB = 1048576;

// An in-memory file for the sink to draw into: no terminal, so nothing is cut
// to a width, and every byte can be read back.
class Canvas {
public:
  // A throw from the constructor means the destructor never runs, so close() only gets a
  // descriptor that was really opened.
  Canvas() : fd_(memfd_create("canvas", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  }
  ~Canvas() { close(fd_); }
  // A copy would hold the same descriptor number and close it a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Lent, not given: the canvas still closes it, so declare the canvas before the sink that draws
  // into it.
  int Fd() const { return fd_; }
  // Reads by position with pread, which leaves the file offset alone. The sink's writes share that
  // offset, so a test may look at the canvas between two calls and the next write still lands at
  // the end.
  std::string Shown() const {
    std::string shown;
    char buffer[4096];
    ssize_t got;
    for (off_t at = 0; (got = pread(fd_, buffer, sizeof buffer, at)) > 0; at += got)
      shown.append(buffer, static_cast<size_t>(got));
    return shown;
  }
  // The lines drawn after the title, each begun by "\r", without the blanks
  // that wipe a longer line before.
  std::vector<std::string> Lines() const {
    std::string shown = Shown();
    std::vector<std::string> lines;
    // Starts at the first "\r", so anything before it is skipped, and a canvas without one gives
    // an empty list. Text that has no "\r" of its own, such as a notice, stays part of the line
    // before it; the notice test therefore compares Shown().
    for (size_t at = shown.find('\r'); at != std::string::npos;) {
      size_t next = shown.find('\r', at + 1);
      std::string line = shown.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole line is erased.
      line.erase(line.find_last_not_of(" \n") + 1);
      lines.push_back(line);
      at = next;
    }
    return lines;
  }

private:
  int fd_;
};

struct Clock {
  // In milliseconds: 7000 reads as 0:00:07. It moves only when a test sets it.
  Tick now = 0;
  // The function holds a pointer to this clock, so later changes of now are seen by the sink; the
  // clock must outlive the sink and stay where it is.
  TickSource Source() {
    return [this] { return now; };
  }
};

// Zero columns means no limit on the width. The width is copied into its function, whereas canvas
// and clock are only referred to and must outlive the sink.
TerminalSink DrawingSink(const Canvas& canvas, Clock& clock, size_t columns = 0) {
  return TerminalSink(
      canvas.Fd(), true, [] { return false; }, clock.Source(), [columns] { return columns; });
}

constexpr int64_t kGiB = 1024 * kMiB;

// A slice of 9 GiB into three chunks, as the core reports it, at the times
// the clock says; the line is drawn at most every 200 ms.
void SliceNineGiB(TerminalSink& sink, Clock& clock) {
  sink.NameRun("movie.avi", true);
  sink.StartProgress("Slicing file \"movie.avi\"");
  sink.Step({ProgressStep::kReadingSource, 0, 0, 0});  // the first state: drawn at once
  // The clock still stands at 0, so neither this nor the next step is drawn; they only update the
  // state that the redraw at 7 s shows as chunk 1 of 3.
  sink.BytesCopied(0, 9 * kGiB);
  sink.Step({ProgressStep::kWritingChunk, 0, 3, 0});
  clock.now = 7000;
  // The redraw shows 3072 MiB in 7 s, 439 MiB/s, and 14 s left for the other 6 GiB.
  sink.BytesCopied(3 * kGiB, 9 * kGiB);
  sink.Step({ProgressStep::kWritingChunk, 1, 3, 33});  // too soon after the bytes
  clock.now = 250000;
  // Speed and time left have different bases here. The speed covers the stretch since the last
  // redraw: 3072 MiB in 243 s, 12.6 MiB/s. The time left uses the mean of the whole run: 6144 MiB
  // in 250 s is 24.6 MiB/s, so 3 GiB more take 125 s. The percentage comes from the bytes, 6 of 9
  // rounded down to 66; the step with 67 follows too late for this redraw.
  sink.BytesCopied(6 * kGiB, 9 * kGiB);
  sink.Step({ProgressStep::kWritingChunk, 2, 3, 67});
  clock.now = 375000;
  // All bytes are copied, yet the line stops at 99% with 19 of 20 bar cells filled; only the
  // finished step ends the run.
  sink.BytesCopied(9 * kGiB, 9 * kGiB);
  // Drawn at once although no time has passed since the last redraw: the summary is not held back
  // by the interval. The EndLine() after it must not add a second newline, which the width test
  // counts.
  sink.Step({ProgressStep::kFinished, 0, 0, 100});
  sink.EndLine();
}

struct WidthCase {
  const char* label;
  size_t columns;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.label; }

class LineWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(LineWidth, DropsTheBarThenTheLeastUsefulFieldsAndEndsInOneSummary) {
  const WidthCase& c = GetParam();
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock, c.columns);

  SliceNineGiB(sink, clock);

  EXPECT_EQ(canvas.Lines(), c.lines);
  // One line stays: the summary, blanks covering what the line before it left.
  std::string shown = canvas.Shown();
  // Redraws go back with "\r" and must not feed a line; the single newline is the one after the
  // summary.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
  EXPECT_EQ(shown.back(), '\n');
  for (const std::string& line : canvas.Lines())
    if (c.columns > 0 && line.rfind("sliced ", 0) != 0) {
      // Strictly narrower than the terminal. The summary is exempt: its 47 characters are expected
      // whole even at 40 and 12 columns.
      EXPECT_LT(line.size(), c.columns) << line;
    }
}

const char kSummary[] = "sliced movie.avi: 3 chunks, 9.00 GiB in 0:06:15";

// Fields go in this order: bar, elapsed time, speed, bytes, time left. With its bar gone the third
// chunk's line has exactly 60 characters, which fits 80 columns but not 60, so the elapsed time
// goes too and 51 remain. At 40 the speed goes as well, leaving 39. At 12 even "chunk 1 of 3" is
// one character too long and is cut.
INSTANTIATE_TEST_SUITE_P(
    Widths, LineWidth,
    ::testing::Values(
        WidthCase{
            "Unlimited",
            0,
            {"starting  0%  [....................]  0:00:00",
             "chunk 1 of 3  33%  [######..............]  3.00 GiB of 9.00 GiB  439 MiB/s  0:00:07  14 s left",
             "chunk 2 of 3  66%  [#############.......]  6.00 GiB of 9.00 GiB  12.6 MiB/s  0:04:10  2 min 5 s left",
             "chunk 3 of 3  99%  [###################.]  9.00 GiB of 9.00 GiB  24.6 MiB/s  0:06:15", kSummary}},
        WidthCase{"EightyColumns",
                  80,
                  {"starting  0%  [....................]  0:00:00",
                   "chunk 1 of 3  33%  3.00 GiB of 9.00 GiB  439 MiB/s  0:00:07  14 s left",
                   "chunk 2 of 3  66%  6.00 GiB of 9.00 GiB  12.6 MiB/s  0:04:10  2 min 5 s left",
                   "chunk 3 of 3  99%  9.00 GiB of 9.00 GiB  24.6 MiB/s  0:06:15", kSummary}},
        WidthCase{
            "SixtyColumns",
            60,
            {"starting  0%  [....................]  0:00:00", "chunk 1 of 3  33%  3.00 GiB of 9.00 GiB  14 s left",
             "chunk 2 of 3  66%  6.00 GiB of 9.00 GiB  2 min 5 s left",
             "chunk 3 of 3  99%  9.00 GiB of 9.00 GiB  24.6 MiB/s", kSummary}},
        WidthCase{"FortyColumns",
                  40,
                  {"starting  0%  0:00:00", "chunk 1 of 3  33%  14 s left", "chunk 2 of 3  66%  2 min 5 s left",
                   "chunk 3 of 3  99%  9.00 GiB of 9.00 GiB", kSummary}},
        WidthCase{"TwelveColumns", 12, {"starting", "chunk 1 of", "chunk 2 of", "chunk 3 of", kSummary}}),
    LabelOf<WidthCase>);

// However often the core reports steps or bytes, the line is redrawn once
// per interval, and the latest state is the one drawn.
TEST(ProgressLine, IsRedrawnAtMostFiveTimesASecond) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock);
  sink.NameRun("f", false);
  sink.StartProgress("Unslicing file \"f\"");
  sink.Step({ProgressStep::kFindingChunks, 0, 0, 0});
  for (int64_t number = 1; number <= 100000; ++number) {
    clock.now += 1;
    // The step comes before the bytes of the same millisecond, so it is the call that triggers the
    // redraw: at 200 ms it carries index 199, shown as chunk 200.
    sink.Step({ProgressStep::kReadingChunk, number - 1, 100000, 0});
    sink.BytesCopied(number, 100000);
  }
  sink.Step({ProgressStep::kFinished, 0, 0, 100});
  sink.EndLine();

  std::vector<std::string> lines = canvas.Lines();
  // 100 s: the first state, then one line per 200 ms, then the summary.
  ASSERT_EQ(lines.size(), 1u + 100000 / TerminalSink::kRedrawInterval + 1);
  // With an interval of 200 ms the count above is 1 + 500 + 1 = 502 lines.
  EXPECT_EQ(lines[0], "finding chunks  0%  [....................]  0:00:00");
  EXPECT_EQ(lines[1].substr(0, 31), "chunk 200 of 100000  0%  [.....");
  EXPECT_EQ(lines[2].substr(0, 20), "chunk 400 of 100000 ");
  // 100000 bytes / 1024 = 97.7 KiB, and 100000 ms = 1 min 40 s.
  EXPECT_EQ(lines.back(), "joined f: 100000 chunks, 97.7 KiB in 0:01:40");
}

// A repair joins nothing: its summary names the series and the time alone.
TEST(ProgressLine, ARepairSaysWhatItRepaired) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock);
  // The second argument picks "sliced" or "joined" for the summary; the third, when true, makes it
  // "repaired" and leaves out chunks and bytes.
  sink.NameRun("f", false, true);
  sink.StartProgress("Repairing file \"f\"");
  sink.Step({ProgressStep::kCheckingSeries, 0, 0, 0});
  clock.now += 3000;
  sink.Step({ProgressStep::kRebuilding, 0, 1, 0});
  sink.Step({ProgressStep::kFinished, 0, 0, 100});
  sink.EndLine();
  std::vector<std::string> lines = canvas.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "checking  0%  [....................]  0:00:00");
  EXPECT_EQ(lines.back(), "repaired f in 0:00:03");
}

// An error or a stop comes between two redraws: the line first shows where the run was.
TEST(ProgressLine, EndLineDrawsTheLatestStateFirst) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock);
  sink.NameRun("f", true);
  sink.StartProgress("Slicing file \"f\"");
  sink.Step({ProgressStep::kReadingSource, 0, 0, 0});
  sink.BytesCopied(0, 300);
  sink.Step({ProgressStep::kWritingChunk, 0, 3, 0});
  sink.BytesCopied(100, 300);
  sink.Step({ProgressStep::kWritingChunk, 1, 3, 33});
  // The clock never left 0, so everything since the first step is still undrawn. No finished step
  // came, so the line ends in a newline without a summary. The speed must survive a run of zero
  // length: 97.7 KiB/s is what 100 B in 1 ms would give.
  sink.EndLine();

  EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"starting  0%  [....................]  0:00:00",
                                                      "chunk 2 of 3  33%  [######..............]  100 B of 300 B  "
                                                      "97.7 KiB/s  0:00:00"}));
  EXPECT_EQ(canvas.Shown().back(), '\n');
}

TEST(ProgressLine, ANoticeTakesALineOfItsOwnWhetherDrawnOrNot) {
  for (bool draw : {true, false}) {
    Canvas canvas;
    Clock clock;
    TerminalSink sink(
        canvas.Fd(), draw, [] { return false; }, clock.Source(), [] { return size_t{0}; });
    sink.NameRun("f", true);
    sink.StartProgress("Slicing file \"f\"");
    sink.Step({ProgressStep::kReadingSource, 0, 0, 0});
    sink.Notice("f.003 to f.009 are left from an earlier series");
    clock.now = 1000;
    sink.Step({ProgressStep::kFinished, 0, 0, 100});
    std::string notice = "varnop-cli: f.003 to f.009 are left from an earlier series.\n";
    if (draw) {
      // The notice first ends the open progress line, then adds the program's name and the full
      // stop. The summary starts on a fresh line, so no blanks pad it although it is shorter than
      // the line drawn before. EndLine() is not called: the finished step writes its own newline.
      EXPECT_EQ(canvas.Shown(), "\rstarting  0%  [....................]  0:00:00\n" + notice +
                                    "\rsliced f: 0 chunks, 0 B in 0:00:01\n");
    } else {
      EXPECT_EQ(canvas.Shown(), notice);
    }
  }
}

TEST(ProgressLine, ASinkNotAskedToDrawWritesNothing) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink(
      canvas.Fd(), false, [] { return false; }, clock.Source());
  sink.StartProgress("Slicing file \"f\"");
  sink.Step({ProgressStep::kWritingChunk, 0, 1, 0});
  // Far beyond the redraw interval, so the silence cannot be due to a redraw that was not yet due.
  clock.now = 5000;
  sink.BytesCopied(kMiB, 2 * kMiB);
  sink.Step({ProgressStep::kFinished, 0, 0, 100});
  sink.EndLine();
  EXPECT_EQ(canvas.Shown(), "");
}

struct WordsCase {
  const char* label;
  ProgressStep step;
  std::string words;
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.label; }

// The fixture has the name of the function it tests, so the call must be written with cli::, as in
// the three suites below.
class StepWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(StepWords, CountChunksFromOne) { EXPECT_EQ(cli::StepWords(GetParam().step), GetParam().words); }

// Indexes count from 0 and the words from 1, without a cap at the total: index 5 of 5 reads "chunk
// 6 of 5". The last case starts at 2^32; cut to 32 bits it would read "chunk 1 of 2".
INSTANTIATE_TEST_SUITE_P(
    Steps, StepWords,
    ::testing::Values(WordsCase{"SliceStart", {ProgressStep::kReadingSource, 0, 0, 0}, "starting"},
                      WordsCase{"FirstWritten", {ProgressStep::kWritingChunk, 0, 3, 0}, "chunk 1 of 3"},
                      WordsCase{"LastWritten", {ProgressStep::kWritingChunk, 2, 3, 67}, "chunk 3 of 3"},
                      WordsCase{"PastTheCount", {ProgressStep::kWritingChunk, 5, 5, 100}, "chunk 6 of 5"},
                      WordsCase{"UnsliceStart", {ProgressStep::kFindingChunks, 0, 0, 0}, "finding chunks"},
                      WordsCase{"FirstRead", {ProgressStep::kReadingChunk, 0, 3, 33}, "chunk 1 of 3"},
                      WordsCase{"Long", {ProgressStep::kReadingChunk, 1000, 2000, 50}, "chunk 1001 of 2000"},
                      WordsCase{"BeyondThirtyTwoBits",
                                {ProgressStep::kWritingChunk, 4294967296, 4294967298, 99},
                                "chunk 4294967297 of 4294967298"}),
    LabelOf<WordsCase>);

struct DurationCase {
  const char* label;
  int64_t seconds;
  std::string text;
};

void PrintTo(const DurationCase& c, std::ostream* out) { *out << c.label; }

class SpokenDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(SpokenDuration, ReadsAsAPersonSaysIt) { EXPECT_EQ(cli::SpokenDuration(GetParam().seconds), GetParam().text); }

// From one hour on the seconds are dropped, not rounded: 3 h 17 min 59 s reads "3 h 17 min".
INSTANTIATE_TEST_SUITE_P(Durations, SpokenDuration,
                         ::testing::Values(DurationCase{"OneSecond", 1, "1 s"}, DurationCase{"LastSeconds", 59, "59 s"},
                                           DurationCase{"OneMinute", 60, "1 min 0 s"},
                                           DurationCase{"MinutesAndSeconds", 125, "2 min 5 s"},
                                           DurationCase{"LastMinute", 3599, "59 min 59 s"},
                                           DurationCase{"OneHour", 3600, "1 h 0 min"},
                                           DurationCase{"HoursAndMinutes", 3 * 3600 + 17 * 60 + 59, "3 h 17 min"}),
                         LabelOf<DurationCase>);

struct SizeCase {
  const char* label;
  int64_t bytes;
  std::string text;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.label; }

class BinarySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BinarySize, ReadsInAtMostThreeFiguresOfTheLargestUnit) {
  EXPECT_EQ(cli::BinarySize(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BinarySize,
                         ::testing::Values(SizeCase{"Nothing", 0, "0 B"}, SizeCase{"LastBytes", 1023, "1023 B"},
                                           SizeCase{"OneKiB", 1024, "1.00 KiB"}, SizeCase{"AndAHalf", 1536, "1.50 KiB"},
                                           SizeCase{"RoundsUpToTenWithOneDecimal", 10235, "10.0 KiB"},
                                           SizeCase{"JustBelowAHundred", 102348, "99.9 KiB"},
                                           SizeCase{"RoundsUpToAHundredWithNone", 102349, "100 KiB"},
                                           SizeCase{"LastKiB", 1048063, "1023 KiB"},
                                           SizeCase{"RoundsUpToTheNextUnit", 1048064, "1.00 MiB"},
                                           SizeCase{"JustBelowThreeMiB", 3 * kMiB - 1, "3.00 MiB"},
                                           SizeCase{"OneGiB", 1024 * kMiB, "1.00 GiB"},
                                           SizeCase{"TiB", 1536 * 1024 * kMiB, "1.50 TiB"},
                                           SizeCase{"Largest", INT64_MAX, "8.00 EiB"}),
                         LabelOf<SizeCase>);

struct ElapsedCase {
  const char* label;
  int64_t milliseconds;
  std::string text;
};

void PrintTo(const ElapsedCase& c, std::ostream* out) { *out << c.label; }

class ElapsedText : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedText, ReadsAsAStopwatch) { EXPECT_EQ(cli::ElapsedText(GetParam().milliseconds), GetParam().text); }

// Part seconds are cut off, so 999 ms is still 0:00:00. Hours run on past a day: 100000 s = 27 h
// 46 min 40 s.
INSTANTIATE_TEST_SUITE_P(Times, ElapsedText,
                         ::testing::Values(ElapsedCase{"Start", 0, "0:00:00"},
                                           ElapsedCase{"WholeSecondsOnly", 999, "0:00:00"},
                                           ElapsedCase{"MinuteAndSeconds", 65000, "0:01:05"},
                                           ElapsedCase{"LastSecondOfAnHour", 3599999, "0:59:59"},
                                           ElapsedCase{"MoreThanADay", 100000000, "27:46:40"}),
                         LabelOf<ElapsedCase>);

}  // namespace
}  // namespace varnop::clitest
