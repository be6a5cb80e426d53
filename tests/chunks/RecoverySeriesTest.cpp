// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Series sliced with recovery files, then cut short or damaged on the way:
// a join rebuilds what is lost, or refuses before anything is written; a
// repair puts every file back as the slice wrote it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/checksums/RecoveryFormat.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

using Files = std::map<std::string, std::string>;

Files FilesOf(const std::string& folder) {
  Files files;
  for (const std::string& name : ListFolder(folder)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

// A byte in the middle changed: past a recovery file's header, inside its coded bytes.
void ChangeOneByte(const std::string& path) {
  std::string bytes = ReadFile(path);
  bytes[bytes.size() / 2 + 1] ^= 0x40;
  WriteFile(path, bytes);
}

// The text with every "<F>" replaced by the file's path.
std::string WithFile(std::string text, const std::string& file) {
  for (size_t at; (at = text.find("<F>")) != std::string::npos;) text.replace(at, 3, file);
  return text;
}

// A slice with recovery files and what happened to the series afterwards.
struct Loss {
  std::string name;
  int64_t fileSize;
  int64_t chunkSize;
  int64_t recoveryCount;
  std::vector<std::string> lost;     // file name endings, ".003" or ".rec1", removed
  std::vector<std::string> damaged;  // the same, one byte changed
  std::string rebuiltChunks;         // the join's notice; "<F>" for the file's path
  std::string refused;               // the error of both, or "" when they rebuild
  bool relisted = false;             // the damaged files' new digests written into the checksum file
  // A recovery file whose header is written anew, changed so, with its new digest listed.
  std::string reheadered = "";
  void (*change)(RecoveryHeader&) = nullptr;
  // The repair's error where it is not the join's: the file it rebuilds in
  // place of one left out cannot match a digest listed for that one.
  std::string repairRefused = "";
};

void PrintTo(const Loss& loss, std::ostream* out) { *out << loss.name; }

std::string Name(const std::string& ending) { return "<F>" + ending; }

std::string Rebuilt(const std::vector<std::string>& endings) {
  std::string text = "Rebuilt ";
  for (size_t at = 0; at < endings.size(); ++at)
    text += (at == 0 ? "" : at + 1 == endings.size() ? " and " : ", ") + Name(endings[at]);
  return text + " from the recovery files";
}

class RecoverySeries : public testing::TestWithParam<Loss> {
protected:
  void SetUp() override {
    const Loss& loss = GetParam();
    bytes_ = RandomBytes(static_cast<size_t>(loss.fileSize), 17);
    WriteFile(file_, bytes_);
    RecordingSink sink;
    ASSERT_EQ(Slice({.sourcePath = file_, .chunkSize = loss.chunkSize, .recoveryCount = loss.recoveryCount}, sink), "");
    ASSERT_TRUE(DeleteFile(file_));
    sliced_ = FilesOf(dir_.Path());
    for (const std::string& ending : loss.lost) ASSERT_TRUE(DeleteFile(file_ + ending)) << ending;
    for (const std::string& ending : loss.damaged) ChangeOneByte(file_ + ending);
    if (loss.relisted) Relist(loss.damaged);
    if (loss.change) Reheader(loss.reheadered, loss.change);
    arrived_ = FilesOf(dir_.Path());
  }

  // Writes the recovery file's header anew, changed, as a header of the format that agrees with itself.
  void Reheader(const std::string& ending, void (*change)(RecoveryHeader&)) {
    std::string bytes = ReadFile(file_ + ending);
    std::optional<RecoveryHeader> header =
        ReadHeader(reinterpret_cast<const unsigned char*>(bytes.data()), kRecoveryHeaderSize);
    ASSERT_TRUE(header) << ending;
    change(*header);
    RecoveryHeaderBytes written = HeaderBytes(*header);
    ASSERT_TRUE(ReadHeader(written.data(), written.size())) << "the changed header is no header of the format";
    bytes.replace(0, kRecoveryHeaderSize, reinterpret_cast<const char*>(written.data()), written.size());
    WriteFile(file_ + ending, bytes);
    Relist({ending});
  }

  // Gives the files their digests as they are now in the checksum file.
  void Relist(const std::vector<std::string>& endings) {
    std::string listed = ReadFile(file_ + ".sha256");
    for (const std::string& ending : endings) {
      size_t line = listed.find("  F" + ending + "\n");
      ASSERT_NE(line, std::string::npos) << ending;
      listed.replace(line - 64, 64, HashOf(ReadFile(file_ + ending)));
    }
    WriteFile(file_ + ".sha256", listed);
  }

  TempDir dir_;
  std::string file_ = dir_ / "F";
  std::string bytes_;
  Files sliced_;   // what the slice left, the source aside
  Files arrived_;  // what the join or repair finds
};

TEST_P(RecoverySeries, JoinRebuildsTheLostChunksOrRefusesBeforeWriting) {
  const Loss& loss = GetParam();
  RecordingSink sink;
  std::string raised = Unslice({.chunkPath = file_ + ".000"}, sink);
  EXPECT_EQ(raised, WithFile(loss.refused, file_));
  if (!loss.refused.empty()) {
    EXPECT_EQ(FilesOf(dir_.Path()), arrived_) << "the refused join changed the folder";
    return;
  }
  EXPECT_EQ(ReadFile(file_), bytes_);
  std::vector<std::string> expected;
  if (!loss.rebuiltChunks.empty()) expected.push_back(WithFile(loss.rebuiltChunks, file_));
  EXPECT_EQ(sink.notices, expected);
  // The join rebuilds only for itself: the series stays as it came.
  Files left = FilesOf(dir_.Path());
  left.erase("F");
  EXPECT_EQ(left, arrived_);
}

TEST_P(RecoverySeries, RepairPutsBackEveryFileAsTheSliceWroteIt) {
  const Loss& loss = GetParam();
  RecordingSink sink;
  std::string raised = Repair({.chunkPath = file_ + ".000"}, sink);
  const std::string& refused = loss.repairRefused.empty() ? loss.refused : loss.repairRefused;
  EXPECT_EQ(raised, WithFile(refused, file_));
  if (!refused.empty()) {
    EXPECT_TRUE(FilesOf(dir_.Path()) == arrived_) << "the refused repair changed the folder";
    return;
  }
  EXPECT_TRUE(FilesOf(dir_.Path()) == sliced_) << "the series is not as the slice wrote it";
  bool anythingLost = !loss.lost.empty() || !loss.damaged.empty() || !loss.reheadered.empty();
  EXPECT_EQ(sink.notices.size(), anythingLost ? 1u : 0u);
  // Chunks first, by number, then recovery files.
  std::vector<std::string> every = loss.lost;
  every.insert(every.end(), loss.damaged.begin(), loss.damaged.end());
  if (!loss.reheadered.empty()) every.push_back(loss.reheadered);
  std::sort(every.begin(), every.end());
  if (anythingLost) {
    EXPECT_EQ(sink.notices.front(), WithFile(Rebuilt(every), file_));
  }
}

// Five chunks of 2000 bytes, the last one 1000.
std::vector<Loss> EveryLoss() {
  std::vector<Loss> losses;
  std::vector<std::string> chunks = {".000", ".001", ".002", ".003", ".004"};
  for (const std::string& chunk : chunks)
    losses.push_back(
        {"OneRecoveryFileChunk" + chunk.substr(1) + "Lost", 9000, 2000, 1, {chunk}, {}, Rebuilt({chunk}), ""});
  for (size_t first = 0; first < chunks.size(); ++first)
    for (size_t second = first + 1; second < chunks.size(); ++second)
      losses.push_back({"TwoRecoveryFilesChunks" + chunks[first].substr(1) + "And" + chunks[second].substr(1) + "Lost",
                        9000,
                        2000,
                        2,
                        {chunks[first], chunks[second]},
                        {},
                        Rebuilt({chunks[first], chunks[second]}),
                        ""});
  return losses;
}

INSTANTIATE_TEST_SUITE_P(EveryChunk, RecoverySeries, testing::ValuesIn(EveryLoss()),
                         [](const testing::TestParamInfo<Loss>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecoverySeries,
    testing::Values(
        Loss{"NothingLost", 9000, 2000, 2, {}, {}, "", ""},
        Loss{"ARecoveryFileLostOnly", 9000, 2000, 2, {".rec1"}, {}, "", ""},
        Loss{"AChunkAndARecoveryFileLost", 9000, 2000, 2, {".002", ".rec1"}, {}, Rebuilt({".002"}), ""},
        Loss{"AChunkAndARecoveryFileDamaged", 9000, 2000, 2, {}, {".001", ".rec2"}, Rebuilt({".001"}), ""},
        Loss{"ALostAndADamagedChunk", 9000, 2000, 2, {".004"}, {".000"}, Rebuilt({".000", ".004"}), ""},
        Loss{"OneShortChunkOnly", 700, 2000, 1, {".000"}, {}, Rebuilt({".000"}), ""},
        Loss{"MoreChunksLostThanRecoveryFiles",
             9000,
             2000,
             2,
             {".000", ".002", ".003"},
             {},
             "",
             "ESeriesError: <F>.000, <F>.002 and <F>.003 are missing or damaged: rebuilding 3 chunks takes 3 "
             "recovery files of the series, and 2 are whole"},
        Loss{"TwoChunksLostAndARecoveryFileDamaged",
             9000,
             2000,
             2,
             {".001", ".004"},
             {".rec2"},
             "",
             "ESeriesError: <F>.001, <F>.004 and <F>.rec2 are missing or damaged: rebuilding 2 chunks takes 2 "
             "recovery files of the series, and 1 is whole"},
        // 253 recovery files leave 3 chunks a group: 7 chunks are coded in groups of 3, 3 and 1.
        Loss{"EveryChunkOfOneGroupAndTheLastShortOne",
             650,
             100,
             253,
             {".000", ".001", ".002", ".006"},
             {},
             Rebuilt({".000", ".001", ".002", ".006"}),
             ""},
        // Only the rebuilt bytes' own check finds a recovery file that was changed with its digest.
        Loss{"ARecoveryFileChangedWithItsDigest",
             9000,
             2000,
             1,
             {".001"},
             {".rec1"},
             "",
             "ESeriesError: <F>.001 rebuilt does not match its checksum in <F>.sha256",
             true},
        Loss{"AGroupWithoutItsRecoveryFiles",
             650,
             100,
             1,
             {".004"},
             {".rec1"},
             "",
             "ESeriesError: <F>.004 and <F>.rec1 are missing or damaged: rebuilding 1 chunk takes 1 recovery file "
             "of the series, and 0 are whole"}),
    [](const testing::TestParamInfo<Loss>& param) { return param.param.name; });

// A recovery file whose digest matches but whose header is not that of its
// name or of the series (five chunks of 2000 bytes, the last 1000, two
// recovery files) is left out as a damaged one: with two chunks lost too the
// series is beyond repair, with one the other recovery file rebuilds it.
void AnotherIndex(RecoveryHeader& header) { header.index = 2; }
void AnotherGroup(RecoveryHeader& header) {  // of a series of 259 chunks: its second group
  header.group = 2;
  header.fileSize = 258 * 2000 + 1000;
}
void AnotherRecoveryCount(RecoveryHeader& header) { header.recoveryCount = 3; }
void AnotherDataCount(RecoveryHeader& header) {  // six chunks
  header.dataCount = 6;
  header.fileSize = 11000;
}
void AnotherChunkSize(RecoveryHeader& header) {  // five chunks of 1800 bytes
  header.chunkSize = 1800;
  header.lastChunkSize = 1800;
}
void AnotherLastChunkSize(RecoveryHeader& header) {
  header.lastChunkSize = 500;
  header.fileSize = 8500;
}
const std::string kRebuiltRec1Unlike = "ESeriesError: <F>.rec1 rebuilt does not match its checksum in <F>.sha256";
const std::string kBeyondRepair =
    "ESeriesError: <F>.001, <F>.003 and <F>.rec1 are missing or damaged: rebuilding 2 chunks takes 2 recovery files "
    "of the series, and 1 is whole";

INSTANTIATE_TEST_SUITE_P(
    Headers, RecoverySeries,
    testing::Values(
        Loss{"AnIndexNotOfItsName",
             9000,
             2000,
             2,
             {".001", ".003"},
             {},
             "",
             kBeyondRepair,
             false,
             ".rec1",
             AnotherIndex},
        Loss{
            "AGroupNotOfItsName", 9000, 2000, 2, {".001", ".003"}, {}, "", kBeyondRepair, false, ".rec1", AnotherGroup},
        Loss{"ARecoveryCountNotOfTheOthers",
             9000,
             2000,
             2,
             {".001", ".003"},
             {},
             "",
             kBeyondRepair,
             false,
             ".rec1",
             AnotherRecoveryCount},
        Loss{"ADataCountNotOfTheSeries",
             9000,
             2000,
             2,
             {".001", ".003"},
             {},
             "",
             kBeyondRepair,
             false,
             ".rec1",
             AnotherDataCount},
        Loss{"AChunkSizeNotOfTheSeries",
             9000,
             2000,
             2,
             {".001", ".003"},
             {},
             "",
             kBeyondRepair,
             false,
             ".rec1",
             AnotherChunkSize},
        Loss{"ALastChunkSizeNotOfTheSeries",
             9000,
             2000,
             2,
             {".001", ".003"},
             {},
             "",
             kBeyondRepair,
             false,
             ".rec1",
             AnotherLastChunkSize},
        Loss{"AChunkSizeNotOfTheSeriesBesideAWholeRecoveryFile",
             9000,
             2000,
             2,
             {".001"},
             {},
             Rebuilt({".001"}),
             "",
             false,
             ".rec1",
             AnotherChunkSize,
             kRebuiltRec1Unlike},
        Loss{"ADataCountNotOfTheSeriesBesideAWholeRecoveryFile",
             9000,
             2000,
             2,
             {".001"},
             {},
             Rebuilt({".001"}),
             "",
             false,
             ".rec1",
             AnotherDataCount,
             kRebuiltRec1Unlike},
        // The last chunk lost, only the recovery files tell its size: the first of them is taken.
        Loss{"ALastChunkSizeNotOfTheOtherRecoveryFile",
             9000,
             2000,
             2,
             {".004"},
             {},
             Rebuilt({".004"}),
             "",
             false,
             ".rec2",
             AnotherLastChunkSize,
             "ESeriesError: <F>.rec2 rebuilt does not match its checksum in <F>.sha256"}),
    [](const testing::TestParamInfo<Loss>& param) { return param.param.name; });

TEST(RecoverySlice, WritesTheRecoveryFilesWithTheChunksAndListsThem) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(9000, 3));
  RecordingSink sink;
  ASSERT_EQ(Slice({.sourcePath = file, .chunkSize = 2000, .recoveryCount = 2}, sink), "");
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"F", "F.000", "F.001", "F.002", "F.003", "F.004",
                                                              "F.rec1", "F.rec2", "F.sha256"}));
  EXPECT_EQ(ReadFile(file + ".rec1").size(), 88u + 2000u);
  EXPECT_EQ(std::system(("cd '" + dir.Path() + "' && sha256sum --quiet -c F.sha256").c_str()), 0);
  std::string listed = ReadFile(file + ".sha256");
  EXPECT_NE(listed.find("  F.rec2\n"), std::string::npos) << listed;
}

