// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// A slice over an older series killed at each rename of its commit, in turn
// (strace delivers SIGKILL as the program enters that rename). Whatever the
// kill leaves, a join gives the older file, the newer one, or refuses the
// series with the advice to slice again; the next slice puts the folder
// right, and its join gives the newer file.
#include <signal.h>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

const std::string kOlder = RandomBytes(10000, 31);  // ten chunks of 1,000 bytes
const std::string kNewer = RandomBytes(5000, 32);   // five: the older five after them are stale
// The renames of that commit: its record, each new chunk's older file aside
// and the new one in, and the stale chunks aside; one more kills nothing.
constexpr int kRenames = 1 + 2 * 5 + 5;

Outcome RunCli(const Sandbox& box, const std::vector<std::string>& arguments) {
  return RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
}

std::vector<std::string> KilledAt(int rename, const fs::path& log) {
  return Injected({"slice", "--bytes", "1000", "F"}, "renameat2,renameat,rename", log,
                  "renameat2:signal=SIGKILL:when=" + std::to_string(rename));
}

bool HiddenLeft(const Sandbox& box) {
  for (const std::string& name : NamesIn(box.Work()))
    if (name.rfind(".varnop-", 0) == 0) return true;
  return false;
}

class CommitKilled : public ::testing::TestWithParam<int> {};

TEST_P(CommitKilled, LeavesTheOlderSeriesTheNewerOneOrARefusalAndTheNextSliceMendsIt) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  WriteFile(box / "F", kOlder);
  ASSERT_EQ(RunCli(box, {"slice", "--bytes", "1000", "F"}).exitCode, 0);
  WriteFile(box / "F", kNewer);
  Outcome killed =
      RunProgram(KilledAt(GetParam(), box.Root() / "trace.log"), {box.Work(), TracedEnvironment(), {}}, box.Root());
  ASSERT_TRUE(killed.exitCode == 0 || killed.exitCode == 128 + SIGKILL || killed.signal == SIGKILL)
      << killed.exitCode << " " << killed.err;
  bool finished = killed.exitCode == 0;
  EXPECT_EQ(finished, GetParam() > kRenames) << "the commit takes " << kRenames << " renames";

  fs::create_directory(box / "out");
  Outcome joined = RunCli(box, {"unslice", "-t", "out", "F.000"});
  if (joined.exitCode == 0) {
    std::string bytes = ReadFile(box / "out" / "F");
    EXPECT_TRUE(bytes == kOlder || bytes == kNewer) << "a join of a mix of both series: " << bytes.size() << " bytes";
    EXPECT_TRUE(bytes == kNewer || GetParam() == 1) << "the older series only before the record is in place";
  } else {
    EXPECT_EQ(joined.err, "varnop-cli: The series of F is incomplete: a slice of it was cut short; slice F again.\n");
    EXPECT_FALSE(fs::exists(box / "out" / "F"));
  }
  EXPECT_EQ(ReadFile(box / "F"), kNewer) << "the slice never deletes without --delete";

  Outcome again = RunCli(box, {"slice", "--bytes", "1000", "F"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  fs::remove(box / "out" / "F");
  Outcome rejoined = RunCli(box, {"unslice", "-t", "out", "F.000"});
  ASSERT_EQ(rejoined.exitCode, 0) << rejoined.err;
  EXPECT_EQ(ReadFile(box / "out" / "F"), kNewer);
  EXPECT_FALSE(fs::exists(box / "F.005")) << "the stale chunks are gone";
  EXPECT_FALSE(HiddenLeft(box)) << "the next slice leaves nothing hidden";
}

INSTANTIATE_TEST_SUITE_P(EachRename, CommitKilled, ::testing::Range(1, kRenames + 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "KilledAtRename" + std::to_string(row.param);
                         });

// A repair puts what it rebuilt in place in one commit as a slice does: killed
// at each of its renames, every name holds the file the slice wrote or what
// was there before the repair (a damaged chunk, nothing), and the next repair
// makes the series whole.
const std::string kRecovered = RandomBytes(5000, 33);  // five chunks of 1,000 bytes
// Its record, then for a damaged chunk and a lost recovery file each the older
// file aside and the rebuilt one in; one more kills nothing.
constexpr int kRepairRenames = 1 + 2 * 2;

class RepairKilled : public ::testing::TestWithParam<int> {};

TEST_P(RepairKilled, LeavesEveryNameWholeAndTheNextRepairMendsTheSeries) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  WriteFile(box / "F", kRecovered);
  ASSERT_EQ(RunCli(box, {"slice", "--bytes", "1000", "--recovery", "2", "F"}).exitCode, 0);
  fs::remove(box / "F");
  std::map<std::string, std::string> whole = FilesIn(box.Work());
  std::string damaged = whole["F.001"];
  damaged[500] ^= 0x40;
  WriteFile(box / "F.001", damaged);
  fs::remove(box / "F.rec1");
  std::vector<std::string> repair = Injected({"repair", "F.000"}, "renameat2,renameat,rename", box.Root() / "trace.log",
                                             "renameat2:signal=SIGKILL:when=" + std::to_string(GetParam()));
  Outcome killed = RunProgram(repair, {box.Work(), TracedEnvironment(), {}}, box.Root());
  bool finished = killed.exitCode == 0;
  EXPECT_EQ(finished, GetParam() > kRepairRenames) << "the commit takes " << kRepairRenames << " renames";

  for (const auto& [name, bytes] : FilesIn(box.Work())) {
    bool asBefore = name == "F.001" && bytes == damaged;
    EXPECT_TRUE(bytes == whole[name] || asBefore) << name << " holds neither its file nor what it held";
  }
  fs::create_directory(box / "out");
  Outcome joined = RunCli(box, {"unslice", "-t", "out", "F.000"});
  if (joined.exitCode == 0) {
    EXPECT_EQ(ReadFile(box / "out" / "F"), kRecovered);
  } else {
    EXPECT_EQ(joined.err, "varnop-cli: The series of F is incomplete: a slice of it was cut short; slice F again.\n");
  }

  Outcome again = RunCli(box, {"repair", "F.000"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  std::map<std::string, std::string> after = FilesIn(box.Work());
  after.erase("out");
  ExpectSameFiles(after, whole);
  EXPECT_FALSE(HiddenLeft(box)) << "the next repair leaves nothing hidden";
}

INSTANTIATE_TEST_SUITE_P(EachRename, RepairKilled, ::testing::Range(1, kRepairRenames + 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "KilledAtRename" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace varnop::clitest
