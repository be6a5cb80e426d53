// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "TestSupport.h"
#include "chunks/operations/Slice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

constexpr int32_t kDefaultChunk = 1415578;  // what "1.35" MB gives

std::string Joined(const std::string& base, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += ReadFile(ChunkName(base, i));
  return bytes;
}

struct SizeCase {
  const char* name;  // the source's size against chunks of the default size
  int64_t size;
  std::vector<int64_t> chunkSizes;
  std::vector<int32_t> passPercents;
};
void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class SliceSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(SliceSizes, WritesTheChunksAndReportsEachPass) {
  const SizeCase& row = GetParam();
  TempDir dir;
  std::string source = dir / "movie.avi";
  std::string bytes = RandomBytes(static_cast<size_t>(row.size), 7);
  WriteFile(source, bytes);
  RecordingSink sink;

  EXPECT_EQ(Slice(source, kDefaultChunk, false, sink), "");

  auto count = static_cast<int>(row.chunkSizes.size());
  std::vector<std::string> expected = {"Start Slicing file \"movie.avi\"", "Set Reading source file 0"};
  for (int i = 0; i < count; ++i) {
    expected.push_back("Set Writing chunk " + std::to_string(i) + " of " + std::to_string(count) + " " +
                       std::to_string(row.passPercents[static_cast<size_t>(i)]));
    expected.push_back("Pump");
    expected.push_back("Cancelled?");
  }
  expected.push_back("Set Finished 100");
  EXPECT_EQ(sink.calls, expected);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(std::filesystem::file_size(ChunkName(source, i)),
              static_cast<uintmax_t>(row.chunkSizes[static_cast<size_t>(i)]));
  EXPECT_FALSE(Exists(ChunkName(source, count)));
  EXPECT_EQ(Joined(source, count), bytes);
  EXPECT_EQ(ReadFile(source), bytes) << "the source stays when not asked to delete it";
}

INSTANTIATE_TEST_SUITE_P(
    DefaultChunkSize, SliceSizes,
    testing::Values(SizeCase{"SmallerThanOneChunk", 1000, {1000}, {0}},
                    SizeCase{"ExactlyOneChunk", kDefaultChunk, {kDefaultChunk}, {0}},
                    SizeCase{"OneByteOverOneChunk", kDefaultChunk + 1, {kDefaultChunk, 1}, {0, 50}},
                    SizeCase{"ExactlyTwoChunks", 2 * kDefaultChunk, {kDefaultChunk, kDefaultChunk}, {0, 50}},
                    SizeCase{"EightChunks",
                             8 * int64_t{kDefaultChunk},
                             std::vector<int64_t>(8, kDefaultChunk),
                             {0, 12, 25, 38, 50, 62, 75, 88}},
                    // An empty source still makes one empty chunk, so that it joins back.
                    SizeCase{"EmptySourceGivesOneEmptyChunk", 0, {0}, {0}}),
    [](const testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST(Slice, PercentsAreTheShareOfChunksAlreadyWritten) {
  struct Row {
    int chunks;
    std::vector<int32_t> percents;  // of the passes, then "Finished"
  };
  for (const Row& row : {Row{3, {0, 33, 67}}, Row{200, {}}}) {
    TempDir dir;
    WriteFile(dir / "f", std::string(static_cast<size_t>(row.chunks), 'x'));
    RecordingSink sink;
    ASSERT_EQ(Slice(dir / "f", 1, false, sink), "");
    ASSERT_EQ(sink.percents.size(), static_cast<size_t>(row.chunks) + 2);
    if (row.chunks == 3) {
      EXPECT_EQ(std::vector<int32_t>(sink.percents.begin() + 1, sink.percents.end() - 1), row.percents);
    } else {
      // 199 of 200 is 99.5, a half that would go to the even 100: only the end shows 100.
      EXPECT_EQ(sink.percents[200], 99);
      EXPECT_EQ(sink.percents[199], 99);
    }
    EXPECT_EQ(sink.percents.back(), 100);
  }
}

TEST(Slice, ManyChunksGetFourDigitNumbersAfter999) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(2000, 3);
  WriteFile(source, bytes);
  RecordingSink sink;
  ASSERT_EQ(Slice(source, 1, false, sink), "");
  EXPECT_EQ(ReadFile(source + ".999"), bytes.substr(999, 1));
  EXPECT_EQ(ReadFile(source + ".1000"), bytes.substr(1000, 1));
  EXPECT_EQ(ReadFile(source + ".1999"), bytes.substr(1999, 1));
  EXPECT_FALSE(Exists(source + ".2000"));
  EXPECT_EQ(ListFolder(dir.Path()).size(), 2001u);
}

TEST(Slice, DeletesTheSourceOnlyAfterTheLastChunk) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(10000, 5);
  WriteFile(source, bytes);
  RecordingSink sink;
  ASSERT_EQ(Slice(source, 3000, true, sink), "");
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(Joined(source, 4), bytes);
  EXPECT_EQ(sink.calls.back(), "Set Finished 100");
}

