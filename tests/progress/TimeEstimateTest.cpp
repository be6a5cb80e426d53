// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <tuple>

#include "progress/TimeEstimate.h"

namespace varnop {
namespace {

// The marker is the lowest int32_t because ordinary small values are real estimates: 0 stands for
// less than a second, and past 100 percent the result is negative, such as -3.
constexpr int32_t kNoSeconds = std::numeric_limits<int32_t>::min();  // the line needs no estimate

// One row of expectations: seconds is the rounded estimate, line the text built from it. Keeping
// both shows whether a failure lies in the arithmetic or in the wording.
struct TimeCase {
  Tick elapsed;  // milliseconds
  int32_t percent;
  int32_t seconds;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup, also inside the tuple, so a failing row is
// described by its values instead of its raw bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.elapsed << " ms at " << c.percent << "% gives '" << c.line << "'";
}

// Each row runs from a start far from the wrap and from one just before it,
// so that the counter passes 2^32 - 1 on the way.
class TimeLineTest : public testing::TestWithParam<std::tuple<TimeCase, Tick>> {};

TEST_P(TimeLineTest, ExtrapolatesTheElapsedTime) {
  auto [row, start] = GetParam();
  // The sum may pass the top of the counter and start again from zero, so now can be smaller than
  // start. The functions under test have to recover the elapsed time from the two readings.
  Tick now = start + row.elapsed;
  EXPECT_EQ(TimeLine(start, now, row.percent), row.line);
  // The rows at 0 and 100 percent have fixed texts, so only their line is checked.
  if (row.seconds != kNoSeconds) {
    EXPECT_EQ(SecondsRemaining(start, now, row.percent), row.seconds);
  }
}

// The estimate is elapsed × (100 - percent) / percent. So 5 ms at 1 percent leaves 495 ms, which
// rounds to 0, while 6 ms leaves 594 ms, which rounds to 1. Up to 60 the line counts seconds; from
// 61 it counts minutes, rounded from the whole seconds: 89 / 60 gives 1 and 90 / 60 gives 2. Rows
// on or beside a half pin the floating-point steps, so reordering the arithmetic can change them
// even where the formula stays equal.
const TimeCase kTimeCases[] = {
    {0, 0, kNoSeconds, "Calculating time remaining"},
    {123456, 0, kNoSeconds, "Calculating time remaining"},
    {0, 100, kNoSeconds, "Finished"},
    {123456, 100, kNoSeconds, "Finished"},
    {5, 1, 0, "Less then a second remaining"},
    {6, 1, 1, "1 seconds remaining"},
    {499, 50, 0, "Less then a second remaining"},
    {500, 50, 0, "Less then a second remaining"},
    {501, 50, 1, "1 seconds remaining"},
    {1500, 50, 1, "1 seconds remaining"},  // just below 1.5 s: 0.001 lies below a thousandth
    {2500, 50, 2, "2 seconds remaining"},  // exactly 2.5, to the even 2
    {3500, 50, 3, "3 seconds remaining"},
    {1000, 10, 9, "9 seconds remaining"},
    {100000, 99, 1, "1 seconds remaining"},
    {60000, 50, 60, "60 seconds remaining"},
    {60500, 50, 60, "60 seconds remaining"},
    {61000, 50, 61, "1 minutes remaining"},
    {89000, 50, 89, "1 minutes remaining"},
    {90000, 50, 90, "2 minutes remaining"},
    {149000, 50, 149, "2 minutes remaining"},
    {150000, 50, 150, "3 minutes remaining"},  // just above 2.5: 1/60 rounds up
    {210000, 50, 210, "4 minutes remaining"},  // 3.5, to the even 4
    {270000, 50, 270, "4 minutes remaining"},  // exactly 4.5, to the even 4
    {330000, 50, 330, "6 minutes remaining"},
    {510000, 50, 510, "8 minutes remaining"},
    {2000, 1, 198, "3 minutes remaining"},
    {600000, 25, 1800, "30 minutes remaining"},
    // p × c1 lies below p / 100 here: a division by 100 would give one less.
    {500, 10, 5, "5 seconds remaining"},
    {125, 20, 1, "1 seconds remaining"},
    {2500, 5, 48, "48 seconds remaining"},
    {10000, 150, -3, "-3 seconds remaining"},  // a source that grew: past 100 percent
};

// The second start lies 256 ms before the wrap: rows lasting at least that long cross it, and
// shorter ones end before it.
INSTANTIATE_TEST_SUITE_P(TimeEstimate, TimeLineTest,
                         testing::Combine(testing::ValuesIn(kTimeCases),
                                          testing::Values(Tick{1000}, Tick{0xFFFFFF00u})));

// Both ends are left out because 0 and 100 percent have texts of their own whatever the elapsed
// time.
TEST(TimeLineTest, NothingElapsedIsLessThanASecondForEveryPercent) {
  for (int32_t percent = 1; percent <= 99; ++percent) {
    EXPECT_EQ(SecondsRemaining(777, 777, percent), 0) << percent;
    EXPECT_EQ(TimeLine(777, 777, percent), "Less then a second remaining") << percent;
  }
}

// From 0xFFFFFFF0 to 0x10 is 16 + 16 = 32 ms, and 32 × 99 = 3168 ms rounds to 3 seconds. In the
// second check one tick reaches zero and 59999 follow, 60000 ms in all.
TEST(TimeLineTest, WrapOfTheCounterGivesTheTrueDifference) {
  EXPECT_EQ(TimeLine(0xFFFFFFF0u, 0x10u, 1), "3 seconds remaining");  // 32 ms for 1 percent
  EXPECT_EQ(TimeLine(0xFFFFFFFFu, 59999u, 50), "60 seconds remaining");
}

// The number is printed as given, without a cap at 100, because a source that grows can push it
// higher.
TEST(PercentLineTest, FormatsThePercent) {
  EXPECT_EQ(PercentLine(0), "0% complete");
  EXPECT_EQ(PercentLine(45), "45% complete");
  EXPECT_EQ(PercentLine(100), "100% complete");
  EXPECT_EQ(PercentLine(150), "150% complete");
}

// A tick counter the test sets by hand.
class ProgressStateTest : public testing::Test {
protected:
  // Declared before state, so it already has its value should the clock be read while state is
  // constructed.
  Tick now = 5000;
  // The clock reads the member at each call, so a test moves time on just by assigning to now.
  ProgressState state{[this] { return now; }};
};

TEST_F(ProgressStateTest, StartProgressShowsTheFirstLines) {
  state.StartProgress("Slicing movie.avi");
  EXPECT_EQ(state.Title(), "Slicing movie.avi");
  EXPECT_EQ(state.StepText(), "");
  EXPECT_EQ(state.PercentText(), "0% complete");
  EXPECT_EQ(state.TimeText(), "Calculating time remaining");
  EXPECT_EQ(state.Percent(), 0);
  EXPECT_EQ(state.StartTick(), 5000u);
  EXPECT_FALSE(state.Done());
}

TEST_F(ProgressStateTest, SetProgressMeasuresFromTheStart) {
  state.StartProgress("Slicing movie.avi");
  now += 1000;
  state.SetProgress("Writing chunk 1 of 10", 10);
  EXPECT_EQ(state.StepText(), "Writing chunk 1 of 10");
  EXPECT_EQ(state.PercentText(), "10% complete");
  EXPECT_EQ(state.TimeText(), "9 seconds remaining");
  EXPECT_EQ(state.Percent(), 10);
  EXPECT_EQ(state.StartTick(), 5000u);
  EXPECT_FALSE(state.Done());
}

// Done stays set even when a later step reports less than 100, while the texts follow that step:
// 4000 ms at 50 percent leaves 4 seconds.
TEST_F(ProgressStateTest, HundredPercentMakesItDoneForGood) {
  state.StartProgress("Joining movie.avi");
  now += 3000;
  state.SetProgress("Reading chunk 3 of 3", 100);
  EXPECT_TRUE(state.Done());
  EXPECT_EQ(state.StepText(), "Reading chunk 3 of 3");
  EXPECT_EQ(state.TimeText(), "Finished");
  now += 1000;
  state.SetProgress("Writing chunk 6 of 5", 50);
  EXPECT_TRUE(state.Done());
  EXPECT_EQ(state.PercentText(), "50% complete");
  EXPECT_EQ(state.TimeText(), "4 seconds remaining");
  state.StartProgress("Again");  // the button's caption is not reset
  EXPECT_TRUE(state.Done());
}

TEST_F(ProgressStateTest, StartProgressResetsTheLinesAndTheStart) {
  state.StartProgress("First");
  now += 2000;
  state.SetProgress("Writing chunk 2 of 4", 50);
  now += 7000;
  state.StartProgress("Second");
  EXPECT_EQ(state.Title(), "Second");
  EXPECT_EQ(state.StepText(), "");
  EXPECT_EQ(state.PercentText(), "0% complete");
  EXPECT_EQ(state.TimeText(), "Calculating time remaining");
  EXPECT_EQ(state.Percent(), 0);
  // 5000 + 2000 + 7000: the second run measures from its own start, not from the first one's.
  EXPECT_EQ(state.StartTick(), 14000u);
}

TEST_F(ProgressStateTest, CounterWrapDuringARun) {
  now = 0xFFFFFC18u;  // 1000 ms before the wrap
  state.StartProgress("Slicing");
  now = 500;
  state.SetProgress("Writing chunk 2 of 4", 50);
  EXPECT_EQ(state.TimeText(), "1 seconds remaining");  // 1500 ms left, just below 1.5 s
}

// 10000 × (100 - 150) / 150 is about -3333 ms, shown as -3 seconds. Passing 100 without landing on
// it does not set Done.
TEST_F(ProgressStateTest, GrowingSourceShowsNegativeSeconds) {
  state.StartProgress("Slicing");
  now += 10000;
  state.SetProgress("Writing chunk 6 of 4", 150);
  EXPECT_EQ(state.PercentText(), "150% complete");
  EXPECT_EQ(state.TimeText(), "-3 seconds remaining");
  EXPECT_FALSE(state.Done());
}

// Bytes inside a chunk: the shown percent moves on from the step's own.
struct ByteStep {
  // Also used as the test's name suffix, so it has to be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  int32_t stepPercent;
  // doneAtStep is the byte count when the step begins; only bytes beyond it move the percent on
  // from stepPercent.
  int64_t doneAtStep, done, total;
  int32_t shown;
};

std::ostream& operator<<(std::ostream& out, const ByteStep& c) { return out << c.name; }

class BytesInsideAChunkTest : public testing::TestWithParam<ByteStep> {};

TEST_P(BytesInsideAChunkTest, MovesOnFromTheStepsPercent) {
  const ByteStep& c = GetParam();
  Tick now = 0;
  ProgressState state{[&now] { return now; }};
  state.StartProgress("Slicing");
  // The count comes before the step, so that SetProgress starts from doneAtStep. In the other
  // order, bytes of earlier chunks would count again on top of stepPercent.
  state.BytesCopied(c.doneAtStep, c.total);
  state.SetProgress("Writing chunk", c.stepPercent);
  EXPECT_EQ(state.Percent(), c.stepPercent) << "a step shows its own percent";
  now = 1000;
  state.BytesCopied(c.done, c.total);
  EXPECT_EQ(state.Percent(), c.shown);
  EXPECT_EQ(state.PercentText(), PercentLine(c.shown));
  EXPECT_EQ(state.TimeText(), TimeLine(0, 1000, c.shown));
  EXPECT_EQ(state.StepText(), "Writing chunk") << "bytes change no step";
  EXPECT_FALSE(state.Done());
}

// The shown percent is stepPercent plus the share of total copied since, with the fraction
// dropped: 50 + 125 / 1000 gives 62.5, shown as 62. Copying stops at 99, since 100 belongs to a
// finished step, and a step already past 100 keeps its value.
INSTANTIATE_TEST_SUITE_P(TimeEstimate, BytesInsideAChunkTest,
                         testing::Values(
                             // One chunk of 2 GiB, a quarter copied.
                             ByteStep{"QuarterOfTheOnlyChunk", 0, 0, int64_t{1} << 29, int64_t{1} << 31, 25},
                             // The third of four chunks of a slice (step 50), half of it copied.
                             ByteStep{"HalfOfTheThirdChunk", 50, 500, 625, 1000, 62},
                             // A join's step counts the chunk it reads: 75 for the third of four.
                             ByteStep{"JoinStepIsAhead", 75, 500, 625, 1000, 87},
                             ByteStep{"NothingCopiedYet", 40, 400, 400, 1000, 40},
                             ByteStep{"NeverReaches100", 90, 900, 1000, 1000, 99},
                             ByteStep{"GrowingSourceKeepsItsStep", 150, 1500, 1600, 1000, 150},
                             ByteStep{"EmptySourceTotalZero", 0, 0, 0, 0, 0},
                             // A file of 8 EiB: the share is taken as a ratio, no overflow.
                             ByteStep{"LargestFile", 0, 0, int64_t{1} << 62, INT64_MAX, 50}),
                         [](const auto& row) { return std::string(row.param.name); });

// One or two bytes of a million are far below one percent, so the percent stays at 50. The
// remaining time then equals the elapsed time, and each call has to read the clock afresh.
TEST(BytesInsideAChunkTest, TheTimeLineFollowsTheClockWhileThePercentStands) {
  Tick now = 0;
  ProgressState state{[&now] { return now; }};
  state.StartProgress("Joining");
  state.SetProgress("Reading chunk 1 of 2", 50);
  now = 10000;
  state.BytesCopied(1, 1000000);
  EXPECT_EQ(state.Percent(), 50);
  EXPECT_EQ(state.TimeText(), "10 seconds remaining");
  now = 20000;
  state.BytesCopied(2, 1000000);
  EXPECT_EQ(state.TimeText(), "20 seconds remaining");
}

TEST(SystemTickTest, CountsMilliseconds) {
  Tick before = SystemTick();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Subtracting in the tick type keeps the difference right if the counter wraps between the
  // readings. The upper bound is wide because a sleep may last much longer than asked on a busy
  // machine.
  auto elapsed = static_cast<Tick>(SystemTick() - before);
  EXPECT_GE(elapsed, 50u);
  EXPECT_LT(elapsed, 60000u);
}

}  // namespace
}  // namespace varnop
