// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// What a join makes of series that were cut, mixed or changed on the way: the
// file that was sliced, or an error before anything of it is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// Slices files or lays out chunks in a temporary folder, alters what is there, joins the series
// and compares the resulting bytes and remaining names with what is expected. SliceInto and Join
// return a raised error as text, so the tables can hold expected errors as strings. One table
// covers damage between slice and join, the other a second slice over an earlier series; the
// single tests cover timing, error details and exchange with sha256sum and split. Where a join has
// to bring the source back, the source is unlinked or overwritten first.
constexpr int32_t kMiB = 1048576;
// The last chunk, .004, holds 5000000 - 4 * 1048576 = 805696 bytes, so it can be made too long,
// emptied or removed as a case of its own.
constexpr size_t kFileSize = 5000000;  // 5 MB in chunks of 1 MiB: four whole ones and a shorter last

// The source stays after the slice, so a test that wants the join to recreate it must unlink it.
// An empty result means that no error was raised.
std::string SliceInto(const std::string& path, int32_t chunkSize, bool checksums, RecordingSink& sink,
                      int64_t recoveryCount = 0) {
  return Slice(
      {.sourcePath = path, .chunkSize = chunkSize, .writeChecksums = checksums, .recoveryCount = recoveryCount}, sink);
}

// Asks for the chunks to be deleted, so that a refused join which still finds them all shows that
// deletion waits for success.
std::string Join(const std::string& chunk, RecordingSink& sink, bool allowUnequal = false) {
  return Unslice({.chunkPath = chunk, .deleteChunks = true, .allowUnequalSizes = allowUnequal}, sink);
}

// The text with every "<F>" replaced by the file's path.
std::string WithFile(std::string text, const std::string& file) {
  // Each search starts again at the front, so this ends only if the path put in does not itself
  // contain "<F>".
  for (size_t at; (at = text.find("<F>")) != std::string::npos;) text.replace(at, 3, file);
  return text;
}

// The braces make the redirection cover the whole command, and a redirection inside the command
// still wins for its own output. The folder is put in single quotes, so its path must not contain
// one. The result is the status from std::system, 0 when cd and the command both succeeded.
int Shell(const std::string& folder, const std::string& command) {
  return std::system(("cd '" + folder + "' && { " + command + "; } >/dev/null 2>&1").c_str());
}

// One way a series can arrive: how it was made and what happened to it.
struct Arrival {
  const char* name;
  bool checksums;                                       // sliced with a checksum file
  std::function<void(const std::string& file)> change;  // after the slice, with F gone
  std::string raised;                                   // "<F>" for the file's path; "" when joined
  // The digits of the chunk handed to the join; any chunk of the series may be named, and rows
  // that leave this out start from the first.
  const char* startFrom = "000";
};
void PrintTo(const Arrival& row, std::ostream* out) { *out << row.name; }

// ASSERT_EQ needs a function returning void, and its failure leaves only this helper, not the test
// that called it.
void Cut(const std::string& path, off_t size) { ASSERT_EQ(truncate(path.c_str(), size), 0); }

// Flips one bit of the middle byte, byte 524288 in a chunk of 1 MiB. The size stays the same, so
// only a checksum can reveal the change. The file must not be empty, as there would be no byte to
// flip.
void ChangeOneByte(const std::string& path) {
  std::string bytes = ReadFile(path);
  bytes[bytes.size() / 2] ^= 1;
  WriteFile(path, bytes);
}

