// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// varnop-cli check on real series: what it prints of each chunk, its summary,
// its exit status, and that it writes, changes and deletes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

// Slices a random file with varnop-cli, spoils the series in a chosen way, runs check on it and
// compares exit status, stdout and stderr with a row of a table. A CheckCase carries the change
// and the expected texts. The CheckedSeries test applies the change, takes a snapshot of the
// folder and then runs check, so the snapshot has to stand between the two. A plain test covers
// several series in one command, and CheckUsage covers command lines refused with status 2. At
// 1048576 bytes to the MB, kSize gives four full chunks and a last one of 805696 bytes.
constexpr size_t kSize = 5000000;  // five chunks of 1 MB, the last shorter
// A user of no group of ours, for a chunk this one cannot read.
constexpr const char* kOtherUser = "4242";

// Captured output goes to the folder above the work folder, so the capture files are not mistaken
// for something check wrote. The two empty braces leave the environment and the file size limit as
// they are.
Outcome RunIn(const Sandbox& box, const std::vector<std::string>& command) {
  return RunProgram(command, {box.Work(), {}, {}}, box.Root());
}

// varnop-cli run by another user, who may read the folder and what others may read.
std::vector<std::string> AsOtherUser(const std::vector<std::string>& command) {
  // setpriv executes the command in its own place, so exit status and output are those of
  // varnop-cli. The supplementary groups are dropped because one of them could still grant access
  // to a chunk. Switching users needs a test run with the privilege to do so.
  std::vector<std::string> asUser{"setpriv", "--reuid", kOtherUser, "--regid", kOtherUser, "--clear-groups"};
  asUser.insert(asUser.end(), command.begin(), command.end());
  return asUser;
}

// The folder and everything on the way to it readable by anyone, as a
// download folder is.
void OpenToOthers(const Sandbox& box) {
  // mkdtemp makes the root with mode 0700, so without this the other user could not even reach the
  // work folder. A chunk meant to be unreadable has to be closed after this call, which sets 0644
  // on the files it finds.
  fs::permissions(box.Root(), fs::perms(0755));
  fs::permissions(box.Work(), fs::perms(0755));
  for (const auto& [name, bytes] : FilesIn(box.Work())) fs::permissions(box / name, fs::perms(0644));
}

struct CheckCase {
  const char* label;
  bool withChecksums;                          // the series sliced with --checksum
  // May be empty: the series is then checked just as it was sliced.
  std::function<void(const Sandbox&)> change;  // made after the slice, F itself gone
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;
  std::string err;
  // Last and defaulted, so that rows run as the test's own user can leave it out.
  bool asOtherUser = false;
};

// googletest finds this through argument-dependent lookup and prints the label of a failing row
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.label; }

class CheckedSeries : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckedSeries, PrintsEachChunkAndASummaryAndWritesNothing) {
  const CheckCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "F", RandomBytes(kSize, 41));
  std::vector<std::string> slice{"slice", "--size", "1", "F"};
  // Goes in behind the word slice at index 0, because options must follow the operation.
  if (c.withChecksums) slice.insert(slice.begin() + 1, "--checksum");
  ASSERT_EQ(RunIn(box, Cli(slice)).exitCode, 0);
  // With F still there, check could judge the joined file as well, which is the subject of the row
  // TheJoinedFileToo.
  fs::remove(box / "F");
  if (c.change) c.change(box);
  std::map<std::string, std::string> before = FilesIn(box.Work());
  // Names are kept beside the contents because FilesIn passes over folders and symbolic links,
  // which NamesIn still reports.
  std::vector<std::string> names = NamesIn(box.Work());
  Outcome checked = RunIn(box, c.asOtherUser ? AsOtherUser(Cli(c.arguments)) : Cli(c.arguments));
  EXPECT_EQ(checked.exitCode, c.exitCode);
  EXPECT_EQ(checked.out, c.out);
  EXPECT_EQ(checked.err, c.err);
  EXPECT_EQ(NamesIn(box.Work()), names) << "a file was written or deleted";
  ExpectSameFiles(FilesIn(box.Work()), before);
}

const std::string kAllSound = "F.000: OK\nF.001: OK\nF.002: OK\nF.003: OK\nF.004: OK\nF: 5 of 5 chunks sound\n";

// One chunk damaged, one missing, one this user cannot read, one after the
// last that the checksum file lists.
void SpoilEveryWay(const Sandbox& box) {
  // The length stays the same, so it takes the checksum to tell that F.001 changed.
  FlipByte(box / "F.001", 10);
  fs::remove(box / "F.003");
  // Its bytes are those of a sound chunk, but it is not listed and does not count among the five.
  // F.000 and F.004 are what remains sound, hence "2 of 5".
  fs::copy_file(box / "F.004", box / "F.005");
  OpenToOthers(box);
  // Must follow OpenToOthers, which would open the chunk again. The owner can still read it, so
  // the snapshots work while the other user gets "Permission denied".
  fs::permissions(box / "F.002", fs::perms(0600));
}