TEST(Slice, RewritesExistingChunksAndRemovesStaleOnesBeyondTheSeries) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(1000, 9);
  WriteFile(source, bytes);
  RecordingSink first, second;
  ASSERT_EQ(Slice(source, 100, false, first), "");
  WriteFile(source + ".000", std::string(5000, 'z'));  // longer than its new content
  ASSERT_EQ(Slice(source, 400, false, second), "");
  EXPECT_EQ(Joined(source, 3), bytes);
  EXPECT_FALSE(Exists(source + ".003")) << "a chunk of the earlier series goes with the commit";
  EXPECT_FALSE(Exists(source + ".009"));
  EXPECT_EQ(second.notices,
            std::vector<std::string>{source + ".003 to " + source + ".009 of an earlier series were removed"});
}

TEST(Slice, NamesOnlyTheFilePartInTheTitle) {
  TempDir dir;
  std::string source = dir / "a&b.bin";
  WriteFile(source, "abc");
  RecordingSink sink;
  ASSERT_EQ(Slice(source, 10, false, sink), "");
  EXPECT_EQ(sink.calls.front(), "Start Slicing file \"a&b.bin\"");
}

// Faults before the first chunk: nothing is created, and the sink has its first two calls.
struct OpenFault {
  std::string name;
  std::function<std::string(const TempDir&)> prepare;  // returns the source path
  int32_t chunkSize;
  std::string raised;  // "<source>" stands for the path
};
void PrintTo(const OpenFault& row, std::ostream* out) { *out << row.name; }

class SliceFaultsBeforeTheFirstChunk : public testing::TestWithParam<OpenFault> {};

TEST_P(SliceFaultsBeforeTheFirstChunk, RaiseAndTouchNothing) {
  const OpenFault& row = GetParam();
  TempDir dir;
  std::string source = row.prepare(dir);
  auto before = ListFolder(dir.Path());
  RecordingSink sink;
  EXPECT_EQ(Slice(source, row.chunkSize, true, sink), Expand(row.raised, "<source>", source));

  EXPECT_EQ(sink.calls, (std::vector<std::string>{"Start Slicing file \"" + DisplayName(source) + "\"",
                                                  "Set Reading source file 0"}));
  EXPECT_EQ(ListFolder(dir.Path()), before) << "no chunk made, the source kept";
}

INSTANTIATE_TEST_SUITE_P(Faults, SliceFaultsBeforeTheFirstChunk,
                         testing::Values(OpenFault{"Missing", [](const TempDir& d) { return d / "missing"; }, 100,
                                                   "EFOpenError: Cannot open file <source>"},
                                         OpenFault{"EmptyPath", [](const TempDir&) { return std::string(); }, 100,
                                                   "EFOpenError: Cannot open file "},
                                         OpenFault{"Directory",
                                                   [](const TempDir& d) {
                                                     mkdir((d / "folder").c_str(), 0755);
                                                     return d / "folder";
                                                   },
                                                   100, "EFOpenError: Cannot open file <source>"},
                                         OpenFault{"ZeroChunkSize",
                                                   [](const TempDir& d) {
                                                     WriteFile(d / "s", "data");
                                                     return d / "s";
                                                   },
                                                   0, "EZeroDivide: Floating point division by zero"},
                                         OpenFault{"ZeroChunkSizeEmptySource",
                                                   [](const TempDir& d) {
                                                     WriteFile(d / "s", "");
                                                     return d / "s";
                                                   },
                                                   0, "EInvalidOp: Invalid floating point operation"}),
                         [](const testing::TestParamInfo<OpenFault>& param) { return param.param.name; });