// Rows without checksums can be caught by names and sizes alone. A missing last chunk therefore
// appears only with a checksum file: the four chunks left would otherwise look like a complete
// series. The sizes in the messages follow from the change made, such as 1048576 + 6 = 1048582 for
// the chunk with "sixmor" added.
const std::vector<Arrival> kArrivals = {
    {"Whole", false, [](const std::string&) {}, ""},
    {"WholeWithChecksums", true, [](const std::string&) {}, ""},
    {"AChunkMissing", false, [](const std::string& f) { unlink((f + ".003").c_str()); },
     "EFOpenError: Cannot open file <F>.003"},
    {"AChunkMissingStartedAboveIt", false, [](const std::string& f) { unlink((f + ".003").c_str()); },
     "EFOpenError: Cannot open file <F>.003", "004"},
    {"TheLastChunkMissingWithChecksums", true, [](const std::string& f) { unlink((f + ".004").c_str()); },
     "EFOpenError: Cannot open file <F>.004"},
    {"AChunkOneByteShort", false, [](const std::string& f) { Cut(f + ".002", kMiB - 1); },
     "ESeriesError: Chunk <F>.002 is shorter than <F>.000 (1048575 bytes against 1048576)"},
    {"AChunkSixBytesLonger", false,
     [](const std::string& f) { WriteFile(f + ".001", ReadFile(f + ".001") + "sixmor"); },
     "ESeriesError: Chunk <F>.001 is longer than <F>.000 (1048582 bytes against 1048576)"},
    {"TheLastChunkLonger", false, [](const std::string& f) { WriteFile(f + ".004", std::string(kMiB + 1, 'x')); },
     "ESeriesError: Chunk <F>.004 is longer than <F>.000 (1048577 bytes against 1048576)"},
    {"TheLastChunkEmptied", false, [](const std::string& f) { Cut(f + ".004", 0); },
     "ESeriesError: Chunk <F>.004 is empty"},
    {"AByteChangedWithChecksums", true, [](const std::string& f) { ChangeOneByte(f + ".002"); },
     "ESeriesError: <F>.002 does not match its checksum in <F>.sha256"},
    {"AChunkOfAnotherFileWithChecksums", true,
     [](const std::string& f) { WriteFile(f + ".001", RandomBytes(kMiB, 99)); },
     "ESeriesError: <F>.001 does not match its checksum in <F>.sha256"},
    {"TheFileLineChanged", true,
     [](const std::string& f) {
       std::string lines = ReadFile(f + ".sha256");
       // The search starts at the second character from the end to skip the final newline; it
       // finds the one before the last line, and adding 1 gives that line's first character.
       size_t last = lines.rfind('\n', lines.size() - 2) + 1;  // the line of F itself
       // Puts another valid hex digit in place, so the line still parses and all chunks still
       // match; only the digest of the joined file can disagree.
       lines[last] = lines[last] == '0' ? '1' : '0';
       WriteFile(f + ".sha256", lines);
     },
     "ESeriesError: <F> does not match its checksum in <F>.sha256"},
    {"AChecksumFileNotInTheFormat", false, [](const std::string& f) { WriteFile(f + ".sha256", "not a checksum\n"); },
     "ESeriesError: Line 1 of <F>.sha256 is not in the format of sha256sum"},
    {"AChecksumFileOfOtherFiles", false,
     [](const std::string& f) {
       // A well-formed line for a name outside this series: it gives the join nothing to compare,
       // so the join must succeed.
       WriteFile(f + ".sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  other\n");
     },
     ""},
};

class SeriesJoin : public testing::TestWithParam<Arrival> {};

TEST_P(SeriesJoin, GivesTheFileThatWasSlicedOrAnErrorThatKeepsEveryChunk) {
  const Arrival& arrival = GetParam();
  TempDir dir;
  std::string file = dir / "F";
  std::string bytes = RandomBytes(kFileSize, 7);
  WriteFile(file, bytes);
  RecordingSink slicing;
  ASSERT_EQ(SliceInto(file, kMiB, arrival.checksums, slicing), "");
  ASSERT_EQ(unlink(file.c_str()), 0);
  arrival.change(file);
  // An older file of the joined name, which a refused join leaves as it was.
  WriteFile(file, "an older F");
  // Taken after the row's damage and the older F, so that a later difference can come only from
  // the join.
  std::vector<std::string> before = ListFolder(dir.Path());
  std::vector<std::string> chunks;
  // F keeps an empty place to hold the two lists at the same indices; its content is compared on
  // its own at the end.
  for (const std::string& name : before) chunks.push_back(name == "F" ? "" : ReadFile(dir / name));

  RecordingSink joining;
  EXPECT_EQ(Join(file + "." + arrival.startFrom, joining), WithFile(arrival.raised, file));

  if (arrival.raised.empty()) {
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(joining.calls.back(), "Set Finished 100");
    return;
  }
  EXPECT_NE(joining.calls.back(), "Set Finished 100");
  // Equal lists also rule out a leftover partial file. The assertion stops the test here, before
  // the loop reads chunks that may be gone.
  ASSERT_EQ(ListFolder(dir.Path()), before) << "nothing deleted";
  for (size_t index = 0; index < before.size(); ++index)
    if (before[index] != "F") {
      EXPECT_EQ(ReadFile(dir / before[index]), chunks[index]) << before[index];
    }
  EXPECT_EQ(ReadFile(file), "an older F") << "a refused join replaces nothing, a mismatch included";
}