// A series of coreutils split's, with the checksum file a user makes of it.
void SplitWithUsersChecksums(const Sandbox& box) {
  // Clears away the slice of F that the test has made, leaving G as the one series in the folder.
  for (const auto& [name, bytes] : FilesIn(box.Work())) fs::remove(box / name);
  WriteFile(box / "G", RandomBytes(kSize, 42));
  // split names the pieces G.000 to G.004. The pattern G.0* does not match G.sha256, which the
  // shell creates while the sums are being taken, so the checksum file does not list itself.
  Outcome made = RunIn(box, {"sh", "-c", "split -d -a 3 -b 1M G G. && sha256sum G G.0* > G.sha256 && rm G"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  FlipByte(box / "G.002", 1);
}

// Labels become test names, so they must be unique and made of letters, digits and underscores. In
// AChecksumFileCutShort a line is 72 bytes (64 hex digits, two separating characters, "F.000" and
// a newline), so 3 * 72 keeps exactly three whole lines and loses the one for F. Without a
// checksum file a gapless series of fitting sizes still exits 0, with a note that its bytes were
// not verified.
INSTANTIATE_TEST_SUITE_P(
    Check, CheckedSeries,
    ::testing::Values(
        CheckCase{"ASoundSeries", true, {}, {"check", "F.000"}, 0, kAllSound, ""},
        CheckCase{"ByItsChecksumFile", true, {}, {"check", "F.sha256"}, 0, kAllSound, ""},
        CheckCase{"QuietSaysNothingOfASoundSeries", true, {}, {"check", "--quiet", "F.002"}, 0, "", ""},
        CheckCase{"ASeriesSpoiledEveryWay",
                  true,
                  SpoilEveryWay,
                  {"check", "F.000"},
                  1,
                  "F.000: OK\nF.001: FAILED\nF.002: FAILED open or read\nF.003: MISSING\nF.004: OK\n"
                  "F.005: not listed in F.sha256\n"
                  "F: 2 of 5 chunks sound; F.001 damaged, F.003 missing, F.002 unreadable, F.005 not listed\n",
                  "varnop-cli: F.002: Permission denied\n",
                  true},
        CheckCase{"QuietNamesOnlyWhatIsNotOk",
                  true,
                  SpoilEveryWay,
                  {"check", "--quiet", "F.000"},
                  1,
                  "F.001: FAILED\nF.002: FAILED open or read\nF.003: MISSING\nF.005: not listed in F.sha256\n"
                  "F: 2 of 5 chunks sound; F.001 damaged, F.003 missing, F.002 unreadable, F.005 not listed\n",
                  "varnop-cli: F.002: Permission denied\n",
                  true},
        CheckCase{"StatusSaysNothingAtAll", true, SpoilEveryWay, {"check", "--status", "F.000"}, 1, "", "", true},
        CheckCase{
            "TheJoinedFileToo",
            true,
            [](const Sandbox& b) {
              std::string all;
              for (int i = 0; i < 5; ++i) all += ReadFile(b / ("F.00" + std::to_string(i)));
              // One byte short, 4999999 in all: the five chunks stay sound, and the joined file
              // alone turns the exit status to 1.
              WriteFile(b / "F", all.substr(0, all.size() - 1));
            },
            {"check", "F.000"},
            1,
            "F.000: OK\nF.001: OK\nF.002: OK\nF.003: OK\nF.004: OK\nF: FAILED\nF: 5 of 5 chunks sound; F damaged\n",
            ""},
        CheckCase{"SplitsWithAUsersSha256sumFile",
                  false,
                  SplitWithUsersChecksums,
                  {"check", "G.000"},
                  1,
                  "G.000: OK\nG.001: OK\nG.002: FAILED\nG.003: OK\nG.004: OK\nG: 4 of 5 chunks sound; G.002 damaged\n",
                  ""},
        CheckCase{"NoChecksumFileAndAGap",
                  false,
                  [](const Sandbox& b) { fs::remove(b / "F.002"); },
                  {"check", "F.000"},
                  1,
                  "F.000: present\nF.001: present\nF.002: MISSING\nF.003: present\nF.004: present\n"
                  "F: 4 of 5 chunks present; F.002 missing\n"
                  "F: the bytes were not verified (no checksum file F.sha256 lists the chunks)\n",
                  ""},
        CheckCase{"NoChecksumFileAndUnequalSizes",
                  false,
                  [](const Sandbox& b) {
                    // Two sizes end up wrong: F.001 by this cut, and F.004 because the added F.005
                    // makes its 805696 bytes no longer those of the last chunk. F.005 is as long
                    // as F.000 and passes.
                    fs::resize_file(b / "F.001", 1000);
                    fs::copy_file(b / "F.000", b / "F.005");
                  },
                  {"check", "--quiet", "F.003"},
                  1,
                  "F.001: WRONG SIZE (1000 bytes, F.000 has 1048576)\n"
                  "F.004: WRONG SIZE (805696 bytes, F.000 has 1048576)\n"
                  "F: 6 of 6 chunks present; F.001 and .004 of a size no slice writes\n"
                  "F: the bytes were not verified (no checksum file F.sha256 lists the chunks)\n",
                  ""},
        CheckCase{"NoChecksumFileAndASoundSeries",
                  false,
                  {},
                  {"check", "F.000"},
                  0,
                  "F.000: present\nF.001: present\nF.002: present\nF.003: present\nF.004: present\n"
                  "F: 5 of 5 chunks present\n"
                  "F: the bytes were not verified (no checksum file F.sha256 lists the chunks)\n",
                  ""},
        CheckCase{"FromTheStartGiven",
                  true,
                  [](const Sandbox& b) {
                    // Goes from the top down so that the target name is free: F.004 becomes F.005
                    // before F.003 becomes F.004. Counting up, F.000 would replace F.001.
                    for (int i = 4; i >= 0; --i)
                      fs::rename(b / ("F.00" + std::to_string(i)), b / ("F.00" + std::to_string(i + 1)));
                    // The old checksum file lists the names from before the renaming. sha256sum
                    // calls piped input "-", which sed turns into F, so the joined bytes get their
                    // line without a file F on disk.
                    Outcome made = RunProgram({"sh", "-c",
                                               "sha256sum F.00[1-5] > F.sha256 && cat F.00[1-5] | "
                                               "sha256sum | sed 's/-$/F/' >> F.sha256"},
                                              {b.Work(), {}, {}}, b.Root());
                    ASSERT_EQ(made.exitCode, 0);
                  },
                  {"check", "--start", "1", "--quiet", "F.005"},
                  0,
                  "",
                  ""},
        CheckCase{"AChecksumFileCutShort",
                  true,
                  [](const Sandbox& b) { fs::resize_file(b / "F.sha256", 3 * 72); },
                  {"check", "F.000"},
                  1,
                  "",
                  "varnop-cli: F.sha256 lists F.000 to F.002 but not F: it is incomplete.\n"},
        CheckCase{"AStrayNumberFarAboveTheSeries",
                  false,
                  [](const Sandbox& b) { fs::copy_file(b / "F.004", b / "F.999999999"); },
                  {"check", "F.000"},
                  1,
                  "",
                  "varnop-cli: F.000 to F.999999999 lack more than 100000 chunks: no series to check.\n"},
        CheckCase{"NothingOfTheSeries",
                  false,
                  [](const Sandbox& b) {
                    for (const auto& [name, bytes] : FilesIn(b.Work())) fs::remove(b / name);
                  },
                  {"check", "F.000"},
                  1,
                  "",
                  "varnop-cli: Cannot open file F.000 (No such file or directory).\n"}),
    LabelOf<CheckCase>);

TEST(Check, SeveralSeriesExitOneWhenAnyIsNotSound) {
  Sandbox box;
  WriteFile(box / "A", RandomBytes(3000, 43));
  WriteFile(box / "B", RandomBytes(3000, 44));
  ASSERT_EQ(RunIn(box, Cli({"slice", "--checksum", "--bytes", "1000", "A", "B"})).exitCode, 0);
  FlipByte(box / "B.002", 0);
  // One series is named by a chunk, the other by its checksum file. A is sound, so --quiet leaves
  // it out of the output.
  Outcome checked = RunIn(box, Cli({"check", "--quiet", "A.000", "B.sha256"}));
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_EQ(checked.out, "B.002: FAILED\nB: 2 of 3 chunks sound; B.002 damaged\n");
  EXPECT_EQ(RunIn(box, Cli({"check", "--status", "A.000", "B.001"})).exitCode, 1);
  // Both operands name series A, which is accepted.
  EXPECT_EQ(RunIn(box, Cli({"check", "--status", "A.000", "A.sha256"})).exitCode, 0);
}

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
  // Without the program name in front and the hint to --help behind, which the test adds.
  std::string err;
};
void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.label; }