TEST(Slice, RefusesANegativeChunkSizeBeforeTouchingAnything) {
  TempDir dir;
  WriteFile(dir / "s", "data");
  RecordingSink sink;
  EXPECT_EQ(Slice(dir / "s", -1048576, true, sink), "EConvertError: Chunk size must not be negative");
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"s"});
}

// Faults at a later chunk: the chunks before it are complete, the source is
// kept although deletion was asked, and nothing is reported after the fault.
struct ChunkFault {
  std::string name;
  std::function<void(const std::string& source)> prepare;
  std::string raised;  // "" when the slice finishes
  bool inPlace;        // the chunks are in place afterwards
};
void PrintTo(const ChunkFault& row, std::ostream* out) { *out << row.name; }

class SliceOverOddNames : public testing::TestWithParam<ChunkFault> {};

// Whatever a chunk name holds is replaced, never written through or followed,
// or the run is refused before any name changes.
TEST_P(SliceOverOddNames, ReplacesWhatTheNameHoldsOrChangesNoName) {
  const ChunkFault& row = GetParam();
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(250000, 11);
  WriteFile(source, bytes);
  row.prepare(source);
  std::vector<std::string> before = ListFolder(dir.Path());
  RecordingSink sink;

  EXPECT_EQ(Slice(source, 100000, true, sink), Expand(row.raised, "<source>", source));

  EXPECT_EQ(Exists(source), !row.raised.empty()) << "deleted when finished, never after an error";
  if (row.inPlace) {
    for (int index = 0; index < 3; ++index) {
      struct stat status {};
      ASSERT_EQ(lstat(ChunkName(source, index).c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode)) << "chunk " << index << " is no file of its own";
      EXPECT_EQ(ReadFile(ChunkName(source, index)), bytes.substr(static_cast<size_t>(index) * 100000, 100000));
    }
  } else {
    EXPECT_EQ(ListFolder(dir.Path()), before) << "a name changed although the run was refused";
  }
  if (!row.raised.empty()) {
    EXPECT_EQ(ReadFile(source), bytes);
  }
  struct stat device {};
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "a device a name led to was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SliceOverOddNames,
    testing::Values(
        ChunkFault{"DirectoryWhereAChunkGoes", [](const std::string& s) { mkdir((s + ".001").c_str(), 0755); },
                   "EFCreateError: Cannot create file <source>.001", false},
        ChunkFault{"FullDeviceWhereAChunkGoes",
                   [](const std::string& s) { symlink("/dev/full", (s + ".001").c_str()); }, "", true},
        ChunkFault{"NullDeviceWhereAChunkGoes",
                   [](const std::string& s) { symlink("/dev/null", (s + ".001").c_str()); }, "", true},
        ChunkFault{"PipeWhereAChunkGoes", [](const std::string& s) { mkfifo((s + ".001").c_str(), 0600); }, "", true},
        ChunkFault{"SymlinkToTheChunkBefore", [](const std::string& s) { symlink("s.000", (s + ".001").c_str()); }, "",
                   true},
        ChunkFault{"HardLinkToTheChunkBefore",
                   [](const std::string& s) {
                     WriteFile(s + ".000", "older chunk");
                     link((s + ".000").c_str(), (s + ".001").c_str());
                   },
                   "", true},
        ChunkFault{"SymlinkToTheSource", [](const std::string& s) { symlink("s", (s + ".001").c_str()); }, "", true},
        // Replacing that name takes a link from the source, which changes its
        // status: it stays, and the run says why.
        ChunkFault{"HardLinkToTheSource", [](const std::string& s) { link(s.c_str(), (s + ".001").c_str()); },
                   "EReadError: File <source> has changed since it was read", true}),
    [](const testing::TestParamInfo<ChunkFault>& param) { return param.param.name; });

// Another program's hold on an older chunk is no reason to stop: the chunk is
// replaced by a new file, and the file it holds stays as it was.
TEST(Slice, AChunkHeldByAnotherProgramIsReplacedNotWrittenThrough) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300, 1);
  WriteFile(source, bytes);
  WriteFile(source + ".001", "held");
  int holder = open((source + ".001").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  RecordingSink sink;
  EXPECT_EQ(Slice(source, 100, false, sink), "");
  char held[8] = {};
  EXPECT_EQ(pread(holder, held, sizeof held, 0), 4);
  close(holder);
  EXPECT_STREQ(held, "held");
  EXPECT_EQ(ReadFile(source + ".001"), bytes.substr(100, 100));
}

