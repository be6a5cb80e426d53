// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The progress line against a clock of the test's own: what each call draws,
// how often the figures are redrawn between steps, and how they read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "cli/TerminalSink.h"
#include "cli/TransferFigures.h"

namespace varnop::clitest {
namespace {

using cli::TerminalSink;

constexpr int64_t kMiB = 1048576;

// An in-memory file for the sink to draw into: no terminal, so nothing is cut
// to a width, and every byte can be read back.
class Canvas {
public:
  Canvas() : fd_(memfd_create("canvas", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  }
  ~Canvas() { close(fd_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int Fd() const { return fd_; }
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
    for (size_t at = shown.find('\r'); at != std::string::npos;) {
      size_t next = shown.find('\r', at + 1);
      std::string line = shown.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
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
  Tick now = 0;
  TickSource Source() {
    return [this] { return now; };
  }
};

TerminalSink DrawingSink(const Canvas& canvas, Clock& clock) {
  return TerminalSink(canvas.Fd(), true, [] { return false; }, clock.Source());
}

const std::string kEmpty = "0% complete  [....................]  ";

TEST(ProgressLine, ShowsBytesRateAndElapsedTimeBetweenTheBarAndTheTimeLine) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock);

  sink.StartProgress("Slicing file \"f\"");
  sink.SetProgress("Reading source file", 0);
  sink.BytesCopied(0, 10 * kMiB);  // just drawn: not again
  sink.SetProgress("Writing chunk 0 of 1", 0);
  clock.now = 100;
  sink.BytesCopied(1 * kMiB, 10 * kMiB);  // too soon
  clock.now = 200;
  sink.BytesCopied(2 * kMiB, 10 * kMiB);  // the average until a second has passed
  clock.now = 1000;
  sink.BytesCopied(3 * kMiB, 10 * kMiB);  // the first second: 3 MiB in it
  clock.now = 1500;
  sink.BytesCopied(8 * kMiB, 10 * kMiB);  // within the next second: its rate is not known yet
  clock.now = 1600;
  sink.BytesCopied(9 * kMiB, 10 * kMiB);  // too soon
  clock.now = 2000;
  sink.BytesCopied(9 * kMiB, 10 * kMiB);  // the second second: 6 MiB in it
  clock.now = 2050;
  sink.BytesCopied(10 * kMiB, 10 * kMiB);  // too soon
  sink.SetProgress("Finished", 100);  // a step is drawn at once; the rate is the whole run's
  sink.EndLine();

  std::string shown = canvas.Shown();
  EXPECT_EQ(shown.substr(0, shown.find('\r')), "Slicing file \"f\"\n");
  EXPECT_EQ(shown.back(), '\n');
  const std::string writing = "Writing chunk 0 of 1  " + kEmpty;
  EXPECT_EQ(canvas.Lines(),
            (std::vector<std::string>{"Reading source file  " + kEmpty + "Calculating time remaining",
                                      writing + "0 B of 10.0 MiB  0 B/s  0:00:00  Calculating time remaining",
                                      writing + "2.00 MiB of 10.0 MiB  10.0 MiB/s  0:00:00  Calculating time remaining",
                                      writing + "3.00 MiB of 10.0 MiB  3.00 MiB/s  0:00:01  Calculating time remaining",
                                      writing + "8.00 MiB of 10.0 MiB  3.00 MiB/s  0:00:01  Calculating time remaining",
                                      writing + "9.00 MiB of 10.0 MiB  6.00 MiB/s  0:00:02  Calculating time remaining",
                                      "Finished  100% complete  [####################]  10.0 MiB of 10.0 MiB  "
                                      "4.88 MiB/s  0:00:02  Finished"}));
}

// However often the core reports, the line is redrawn once per interval.
TEST(ProgressLine, IsRedrawnOncePerIntervalWhileBytesFlow) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink = DrawingSink(canvas, clock);
  sink.StartProgress("Unslicing file \"f\"");
  sink.SetProgress("Reading chunk 1 of 1", 100);
  for (int64_t done = 1; done <= 600; ++done) {
    clock.now += 5;
    sink.BytesCopied(done * kMiB, 600 * kMiB);
  }
  // 3 s at one redraw per 200 ms, after the step's own line.
  EXPECT_EQ(canvas.Lines().size(), 1u + 3000 / TerminalSink::kRedrawInterval);
}

TEST(ProgressLine, ASinkNotAskedToDrawWritesNothing) {
  Canvas canvas;
  Clock clock;
  TerminalSink sink(canvas.Fd(), false, [] { return false; }, clock.Source());
  sink.StartProgress("Slicing file \"f\"");
  sink.SetProgress("Writing chunk 0 of 1", 0);
  clock.now = 5000;
  sink.BytesCopied(kMiB, 2 * kMiB);
  sink.SetProgress("Finished", 100);
  sink.EndLine();
  EXPECT_EQ(canvas.Shown(), "");
}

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

INSTANTIATE_TEST_SUITE_P(
    Sizes, BinarySize,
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

INSTANTIATE_TEST_SUITE_P(Times, ElapsedText,
                         ::testing::Values(ElapsedCase{"Start", 0, "0:00:00"},
                                           ElapsedCase{"WholeSecondsOnly", 999, "0:00:00"},
                                           ElapsedCase{"MinuteAndSeconds", 65000, "0:01:05"},
                                           ElapsedCase{"LastSecondOfAnHour", 3599999, "0:59:59"},
                                           ElapsedCase{"MoreThanADay", 100000000, "27:46:40"}),
                         LabelOf<ElapsedCase>);

}  // namespace
}  // namespace varnop::clitest
