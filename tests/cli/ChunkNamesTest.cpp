// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Chunk names on the terminal: any chunk of a series, four-digit numbers
// included, names the series by the chunk-name grammar, and --start leaves
// room for every chunk of a slice before anything is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

// Slices files into chunks with chosen start numbers and looks at what is left in the folder.
// FourDigitChunk slices, removes the source and joins again from one chunk name with --delete, so
// that the original file alone must remain. StartBound slices two files near the largest chunk
// number and expects either success or a refusal that leaves both sources as they were. Both tests
// run varnop-cli through RunCli in the sandbox's work folder, with the captured output outside it.
Outcome RunCli(const Sandbox& box, const std::vector<std::string>& arguments) {
  return RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
}

struct JoinCase {
  const char* label;
  size_t bytes;                   // sliced into chunks of one byte each
  std::vector<std::string> join;  // the unslice arguments
  // Given to the slice, ahead of the file name; empty leaves the numbering to start at 000.
  std::vector<std::string> start;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.label; }

class FourDigitChunk : public ::testing::TestWithParam<JoinCase> {};

TEST_P(FourDigitChunk, NamesTheSeriesOfItsBase) {
  const JoinCase& c = GetParam();
  Sandbox box;
  std::string bytes = RandomBytes(c.bytes, 41);
  WriteFile(box / "F", bytes);
  std::vector<std::string> slice{"slice", "-b", "1"};
  slice.insert(slice.end(), c.start.begin(), c.start.end());
  slice.push_back("F");
  Outcome sliced = RunCli(box, slice);
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  // Otherwise the comparison at the end could be met by the source itself instead of a joined
  // file.
  fs::remove(box / "F");

  std::vector<std::string> join{"unslice", "--delete"};
  join.insert(join.end(), c.join.begin(), c.join.end());
  Outcome joined = RunCli(box, join);

  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(joined.err, "");
  // A chunk left out of the join would show twice: as a leftover file and as a byte missing from
  // F.
  EXPECT_EQ(FilesIn(box.Work()), (std::map<std::string, std::string>{{"F", bytes}}));
}

// 1003 chunks of one byte run from F.000 to F.1002, so F.1001 is a four-digit name in a series
// that begins with three digits, and it needs no --start to be joined. The last row uses
// 9223372036854775807, the largest signed 64-bit number, for a series of a single chunk.
INSTANTIATE_TEST_SUITE_P(
    Joins, FourDigitChunk,
    ::testing::Values(JoinCase{"FirstOfASeriesFromAThousand", 3, {"--start", "1000", "F.1000"}, {"--start", "1000"}},
                      JoinCase{"LaterOfASeriesFromAThousand", 3, {"--start", "1000", "F.1002"}, {"--start", "1000"}},
                      JoinCase{"PastTheThousandthOfASeriesFromZero", 1003, {"F.1001"}, {}},
                      JoinCase{"FromTheLargestNumber",
                               1,
                               {"--start", "9223372036854775807", "F.9223372036854775807"},
                               {"--start", "9223372036854775807"}}),
    LabelOf<JoinCase>);

struct BoundCase {
  const char* label;
  std::vector<std::string> arguments;  // the slice's, before FILE
  size_t bytes;
  std::string err;  // empty: the slice runs
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.label; }

class StartBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(StartBound, RefusesASliceWhoseNumbersPassTheLastBeforeWritingAnything) {
  const BoundCase& c = GetParam();
  Sandbox box;
  std::string bytes = RandomBytes(c.bytes, 42);
  WriteFile(box / "F", bytes);
  WriteFile(box / "G", "g");
  std::vector<std::string> arguments{"slice", "--delete"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  // G comes first and needs one chunk, which fits. A program that worked file by file would have
  // sliced and deleted it before finding that F does not fit.
  arguments.insert(arguments.end(), {"G", "F"});

  Outcome sliced = RunCli(box, arguments);

  if (c.err.empty()) {
    EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
    // --delete removes a source once it is sliced, so the absence of F shows that the slice ran
    // through.
    EXPECT_EQ(FilesIn(box.Work()).count("F"), 0u);
    return;
  }
  EXPECT_EQ(sliced.exitCode, 1);
  EXPECT_EQ(sliced.err, c.err);
  // Neither source is touched, the one that fits included: nothing is written.
  EXPECT_EQ(FilesIn(box.Work()), (std::map<std::string, std::string>{{"F", bytes}, {"G", "g"}}));
}

const std::string kLast = "9223372036854775807";

// With one byte to a chunk, the byte count is the number of chunks. Three chunks from
// 9223372036854775806 would need one number past the last and are refused, while two end exactly
// on it and are accepted. An empty source is accepted at the last number too.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartBound,
    ::testing::Values(BoundCase{"TwoChunksFromTheLast",
                                {"-b", "1", "--start", kLast},
                                2,
                                "varnop-cli: --start " + kLast + " leaves too few chunk numbers for F: it needs 2 " +
                                    "chunks, and the last number is " + kLast + ".\n"},
                      BoundCase{"ThreeChunksFromOneBeforeTheLast",
                                {"-b", "1", "--start", "9223372036854775806"},
                                3,
                                "varnop-cli: --start 9223372036854775806 leaves too few chunk numbers for F: it "
                                "needs 3 chunks, and the last number is " +
                                    kLast + ".\n"},
                      BoundCase{"TwoOfANumberFromTheLast",
                                {"-n", "2", "--start", kLast},
                                2,
                                "varnop-cli: --start " + kLast + " leaves too few chunk numbers for F: it needs 2 " +
                                    "chunks, and the last number is " + kLast + ".\n"},
                      BoundCase{"OneChunkAtTheLast", {"-b", "1", "--start", kLast}, 1, ""},
                      BoundCase{"AnEmptySourceAtTheLast", {"-b", "1", "--start", kLast}, 0, ""},
                      BoundCase{"TwoChunksEndingAtTheLast", {"-b", "1", "--start", "9223372036854775806"}, 2, ""}),
    LabelOf<BoundCase>);

}  // namespace
}  // namespace varnop::clitest