INSTANTIATE_TEST_SUITE_P(SeriesChecks, SeriesJoin, testing::ValuesIn(kArrivals),
                         [](const auto& row) { return std::string(row.param.name); });

// The highest chunk number a join's progress has reached ("Reading chunk N of M").
int HighestChunkRead(const RecordingSink& sink) {
  int highest = 0;
  // rfind with position 0 tests for a prefix only. That prefix is 18 characters long, so
  // substr(18) starts at the number and stoi stops at the space after it: "7 of 400" gives 7.
  for (const std::string& call : sink.calls)
    if (call.rfind("Set Reading chunk ", 0) == 0) highest = std::max(highest, std::stoi(call.substr(18)));
  return highest;
}

// The hashes run beside the copy and are compared as they come: a series
// damaged in its first chunk is refused soon after it, not after every chunk
// is copied.
TEST(SeriesJoin, AChecksumMismatchIsFoundAtTheFirstBadChunkNotAfterCopyingAll) {
  TempDir dir;
  std::string file = dir / "F";
  // Makes 400 chunks of 65536 bytes, long enough for a join that copies on after the damage to be
  // told from one that stops early.
  WriteFile(file, RandomBytes(400 * 65536, 8));
  RecordingSink slicing;
  ASSERT_EQ(SliceInto(file, 65536, true, slicing), "");
  ASSERT_EQ(unlink(file.c_str()), 0);
  ChangeOneByte(file + ".000");
  RecordingSink joining;
  EXPECT_EQ(Join(file + ".000", joining),
            "ESeriesError: " + file + ".000 does not match its checksum in " + file + ".sha256");
  // Half the series is a wide margin, since the hashing runs beside the copy and the reading may
  // be some chunks ahead when the mismatch is noticed.
  EXPECT_LT(HighestChunkRead(joining), 200) << "the join copied on long after the first chunk was hashed";
  EXPECT_FALSE(Exists(file));
}

// The window shows ErrorDetail beneath the message: a user learns from it
// every chunk to fetch again, not only the one the join met first.
TEST(SeriesJoin, ARefusedJoinNamesEveryDamagedAndMissingChunkBesideItsError) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(kFileSize, 9));
  RecordingSink slicing;
  ASSERT_EQ(SliceInto(file, kMiB, true, slicing), "");
  ASSERT_EQ(unlink(file.c_str()), 0);
  ChangeOneByte(file + ".001");
  ChangeOneByte(file + ".003");
  // Calls RunUnslice, which throws, because ErrorDetail needs the exception itself and not the
  // text that Join returns. The last return builds a std::string since both returns of the lambda
  // must have the same type.
  auto detailOfJoin = [&] {
    RecordingSink sink;
    try {
      RunUnslice({.chunkPath = file + ".000"}, sink);
    } catch (const Error& error) {
      return error.Message() + " | " + ErrorDetail(error);
    }
    return std::string("joined");
  };
  // The message names the first bad chunk, the detail both of them; names after the first in a
  // group are shortened to their suffix.
  EXPECT_EQ(detailOfJoin(), file + ".001 does not match its checksum in " + file + ".sha256 | " + file +
                                ".sha256 finds " + file + ".001 and .003 damaged");
  // With .004 gone the open error becomes the message, yet the detail must still list the two
  // damaged chunks beside the missing one.
  ASSERT_EQ(unlink((file + ".004").c_str()), 0);
  EXPECT_EQ(detailOfJoin(), "Cannot open file " + file + ".004 | No such file or directory. " + file +
                                ".sha256 finds " + file + ".001 and .003 damaged, " + file + ".004 missing");
  EXPECT_FALSE(Exists(file));
}