// A source cut between two chunks, after the first chunk of 100000 bytes was read.
struct Cut {
  std::string name;
  int cutTo;
  std::string raised;  // "" when the slice finishes
  std::string lastCall;
  // The second chunk goes to another file system, where the kernel cannot
  // copy it and the copy reads through the buffer.
  bool throughTheBuffer = false;
};
void PrintTo(const Cut& row, std::ostream* out) { *out << row.name; }

// A source cut during the run has changed since it was read: asked to be
// deleted, it stays. The rows that finish are therefore sliced without
// --delete; the one that fails is asked to delete, and keeps its source.
bool Deleting(const Cut& row) { return !row.raised.empty(); }

class SliceOfASourceCutShort : public testing::TestWithParam<Cut> {};

TEST_P(SliceOfASourceCutShort, EndsWhereTheSourceNowEnds) {
  const Cut& row = GetParam();
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300000, 2);
  WriteFile(source, bytes);
  // Chunks on another file system are copied through the buffer.
  std::unique_ptr<TempDir> elsewhere;
  if (row.throughTheBuffer) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm to put the chunks on";
    elsewhere = std::make_unique<TempDir>("/dev/shm");
  }
  std::string base = elsewhere ? *elsewhere / "s" : source;
  RecordingSink sink;
  sink.onPump = [&](int pump) {
    if (pump == 2) {
      ASSERT_EQ(truncate(source.c_str(), row.cutTo), 0);
    }
  };
  std::string folder = elsewhere ? elsewhere->Path() : std::string();
  std::string raised = Slice(
      {.sourcePath = source, .chunkSize = 100000, .deleteSource = Deleting(row), .targetDirectory = folder}, sink);
  EXPECT_EQ(raised, row.raised);
  EXPECT_TRUE(Exists(source)) << "deleted after an error, or without being asked";
  if (row.raised.empty()) {
    EXPECT_EQ(ReadFile(base + ".000"), bytes.substr(0, 100000));
    // What was left of the source, copied once.
    EXPECT_EQ(ReadFile(base + ".001"), bytes.substr(100000, static_cast<size_t>(row.cutTo - 100000)));
  } else {
    EXPECT_FALSE(Exists(base + ".000")) << "a chunk of a failed run was put in place";
    EXPECT_FALSE(Exists(base + ".001")) << "a chunk of a failed run was put in place";
  }
  EXPECT_FALSE(Exists(base + ".002"));
  EXPECT_EQ(sink.calls.back(), row.lastCall);
}

INSTANTIATE_TEST_SUITE_P(Faults, SliceOfASourceCutShort,
                         testing::Values(Cut{"BelowWhatWasRead", 50000, "EReadError: Stream read error", "Cancelled?"},
                                         Cut{"ToExactlyWhatWasRead", 100000, "", "Set Finished 100"},
                                         Cut{"IntoTheNextChunk", 150000, "", "Set Finished 100"},
                                         Cut{"IntoTheNextChunkThroughTheBuffer", 150000, "", "Set Finished 100", true},
                                         Cut{"BelowWhatWasReadThroughTheBuffer", 50000, "EReadError: Stream read error",
                                             "Cancelled?", true}),
                         [](const testing::TestParamInfo<Cut>& param) { return param.param.name; });

// Chunk sizes on either side of where chunks stop being cut from memory, and
// ones whose multiples do not fill the memory evenly.
struct ChunkSizeCase {
  const char* name;
  int32_t chunkSize;
  size_t sourceSize = 300001;
};

void PrintTo(const ChunkSizeCase& row, std::ostream* out) { *out << row.name; }

class SliceChunkSizes : public testing::TestWithParam<ChunkSizeCase> {};

TEST_P(SliceChunkSizes, EveryChunkHoldsItsBytes) {
  const int32_t chunkSize = GetParam().chunkSize;
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(GetParam().sourceSize, 12);
  WriteFile(source, bytes);
  RecordingSink sink;
  ASSERT_EQ(Slice(source, chunkSize, false, sink), "");
  auto count = static_cast<int>(ChunkCount(static_cast<int64_t>(bytes.size()), chunkSize));
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(ReadFile(ChunkName(source, i)),
              bytes.substr(static_cast<size_t>(i) * static_cast<size_t>(chunkSize), static_cast<size_t>(chunkSize)))
        << "chunk " << i;
  EXPECT_FALSE(Exists(ChunkName(source, count)));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SliceChunkSizes,
                         testing::Values(ChunkSizeCase{"OneByteLessThanTheMemoryLimit", 65535},
                                         ChunkSizeCase{"AtTheMemoryLimit", 65536},
                                         ChunkSizeCase{"OneByteMoreThanTheMemoryLimit", 65537},
                                         // 2.5 chunks fit in memory: each refill keeps half a chunk read before.
                                         ChunkSizeCase{"HalfAChunkLeftInMemory", 52429}, ChunkSizeCase{"OddSize", 7777},
                                         ChunkSizeCase{"OneByte", 1, 3001}),
                         [](const testing::TestParamInfo<ChunkSizeCase>& param) {
                           return std::string(param.param.name);
                         });