TEST(RecoverySlice, NamesTheRecoveryFilesOfEachGroup) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(650, 3));
  RecordingSink sink;
  ASSERT_EQ(Slice({.sourcePath = file, .chunkSize = 100, .recoveryCount = 253}, sink), "");
  for (const char* name : {"F.g1.rec1", "F.g2.rec253", "F.g3.rec1", "F.g3.rec253"})
    EXPECT_TRUE(Exists(dir / name)) << name;
  EXPECT_FALSE(Exists(dir / "F.rec1"));
  EXPECT_FALSE(Exists(dir / "F.g4.rec1"));
}

TEST(RecoverySlice, ACancelWhileCodingLeavesNoChunkAndNoRecoveryFile) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(9000, 3));
  RecordingSink sink;
  sink.onPump = [&](int) {
    if (sink.calls.size() >= 2 && sink.calls[sink.calls.size() - 2] == "Set Writing recovery files 99")
      sink.cancelAtPump = sink.pumps;
  };
  ASSERT_EQ(Slice({.sourcePath = file, .chunkSize = 2000, .recoveryCount = 2}, sink), "");
  EXPECT_GT(sink.cancelAtPump, 0) << "the slice never came to its recovery files";
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"F"});
}

// A join with --delete deletes the chunks it read, and only those: a chunk
// it rebuilt was not read from its name, so a damaged one stays as it came;
// the checksum file and the recovery files stay too, as beside any join.
TEST(RecoveryJoin, WithDeleteDeletesOnlyTheChunksItRead) {
  TempDir dir;
  std::string file = dir / "F";
  std::string bytes = RandomBytes(9000, 5);
  WriteFile(file, bytes);
  RecordingSink slicing, joining;
  ASSERT_EQ(Slice({.sourcePath = file, .chunkSize = 2000, .recoveryCount = 2}, slicing), "");
  ASSERT_TRUE(DeleteFile(file));
  ChangeOneByte(file + ".001");
  std::string damaged = ReadFile(file + ".001");
  ASSERT_TRUE(DeleteFile(file + ".003"));
  ASSERT_EQ(Unslice({.chunkPath = file + ".000", .deleteChunks = true}, joining), "");
  EXPECT_EQ(ReadFile(file), bytes);
  EXPECT_EQ(joining.notices,
            std::vector<std::string>{"Rebuilt " + file + ".001 and " + file + ".003 from the recovery files"});
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"F", "F.001", "F.rec1", "F.rec2", "F.sha256"}));
  EXPECT_EQ(ReadFile(file + ".001"), damaged) << "the damaged chunk is not rewritten either";
}

TEST(RecoveryRepair, RefusesASeriesWithoutRecoveryFiles) {
  TempDir dir;
  std::string file = dir / "F";
  WriteFile(file, RandomBytes(9000, 3));
  RecordingSink sink;
  ASSERT_EQ(Slice({.sourcePath = file, .chunkSize = 2000, .writeChecksums = true}, sink), "");
  EXPECT_EQ(Repair({.chunkPath = file + ".000"}, sink),
            "ESeriesError: " + file + ".sha256 lists no recovery files of " + file);
}

}  // namespace
}  // namespace varnop::test
