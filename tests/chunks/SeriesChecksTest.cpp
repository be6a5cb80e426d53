// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/operations/SeriesFolder.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/SeriesChecks.h"

namespace varnop::test {
namespace {

// ---- chunk numbers from names ----

struct NumberCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, as googletest demands.
  const char* name;
  std::string base, entry;
  // An optional, because chunk 0 is a real number and must differ from "no chunk of this base".
  std::optional<int64_t> expected;
};
// googletest finds this by argument-dependent lookup and prints a failing row by its name; without
// it the row would be shown as raw bytes.
void PrintTo(const NumberCase& row, std::ostream* out) { *out << row.name; }

class ChunkNumberOfTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ChunkNumberOfTest, TakesTheFormsChunkNameGives) {
  EXPECT_EQ(ChunkNumberOf(GetParam().base, GetParam().entry), GetParam().expected);
}

// A number below 1000 is padded to three digits and one from 1000 on has no leading zero, so each
// number has just one name: 7 is .007, while .07 and .0007 are refused. The base must match in
// full, so "movie" does not claim movie.avi.000. The 20 digits of the last row exceed what int64_t
// holds and must give nullopt, not a wrapped number.
INSTANTIATE_TEST_SUITE_P(SeriesChecks, ChunkNumberOfTest,
                         testing::Values(NumberCase{"First", "movie.avi", "movie.avi.000", 0},
                                         NumberCase{"Padded", "movie.avi", "movie.avi.007", 7},
                                         NumberCase{"Last3Digits", "movie.avi", "movie.avi.999", 999},
                                         NumberCase{"FourDigits", "movie.avi", "movie.avi.1000", 1000},
                                         NumberCase{"EmptyBase", "", ".003", 3},
                                         NumberCase{"TheBaseItself", "movie.avi", "movie.avi", std::nullopt},
                                         NumberCase{"TwoDigits", "movie.avi", "movie.avi.07", std::nullopt},
                                         NumberCase{"FourDigitsPadded", "movie.avi", "movie.avi.0007", std::nullopt},
                                         NumberCase{"OtherBase", "movie.avi", "movie.avx.000", std::nullopt},
                                         NumberCase{"LongerBase", "movie", "movie.avi.000", std::nullopt},
                                         NumberCase{"NoDot", "movie.avi", "movie.avi0000", std::nullopt},
                                         NumberCase{"Checksums", "movie.avi", "movie.avi.sha256", std::nullopt},
                                         NumberCase{"Signed", "movie.avi", "movie.avi.-01", std::nullopt},
                                         NumberCase{"PlusSign", "movie.avi", "movie.avi.+01", std::nullopt},
                                         NumberCase{"TrailingLetter", "movie.avi", "movie.avi.001a", std::nullopt},
                                         NumberCase{"TooLarge", "m", "m.99999999999999999999", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the size rule ----

std::string FirstBreak(const std::vector<int64_t>& sizes) {
  // Sizes go in by chunk order and the verdict is asked for after the last one, because a shorter
  // chunk is a break only when another follows it: {4, 3} keeps the rule, {4, 3, 4, 1} breaks it
  // at chunk 1.
  SeriesSizes series;
  for (int64_t size : sizes) series.Add(size);
  std::optional<SizeBreak> broken = series.FirstBreak();
  if (!broken) return "keeps the rule";
  try {
    // Expected to throw. With 0 as the series' first number, a break at index 1 is worded as
    // d/F.001.
    RaiseSizeBreak(*broken, "d/F", 0);
  } catch (const ESeriesError& error) {
    return error.Message();
  }
  // Reached only when RaiseSizeBreak returns; no row expects this text, so a missing throw fails
  // the test.
  return "not raised";
}

struct SizesCase {
  const char* name;
  std::vector<int64_t> sizes;
  std::string expected;
};
void PrintTo(const SizesCase& row, std::ostream* out) { *out << row.name; }

class SizeRuleTest : public testing::TestWithParam<SizesCase> {};

TEST_P(SizeRuleTest, NamesTheFirstChunkThatBreaksIt) { EXPECT_EQ(FirstBreak(GetParam().sizes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    SeriesChecks, SizeRuleTest,
    testing::Values(
        SizesCase{"OneChunk", {5}, "keeps the rule"}, SizesCase{"OneEmptyChunk", {0}, "keeps the rule"},
        SizesCase{"AllEqual", {4, 4, 4}, "keeps the rule"}, SizesCase{"LastShorter", {4, 4, 1}, "keeps the rule"},
        SizesCase{"TwoWithTheLastShorter", {4, 3}, "keeps the rule"},
        SizesCase{"AMiddleOneShorter", {4, 3, 4, 1}, "Chunk d/F.001 is shorter than d/F.000 (3 bytes against 4)"},
        SizesCase{"AMiddleOneLonger", {4, 4, 10, 4}, "Chunk d/F.002 is longer than d/F.000 (10 bytes against 4)"},
        SizesCase{"TheLastLonger", {4, 4, 5}, "Chunk d/F.002 is longer than d/F.000 (5 bytes against 4)"},
        SizesCase{"TheLastEmpty", {4, 4, 0}, "Chunk d/F.002 is empty"},
        SizesCase{"AllEmpty", {0, 0}, "Chunk d/F.001 is empty"},
        SizesCase{"TheFirstEmpty", {0, 4}, "Chunk d/F.001 is longer than d/F.000 (4 bytes against 0)"},
        // A re-slice into larger chunks over an earlier, longer series.
        SizesCase{
            "ResliceOverAnOlderSeries", {4, 1, 1, 1, 1}, "Chunk d/F.001 is shorter than d/F.000 (1 bytes against 4)"},
        SizesCase{"TheFirstBreakWins", {4, 3, 5, 9}, "Chunk d/F.001 is shorter than d/F.000 (3 bytes against 4)"}),
    [](const auto& row) { return std::string(row.param.name); });

// The index in a SizeBreak counts from the series' first number, so index 2 of a series that
// starts at 998 is chunk 998 + 2 = 1000, whose name has four digits.
TEST(SeriesChecks, ABreakIsNamedByTheSeriesOwnNumbers) {
  try {
    RaiseSizeBreak(SizeBreak{2, SizeBreak::Kind::Empty, 0, 4}, "F", 998);
    // Runs only if nothing was thrown, so that a silent return cannot pass.
    FAIL();
  } catch (const ESeriesError& error) {
    EXPECT_EQ(error.Message(), "Chunk F.1000 is empty");
  }
}

TEST(SeriesChecks, NoticesNameTheRangeAndWhatAJoinDoes) {
  EXPECT_EQ(StaleChunksNotice("d/F", 3, 9, "").text,
            "d/F.003 to d/F.009 remain from an earlier series: a join refuses the series until they are removed");
  // A range whose first and last numbers are equal is worded in the singular and names its one
  // chunk once.
  EXPECT_EQ(StaleChunksNotice("d/F", 3, 3, "").text,
            "d/F.003 remains from an earlier series: a join refuses the series until it is removed");
  // Given the path of a checksum file, the notice changes its verdict: the list settles which
  // chunks belong, so a join can leave the others out instead of refusing.
  EXPECT_EQ(StaleChunksNotice("d/F", 3, 9, "d/F.sha256").text,
            "d/F.003 to d/F.009 remain from an earlier series: a join leaves them out, as d/F.sha256 lists the series");
  EXPECT_EQ(UnlistedChunksNotice("d/F", 2, 2, "d/F.sha256").text,
            "d/F.002 is not listed in d/F.sha256: left out of the join");
}

TEST(SeriesChecks, NoticesNameEveryFileTheirTextHolds) {
  using Names = std::vector<std::string>;
  // Only the two ends of the range are listed, as the text spells out no chunk between them: 3 to
  // 9 gives .003 and .009.
  EXPECT_EQ(StaleChunksNotice("d/F", 3, 9, "").names, (Names{"d/F.003", "d/F.009"}));
  EXPECT_EQ(StaleChunksNotice("d/F", 3, 3, "d/F.sha256").names, (Names{"d/F.003", "d/F.sha256"}));
  EXPECT_EQ(UnlistedChunksNotice("d/F", 2, 4, "d/F.sha256").names, (Names{"d/F.002", "d/F.004", "d/F.sha256"}));
  // Checks that each name occurs in the text letter for letter, so code that searches the text for
  // a name will find it. The braced list lives until the loop ends, which keeps the references
  // valid.
  for (const NoticeText& notice :
       {StaleChunksNotice("d/F", 3, 9, "d/F.sha256"), UnlistedChunksNotice("d/F", 2, 4, "d/F.sha256")})
    for (const std::string& name : notice.names) EXPECT_NE(notice.text.find(name), std::string::npos) << name;
}

// ---- on disk ----

void MakeChunks(const std::string& base, const std::vector<std::pair<int, size_t>>& chunks) {
  // Numbers left out of the list become gaps. The content is filler, as these tests look at sizes
  // and names alone.
  for (auto [number, size] : chunks) WriteFile(ChunkName(base, number), std::string(size, 'c'));
}

// The sizes found, or the error raised, then the notice when there is one.
std::string Found(const std::string& base, const SeriesRules& rules) {
  // Declared outside the try block so that the sizes seen before an exception stay in the result.
  std::string shown;
  try {
    // The callback runs once for each chunk found, in number order, and its output comes before
    // the notice or the error in the string.
    std::optional<NoticeText> notice = FindCheckedSeries(
        base, rules, [&](const struct stat& status) { shown += std::to_string(status.st_size) + " "; });
    if (notice) shown += "| " + notice->text;
  } catch (const Error& error) {
    // The error number is shown for ENOENT only, which tells a chunk that does not exist from one
    // that cannot be opened for another reason.
    shown += ErrorKind(error) + ": " + error.what() + (error.ErrorNumber() == ENOENT ? " (ENOENT)" : "");
  }
  return shown;
}

TEST(SeriesFolder, AGapIsTheMissingChunkNamed) {
  TempDir dir;
  std::string base = dir / "F";
  // Chunk 4 lies above the missing 3 and is what reveals the gap; without it the series would
  // simply end at .002.
  MakeChunks(base, {{0, 4}, {1, 4}, {2, 4}, {4, 2}});
  EXPECT_EQ(Found(base, {}), "4 4 4 EFOpenError: Cannot open file " + base + ".003 (ENOENT)");
  // Started from the chunk above the gap, the series is the same.
  EXPECT_EQ(Found(PathLessLastFourCharacters(base + ".004"), {}),
            "4 4 4 EFOpenError: Cannot open file " + base + ".003 (ENOENT)");
}

// Were one of these names taken for a chunk above .001, the check would raise an error for the
// missing .002. Each fails in its own way: wrong kind of file, wrong digits, wrong suffix or
// another base.
TEST(SeriesFolder, NamesAboveTheSeriesThatAreNoChunksMakeNoGap) {
  TempDir dir;
  std::string base = dir / "F";
  MakeChunks(base, {{0, 4}, {1, 2}});
  ASSERT_EQ(mkdir((base + ".005").c_str(), 0755), 0);  // a folder is no chunk
  WriteFile(base + ".0007", "not a name ChunkName gives");
  WriteFile(base + ".sha256x", "");
  WriteFile(dir / "G.009", "another series");
  EXPECT_EQ(Found(base, {}), "4 2 ");
}

TEST(SeriesFolder, SizesAreCheckedUnlessUnequalOnesAreAllowed) {
  TempDir dir;
  std::string base = dir / "F";
  MakeChunks(base, {{0, 4}, {1, 5}, {2, 4}});
  EXPECT_EQ(Found(base, {}),
            "4 5 4 ESeriesError: Chunk " + base + ".001 is longer than " + base + ".000 (5 bytes against 4)");
  EXPECT_EQ(Found(base, {.allowUnequalSizes = true}), "4 5 4 ");
  // Adds chunk 4 while 3 is still absent, which turns the accepted series into one with a gap.
  MakeChunks(base, {{4, 4}});
  EXPECT_EQ(Found(base, {.allowUnequalSizes = true}), "4 5 4 EFOpenError: Cannot open file " + base + ".003 (ENOENT)")
      << "a gap is never allowed";
}

TEST(SeriesFolder, AListedSeriesIsExactlyTheChunksListed) {
  TempDir dir;
  std::string base = dir / "F";
  MakeChunks(base, {{0, 4}, {1, 4}, {2, 4}, {3, 1}, {4, 1}});
  // A count of 3 makes chunks 0 to 2 the series; 3 and 4 are present but get a notice, and their
  // sizes are not reported.
  SeriesRules rules{.listedCount = 3, .checksumPath = base + ".sha256"};
  EXPECT_EQ(Found(base, rules),
            "4 4 4 | " + base + ".003 to " + base + ".004 are not listed in " + base + ".sha256: left out of the join");
  // Six listed chunks need numbers 0 to 5. The missing .005 is raised even though .003 is also too
  // short for a chunk in the middle, so absence is reported ahead of a size break.
  rules.listedCount = 6;
  EXPECT_EQ(Found(base, rules), "4 4 4 1 1 EFOpenError: Cannot open file " + base + ".005 (ENOENT)")
      << "a missing last chunk is found";
}

TEST(SeriesFolder, AnEmptySeriesIsLeftToTheCaller) {
  TempDir dir;
  MakeChunks(dir / "F", {{1, 4}});
  // Without chunk 0 there is no callback, notice or error, so a caller has to notice for itself
  // that no chunk was found.
  EXPECT_EQ(Found(dir / "F", {}), "");
}

TEST(SeriesFolder, StaleChunksAreTheRunAfterTheSeries) {
  TempDir dir;
  std::string base = dir / "F";
  // The hole at 4 ends the run that starts at 2, so its last chunk is 3. Asked from 4, the answer
  // is nullopt although .005 exists.
  MakeChunks(base, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {5, 4}});
  EXPECT_EQ(LastPresentFrom(base, 2), 3);
  EXPECT_EQ(LastPresentFrom(base, 4), std::nullopt);
  RecordingSink sink;
  NoticeStaleChunks(base, 2, "", sink);
  NoticeStaleChunks(base, 4, "", sink);
  // One notice for two calls: the call starting at 4 found no chunk there and stayed silent.
  EXPECT_EQ(sink.notices, std::vector<std::string>{base + ".002 to " + base +
                                                   ".003 remain from an earlier series: a join refuses the series "
                                                   "until they are removed"});
}

}  // namespace
}  // namespace varnop::test