class CheckUsage : public ::testing::TestWithParam<UsageCase> {};

// The folder is empty, and a chunk that cannot be opened gives status 1, as in NothingOfTheSeries.
// Status 2 therefore shows that the command line is judged first.
TEST_P(CheckUsage, ExitsTwoNamingTheProblem) {
  Sandbox box;
  Outcome outcome = RunIn(box, Cli(GetParam().arguments));
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "varnop-cli: " + GetParam().err + "\nTry 'varnop-cli --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckUsage,
    ::testing::Values(
        UsageCase{"NoChunk", {"check"}, "missing CHUNK operand"},
        UsageCase{"NoChunkName",
                  {"check", "F"},
                  "'F' is no chunk name (a chunk name ends in '.' and three digits, or more without a leading zero) "
                  "nor a .sha256 file"},
        UsageCase{"DeleteIsNotACheck", {"check", "--delete", "F.000"}, "--delete applies to slice and unslice only"},
        UsageCase{"NorATargetDirectory",
                  {"check", "-t", "x", "F.000"},
                  "--target-directory applies to slice and unslice only"},
        UsageCase{"NorASize", {"check", "--size", "1", "F.000"}, "--size applies to slice only"},
        UsageCase{"QuietIsACheck", {"unslice", "--quiet", "F.000"}, "--quiet applies to check only"},
        UsageCase{"StatusIsACheck", {"slice", "--status", "F"}, "--status applies to check only"}),
    LabelOf<UsageCase>);

}  // namespace
}  // namespace varnop::clitest