// A re-slice replaces the whole series: the chunks after its last one, a
// checksum file of the earlier series and the recovery files it lists that
// the new slice does not write go with its commit, so that a join gives the
// file sliced last.
struct Reslice {
  const char* name;
  size_t firstSize, secondSize;  // of F, each time
  int32_t firstChunk, secondChunk;
  bool firstChecksums, secondChecksums;
  // What the second slice must report, compared in full and in order, so an extra notice fails as
  // well.
  std::vector<std::string> notices;  // "<F>" for the file's path
  // Also true where only recovery files were asked for, as in FewerRecoveryFiles: a slice that
  // makes them writes a checksum file too.
  bool checksumFileAfter;
  int64_t firstRecovery = 0, secondRecovery = 0;  // --recovery, each time
  std::vector<std::string> recoveryAfter = {};    // the recovery files there afterwards
};

void PrintTo(const Reslice& c, std::ostream* out) { *out << c.name; }

class Reslices : public testing::TestWithParam<Reslice> {};

TEST_P(Reslices, LeaveOnlyTheNewSeriesAndItsJoinIsTheNewFile) {
  const Reslice& c = GetParam();
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(c.firstSize, 8));
  RecordingSink first, second, joining;
  ASSERT_EQ(SliceInto(file, c.firstChunk, c.firstChecksums, first, c.firstRecovery), "");
  // Other bytes than the first time, so an old chunk that slipped into the join would show in the
  // result.
  std::string bytes = RandomBytes(c.secondSize, 9);
  WriteFile(file, bytes);
  ASSERT_EQ(SliceInto(file, c.secondChunk, c.secondChecksums, second, c.secondRecovery), "");
  std::vector<std::string> notices;
  for (const std::string& notice : c.notices) notices.push_back(WithFile(notice, file));
  EXPECT_EQ(second.notices, notices);
  EXPECT_EQ(second.calls.back(), "Set Finished 100");
  EXPECT_EQ(Exists(file + ".sha256"), c.checksumFileAfter);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(Join(file + ".000", joining), "");
  EXPECT_EQ(ReadFile(file), bytes);
  // A join after a complete clean-up has nothing to remark on; a stale chunk left behind would
  // have led to a refusal or a notice.
  EXPECT_EQ(joining.notices, std::vector<std::string>{});
  std::vector<std::string> left = ListFolder(dir.Path());
  // The expected files are struck from the listing one after another until F alone may be left, so
  // any unexpected file shows up in the final comparison.
  if (c.checksumFileAfter) left.erase(std::remove(left.begin(), left.end(), "F.sha256"), left.end());
  for (const std::string& recovery : c.recoveryAfter) {
    auto found = std::find(left.begin(), left.end(), recovery);
    EXPECT_NE(found, left.end()) << recovery << " of the new series is missing";
    // Erasing at end() is undefined, so a recovery file that was not found is only reported.
    if (found != left.end()) left.erase(found);
  }
  EXPECT_EQ(left, std::vector<std::string>{"F"}) << "no chunk of either series stays, nor anything hidden";
}

// The removed range runs from the new chunk count to the old last number. 10000 bytes in chunks of
// 1000 give .000 to .009 and 5000 bytes give five, so .005 to .009 go. In LargerChunks, 10000000
// bytes make ten chunks of 1 MiB but three of 4 MiB, so .003 to .009 go. Recovery files follow the
// same idea: three before and one now leaves .rec2 and .rec3 to remove.
const Reslice kReslices[] = {
    {"ShorterFileSameChunks",
     10000,
     5000,
     1000,
     1000,
     false,
     false,
     {"<F>.005 to <F>.009 of an earlier series were removed"},
     false},
    {"LargerChunks",
     2 * kFileSize,
     2 * kFileSize,
     kMiB,
     4 * kMiB,
     false,
     false,
     {"<F>.003 to <F>.009 of an earlier series were removed"},
     false},
    {"OneStaleChunk", 3000, 2000, 1000, 1000, false, false, {"<F>.002 of an earlier series was removed"}, false},
    {"WithoutChecksumsOverAChecksumSeries", 10000, 10000, 1000, 1000, true, false, {}, false},
    {"WithChecksumsOverAChecksumSeries",
     10000,
     5000,
     1000,
     1000,
     true,
     true,
     {"<F>.005 to <F>.009 of an earlier series were removed"},
     true},
    {"WithChecksumsOverAPlainSeries",
     10000,
     5000,
     1000,
     2000,
     false,
     true,
     {"<F>.003 to <F>.009 of an earlier series were removed"},
     true},
    {"WithoutRecoveryOverARecoverySeries",
     10000,
     10000,
     1000,
     1000,
     false,
     false,
     {"<F>.rec1 and <F>.rec2 of an earlier series were removed"},
     false,
     2,
     0},
    {"WithChecksumsOverARecoverySeries",
     10000,
     5000,
     1000,
     1000,
     false,
     true,
     {"<F>.005 to <F>.009 of an earlier series were removed", "<F>.rec1 of an earlier series was removed"},
     true,
     1,
     0},
    {"FewerRecoveryFiles",
     10000,
     10000,
     1000,
     1000,
     false,
     false,
     {"<F>.rec2 and <F>.rec3 of an earlier series were removed"},
     true,
     3,
     1,
     {"F.rec1"}},
    {"AsManyRecoveryFiles",
     10000,
     5000,
     1000,
     1000,
     false,
     false,
     {"<F>.005 to <F>.009 of an earlier series were removed"},
     true,
     2,
     2,
     {"F.rec1", "F.rec2"}},
    // 300 chunks with two recovery files are coded in two groups, 100 in one.
    {"FewerGroups",
     30000,
     10000,
     100,
     100,
     false,
     false,
     {"<F>.100 to <F>.299 of an earlier series were removed",
      "<F>.g1.rec1, <F>.g1.rec2, <F>.g2.rec1 and <F>.g2.rec2 of an earlier series were removed"},
     true,
     2,
     2,
     {"F.rec1", "F.rec2"}},
};