// Small chunks are cut from bytes read ahead, up to 131072 bytes at a time.
// Slices 300000 bytes in chunks of 10000, asked to delete the source when
// deleting, which is cut to cutTo bytes during the second pass; what the
// slice raised.
std::string SliceInSmallChunksCutTo(const std::string& source, const std::string& bytes, int cutTo,
                                    bool deleting = true) {
  WriteFile(source, bytes);
  RecordingSink sink;
  sink.onPump = [&](int pump) {
    if (pump == 2) {
      ASSERT_EQ(truncate(source.c_str(), cutTo), 0);
    }
  };
  return Slice(source, 10000, deleting, sink);
}

// A source cut below what was read ahead cannot be cut as it now is: an error,
// and the source stays.
TEST(SliceFaults, SmallChunksOfASourceCutWithinWhatWasReadAheadAreAReadError) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300000, 13);
  EXPECT_EQ(SliceInSmallChunksCutTo(source, bytes, 50000), "EReadError: Stream read error");
  EXPECT_TRUE(Exists(source)) << "never deleted after an error";
  EXPECT_FALSE(Exists(source + ".000")) << "a chunk of a failed run was put in place";
}

// A cut beyond it is found as the series' end: the copy that found it made
// the last chunk, empty, and the slice finishes with what the source now holds.
TEST(SliceFaults, SmallChunksOfASourceCutBeyondWhatWasReadAheadEndThere) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300000, 13);
  EXPECT_EQ(SliceInSmallChunksCutTo(source, bytes, 200000, false), "");
  EXPECT_EQ(Joined(source, 21), bytes.substr(0, 200000));
  EXPECT_EQ(ReadFile(ChunkName(source, 20)), "");
  EXPECT_FALSE(Exists(ChunkName(source, 21)));
}

TEST(Slice, BytesAppendedWhileSlicingGoIntoFurtherChunks) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(200, 4);
  WriteFile(source, bytes);
  std::string extra = RandomBytes(250, 5);
  RecordingSink sink;
  sink.onPump = [&](int pump) {
    if (pump == 2) WriteFile(source, bytes + extra);
  };
  ASSERT_EQ(Slice(source, 100, false, sink), "");
  EXPECT_EQ(Joined(source, 5), bytes + extra);
  EXPECT_FALSE(Exists(source + ".005"));
  // Passes beyond the count first computed show it as it was, their percents held below 100.
  EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), "Set Writing chunk 4 of 2 99"), sink.calls.end());
}

// The source's end falls within a chunk when the slice starts; bytes appended
// before that chunk is copied make it a whole chunk, so that every chunk still
// starts at a multiple of the chunk size.
TEST(Slice, BytesAppendedBeforeTheLastChunkMakeItWhole) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(250, 4);
  WriteFile(source, bytes);
  std::string extra = RandomBytes(200, 5);
  RecordingSink sink;
  sink.onPump = [&](int pump) {
    if (pump == 3) WriteFile(source, bytes + extra);
  };
  ASSERT_EQ(Slice(source, 100, false, sink), "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::filesystem::file_size(ChunkName(source, i)), 100u) << i;
  EXPECT_EQ(std::filesystem::file_size(ChunkName(source, 4)), 50u);
  EXPECT_EQ(Joined(source, 5), bytes + extra);
  EXPECT_FALSE(Exists(source + ".005"));
}

