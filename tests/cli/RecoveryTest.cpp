// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// varnop-cli with recovery files: what check says of a series that lost
// chunks, what a join and a repair tell on stderr, and their exit status.
#include <gtest/gtest.h>
#include <vector>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

// Slices a random file F into chunks with two recovery files, removes the files a case lists, and
// runs one check, unslice or repair on what is left. The case states the exit status, the exact
// stderr text and, where it matters, the last line of stdout. Successful repairs and joins are
// also compared with the state before the loss, so a right message over wrong bytes still fails.
constexpr size_t kSize = 5000000;  // five chunks of 1 MB, the last shorter

struct LostCase {
  const char* label;
  std::vector<std::string> lost;  // removed after the slice
  std::vector<std::string> command;
  int exitCode;
  // Left empty, it skips the stdout comparison; err is compared even when empty, which then
  // demands silence.
  std::string lastOut;  // the last line on stdout
  std::string err;
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.label; }

class LostChunks : public ::testing::TestWithParam<LostCase> {};

std::string LastLine(const std::string& text) {
  // The text is expected to end in a newline, and end is the index of that newline, so the search
  // for the one before starts at end - 1. For "a\nb\n" end is 3, the newline found is at 1, and
  // the result is "b".
  size_t end = text.empty() ? 0 : text.size() - 1;
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST_P(LostChunks, AreToldAsTheRecoveryFilesCanMakeUpForThem) {
  const LostCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "F", RandomBytes(kSize, 43));
  Outcome sliced = RunProgram(Cli({"slice", "--size", "1", "--recovery", "2", "F"}), {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  std::string bytes = ReadFile(box / "F");
  fs::remove(box / "F");
  // Taken after F is gone and before the losses: a repair has to bring back exactly the chunks and
  // recovery files, and must not write F.
  auto whole = FilesIn(box.Work());
  // fs::remove returns false for a name that does not exist, so a misspelt entry in lost stops the
  // test instead of testing a whole series.
  for (const std::string& name : c.lost) ASSERT_TRUE(fs::remove(box / name)) << name;
  Outcome outcome = RunProgram(Cli(c.command), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  EXPECT_EQ(outcome.err, c.err);
  if (!c.lastOut.empty()) {
    EXPECT_EQ(LastLine(outcome.out), c.lastOut) << outcome.out;
  }
  bool done = c.exitCode == 0;
  if (done && c.command.front() == "repair") ExpectSameFiles(FilesIn(box.Work()), whole);
  if (done && c.command.front() == "unslice") {
    EXPECT_TRUE(ReadFile(box / "F") == bytes) << "the joined file is not the sliced one";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, LostChunks,
    ::testing::Values(
        LostCase{"CheckOfASoundSeries", {}, {"check", "F.000"}, 0, "F: 5 of 5 chunks sound", ""},
        LostCase{"CheckOfARepairableSeries",
                 {"F.001", "F.rec2"},
                 {"check", "F.000"},
                 1,
                 "F: 4 of 5 chunks sound; F.001 missing; repairable (1 chunk and 1 recovery file lost)",
                 ""},
        LostCase{"CheckOfASeriesBeyondRepair",
                 {"F.001", "F.002", "F.004"},
                 {"check", "F.000"},
                 1,
                 "F: 2 of 5 chunks sound; F.001, .002 and .004 missing; not repairable (3 chunks lost)",
                 ""},
        LostCase{"JoinThatRebuilds",
                 {"F.000", "F.004"},
                 {"unslice", "F.000"},
                 0,
                 "",
                 "varnop-cli: Rebuilt F.000 and F.004 from the recovery files.\n"},
        LostCase{"RepairThatRebuilds",
                 {"F.002", "F.rec1"},
                 {"repair", "F.000"},
                 0,
                 "",
                 "varnop-cli: Rebuilt F.002 and F.rec1 from the recovery files.\n"},
        LostCase{"RepairOfAWholeSeries", {}, {"repair", "F.003"}, 0, "", ""},
        LostCase{"RepairBeyondRepair",
                 {"F.000", "F.001", "F.rec1"},
                 {"repair", "F.000"},
                 1,
                 "",
                 "varnop-cli: F.000, F.001 and F.rec1 are missing or damaged: rebuilding 2 chunks takes 2 recovery "
                 "files of the series, and 1 is whole.\n"}),
    LabelOf<LostCase>);

}  // namespace
}  // namespace varnop::clitest