INSTANTIATE_TEST_SUITE_P(SeriesChecks, Reslices, testing::ValuesIn(kReslices),
                         [](const auto& row) { return std::string(row.param.name); });

// Only what the earlier checksum file lists as its series' recovery files
// goes, and only regular files: a name it does not list, or a symlink under
// a listed one, is no file of that series to remove.
TEST(SeriesJoin, AResliceRemovesOnlyTheRecoveryFilesTheEarlierChecksumFileLists) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(3000, 8));
  RecordingSink first, second;
  // Checksums are not asked for, but the three recovery files bring a checksum file that lists
  // them, and the next slice goes by that list.
  ASSERT_EQ(SliceInto(file, 1000, false, first, 3), "");
  ASSERT_EQ(unlink((file + ".rec2").c_str()), 0);
  // A listed name that now holds a link: it must stay, and so must the chunk it points to.
  ASSERT_EQ(symlink("F.000", (file + ".rec2").c_str()), 0);
  WriteFile(file + ".rec4", "not listed");
  // Has the form of a grouped recovery file, so removal by name pattern instead of by the list
  // would wrongly take it.
  WriteFile(file + ".g1.rec1", "not listed either");
  WriteFile(file, RandomBytes(3000, 9));
  ASSERT_EQ(SliceInto(file, 1000, false, second), "");
  EXPECT_EQ(second.notices,
            (std::vector<std::string>{file + ".rec1 and " + file + ".rec3 of an earlier series were removed"}));
  // F.sha256 is gone because the second slice writes none, while the link and both unlisted files
  // remain.
  EXPECT_EQ(ListFolder(dir.Path()),
            (std::vector<std::string>{"F", "F.000", "F.001", "F.002", "F.g1.rec1", "F.rec2", "F.rec4"}));
  EXPECT_EQ(ReadFile(file + ".rec4"), "not listed");
}

TEST(SeriesJoin, AResliceKeepsAStaleNameOfAnotherKindAndNamesIt) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(3000, 8));
  RecordingSink first, second;
  ASSERT_EQ(SliceInto(file, 1000, false, first), "");
  ASSERT_EQ(unlink((file + ".002").c_str()), 0);
  // The new series is one chunk long, which makes .001 and .002 stale. The first is a regular file
  // and goes; this link stays and gets the notice that a join will refuse.
  ASSERT_EQ(symlink("F.000", (file + ".002").c_str()), 0);
  WriteFile(file, RandomBytes(1000, 9));
  ASSERT_EQ(SliceInto(file, 1000, false, second), "");
  EXPECT_EQ(second.notices, (std::vector<std::string>{file + ".001 of an earlier series was removed",
                                                      file + ".002 remains from an earlier series: a join refuses "
                                                             "the series until it is removed"}));
  EXPECT_FALSE(Exists(file + ".001"));
  EXPECT_TRUE(Exists(file + ".002")) << "only regular files go";
}