TEST(Slice, CancelStopsBeforeTheChunkOfThatPassAndLeavesOnlyTheSource) {
  for (int cancelAt : {1, 3}) {
    TempDir dir;
    std::string source = dir / "s";
    std::string bytes = RandomBytes(1000, 6);
    WriteFile(source, bytes);
    RecordingSink sink;
    sink.cancelAtPump = cancelAt;
    ASSERT_EQ(Slice(source, 100, true, sink), "");
    EXPECT_EQ(ReadFile(source), bytes);
    // The chunks written before the cancel are no series: none is put in place.
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"s"}) << "cancel at pump " << cancelAt;
    EXPECT_EQ(sink.calls.back(), "Cancelled?");
    EXPECT_EQ(sink.pumps, cancelAt);
  }
}

TEST(Slice, AChunkNameLongerThan4096IsRefused) {
  TempDir dir;
  // Nest folders until the source path is 4093 characters: its chunk names are 4097.
  std::string path = dir.Path();
  while (path.size() + 201 < 4093) {
    path += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  path += "/" + std::string(4093 - path.size() - 1, 'f');
  ASSERT_EQ(path.size(), 4093u);
  WriteFile(path, "data");
  RecordingSink sink;
  EXPECT_EQ(Slice(path, 2, true, sink), "EConvertError: Format result longer than 4096 characters");
  EXPECT_EQ(ReadFile(path), "data");
}

TEST(Slice, AFileSizeLimitGivesAWriteErrorAtTheChunkThatPassesIt) {
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300000, 8);
  WriteFile(source, bytes);
  // Chunks of 200000 bytes against a limit of 150000: the first chunk is cut short.
  ChildOutcome outcome = RunInChildWithFileLimit(
      [&] {
        RecordingSink sink;
        RunSlice({.sourcePath = source, .chunkSize = 200000, .deleteSource = true}, sink);
      },
      150000);
  EXPECT_EQ(outcome.kind, "EWriteError");
  EXPECT_EQ(outcome.message, "Stream write error");
  EXPECT_EQ(ReadFile(source), bytes);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"s"}) << "a partial chunk was put in place";
}

// The source must stay as it was from its opening to its deletion: a write
// into a part already copied is caught, however early it comes, and the
// source stays; the chunks of the finished copy are in place all the same.
struct SourceChange {
  const char* label;
  int atPump;         // before the chunk numbered atPump - 1; 0: no change
  int64_t offset;     // where the bytes are written
  const char* bytes;  // written there, of the same length as what they replace
};

void PrintTo(const SourceChange& row, std::ostream* out) { *out << row.label; }

class SourceChangedDuringASliceWithDelete : public testing::TestWithParam<SourceChange> {};

TEST_P(SourceChangedDuringASliceWithDelete, KeepsTheSource) {
  const SourceChange& row = GetParam();
  TempDir dir;
  std::string source = dir / "s";
  std::string bytes = RandomBytes(300000, 21);
  WriteFile(source, bytes);
  // Times from long ago, so that the write's own times differ on any file system's clock.
  struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), past, 0), 0);
  std::string changed = bytes;
  RecordingSink sink;
  sink.onPump = [&](int pump) {
    if (pump != row.atPump) return;
    int fd = open(source.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto length = static_cast<ssize_t>(std::strlen(row.bytes));
    ASSERT_EQ(pwrite(fd, row.bytes, static_cast<size_t>(length), row.offset), length);
    close(fd);
    changed.replace(static_cast<size_t>(row.offset), static_cast<size_t>(length), row.bytes);
  };
  std::string raised = Slice(source, 100000, true, sink);
  if (row.atPump == 0) {
    EXPECT_EQ(raised, "");
    EXPECT_FALSE(Exists(source)) << "an unchanged source stayed";
  } else {
    EXPECT_EQ(raised, "EReadError: File " + source + " has changed since it was read");
    ASSERT_TRUE(Exists(source)) << "a changed source was deleted";
    EXPECT_TRUE(ReadFile(source) == changed);
  }
  EXPECT_TRUE(ReadFile(source + ".000") == bytes.substr(0, 100000)) << "the first chunk is not what was read";
}

INSTANTIATE_TEST_SUITE_P(Slice, SourceChangedDuringASliceWithDelete,
                         testing::Values(SourceChange{"Unchanged", 0, 0, ""},
                                         SourceChange{"WrittenIntoTheFirstChunksPartDuringTheSecond", 2, 10, "new"},
                                         SourceChange{"WrittenIntoTheFirstChunksPartDuringTheLast", 3, 10, "new"},
                                         SourceChange{"WrittenIntoTheSecondChunksPartDuringTheLast", 3, 100010, "new"}),
                         [](const testing::TestParamInfo<SourceChange>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace varnop::test