TEST(SeriesJoin, Sha256sumChecksOurChecksumFileWhereTheChunksArriveAndAfterTheJoin) {
  TempDir dir;
  std::string file = dir / "F";
  std::string bytes = RandomBytes(kFileSize, 10);
  WriteFile(file, bytes);
  RecordingSink slicing, joining;
  ASSERT_EQ(SliceInto(file, kMiB, true, slicing), "");
  std::string lines = ReadFile(file + ".sha256");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << "five chunks and the file";
  // Each line is 64 hex digits, two spaces and the name. After the digest, the first line
  // therefore has 2 + 5 + 1 = 8 characters left, counting the newline.
  EXPECT_EQ(lines.substr(64, 8), "  F.000\n") << "names relative to the folder, chunks first";
  EXPECT_EQ(lines.substr(lines.size() - 4), "  F\n") << "the file last";
  EXPECT_EQ(Shell(dir.Path(), "sha256sum --strict -c F.sha256"), 0) << "the chunks and F itself";
  ASSERT_EQ(unlink(file.c_str()), 0);
  // F is unlinked by now, so its line would fail the check without --ignore-missing. After the
  // join it is the other way round: the chunks are gone and F is what gets checked.
  EXPECT_EQ(Shell(dir.Path(), "sha256sum --strict -c --ignore-missing F.sha256"), 0) << "where the chunks arrive";
  ASSERT_EQ(Join(file + ".000", joining), "");
  EXPECT_EQ(Shell(dir.Path(), "sha256sum --strict -c --ignore-missing F.sha256"), 0) << "after the join";
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"F", "F.sha256"}));
}

TEST(SeriesJoin, ASeriesThatSplitCutJoins) {
  TempDir dir;
  std::string bytes = RandomBytes(kFileSize, 11);
  WriteFile(dir / "src", bytes);
  // The options give numeric suffixes of three digits counted from 000, the same names a slice
  // uses, so the join needs nothing made by our own slice.
  ASSERT_EQ(Shell(dir.Path(), "split -b 1048576 -d -a 3 src F."), 0);
  RecordingSink joining;
  ASSERT_EQ(Join(dir / "F.000", joining), "");
  EXPECT_EQ(ReadFile(dir / "F"), bytes);
}

TEST(SeriesJoin, AChecksumOfTheFileMadeBeforeSlicingIsChecked) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(kFileSize, 12));
  // This list holds F alone, with no line for any chunk.
  ASSERT_EQ(Shell(dir.Path(), "sha256sum F > F.sha256"), 0);
  RecordingSink slicing, joining, again;
  // The plain slice must leave that list in place, unlike one that belongs to an earlier series,
  // for the join to have something to compare with.
  ASSERT_EQ(SliceInto(file, kMiB, false, slicing), "");
  std::string bytes = ReadFile(file);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(Join(file + ".003", joining), "");
  EXPECT_EQ(ReadFile(file), bytes);

  // The first join brought F back and deleted its chunks, so the series is cut anew from the same
  // bytes.
  ASSERT_EQ(SliceInto(file, kMiB, false, slicing), "");
  ChangeOneByte(file + ".004");
  // No chunk has a digest of its own here, so the damage in .004 shows only in the digest of the
  // whole, and the error names the file instead of the chunk.
  EXPECT_EQ(Join(file + ".000", again),
            "ESeriesError: " + file + " does not match its checksum in " + file + ".sha256");
  EXPECT_TRUE(Exists(file + ".004")) << "nothing is deleted";
}

TEST(SeriesJoin, UnequalChunksJoinAsTheyAreWhenAllowedButAGapNever) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file + ".000", "first");
  WriteFile(file + ".001", "");
  // An empty middle chunk and a longer last one both break the size rule; when allowed, they are
  // joined in number order as 5 + 0 + 11 bytes.
  WriteFile(file + ".002", "the longest");
  RecordingSink joining, refused;
  ASSERT_EQ(Join(file + ".000", joining, true), "");
  EXPECT_EQ(ReadFile(file), "firstthe longest");
  WriteFile(file + ".000", "first");
  // The successful join deleted all three chunks and only two are written again, so .001 is now
  // missing rather than empty, and permission for unequal sizes does not cover that.
  WriteFile(file + ".002", "again");
  EXPECT_EQ(Join(file + ".000", refused, true), "EFOpenError: Cannot open file " + file + ".001");
}

}  // namespace
}  // namespace varnop::test
