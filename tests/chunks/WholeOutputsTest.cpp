// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The input goes only while it is the file that was read, unchanged; a join
// never cuts short the file it would replace when that file is most likely the
// one its series was cut from; names that cannot exist end a series.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "chunks/rules/ChunkRules.h"

namespace varnop::test {
namespace {

// Runs `change` once, when the operation reports that all its bytes are written.
class ChangingSink : public RecordingSink {
public:
  explicit ChangingSink(std::function<void()> change) : change_(std::move(change)) {}
  void BytesCopied(int64_t done, int64_t total) override {
    if (done == total && total > 0 && change_) {
      change_();
      change_ = nullptr;
    }
  }

private:
  std::function<void()> change_;
};

// Another program's change to an input once the run has read all of it.
struct LateChange {
  const char* name;
  bool slice;  // else unslice
  std::function<void(const std::string& dir)> change;
  const char* changed;  // the file the error names
};

void PrintTo(const LateChange& row, std::ostream* out) { *out << row.name; }

class InputChangedAfterItWasRead : public testing::TestWithParam<LateChange> {};

TEST_P(InputChangedAfterItWasRead, StaysAndTheRunSaysWhich) {
  const LateChange& row = GetParam();
  TempDir dir;
  std::string bytes = RandomBytes(3000, 31);
  for (int index = 0; index < 3; ++index)
    WriteFile(ChunkName(dir / "j", index), bytes.substr(static_cast<size_t>(index) * 1000, 1000));
  WriteFile(dir / "s", bytes);
  ChangingSink sink([&] { row.change(dir.Path()); });

  std::string raised = row.slice ? Slice(dir / "s", 1000, true, sink) : Unslice(dir / "j.000", true, sink);

  EXPECT_EQ(raised, "EReadError: File " + (dir / row.changed) + " has changed since it was read");
  EXPECT_TRUE(Exists(dir / row.changed)) << "the changed input was deleted";
  for (int index = 0; index < 3; ++index)
    EXPECT_TRUE(Exists(ChunkName(dir / (row.slice ? "s" : "j"), index))) << "chunk " << index;
  EXPECT_NE(sink.calls.back(), "Set Finished 100");
}

INSTANTIATE_TEST_SUITE_P(Deleting, InputChangedAfterItWasRead,
                         testing::Values(
                             // Saved anew in place: the same length, other bytes.
                             LateChange{"SourceRewrittenInPlace", true,
                                        [](const std::string& d) {
                                          int fd = open((d + "/s").c_str(), O_WRONLY | O_CLOEXEC);
                                          ASSERT_EQ(pwrite(fd, "new", 3, 10), 3);
                                          close(fd);
                                        },
                                        "s"},
                             LateChange{"ChunkAppendedTo", false,
                                        [](const std::string& d) {
                                          int fd = open((d + "/j.001").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                                          ASSERT_EQ(write(fd, "more", 4), 4);
                                          close(fd);
                                        },
                                        "j.001"},
                             LateChange{"ChunkReplacedByAnother", false,
                                        [](const std::string& d) {
                                          WriteFile(d + "/other", std::string(1000, 'x'));
                                          ASSERT_EQ(rename((d + "/other").c_str(), (d + "/j.002").c_str()), 0);
                                        },
                                        "j.002"}),
                         [](const testing::TestParamInfo<LateChange>& param) { return std::string(param.param.name); });

// A file under the joined name that is longer than the series and begins with
// its first chunk: chunks are missing, and the join would cut the file short.
TEST(JoinOverALongerFile, BeginningWithTheFirstChunkIsRefused) {
  TempDir dir;
  std::string original = RandomBytes(5000, 32);
  WriteFile(dir / "f", original);
  WriteFile(dir / "f.000", original.substr(0, 2000));
  WriteFile(dir / "f.001", original.substr(2000, 2000));  // f.002 is lost
  RecordingSink sink;

  EXPECT_EQ(Unslice(dir / "f.000", true, sink),
            "EFCreateError: Cannot create file " + (dir / "f") +
                ": it is longer than its chunks and begins with them, so chunks are missing");
  EXPECT_EQ(ReadFile(dir / "f"), original);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"f", "f.000", "f.001"}));
}

TEST(JoinOverALongerFile, ThatDiffersIsReplaced) {
  TempDir dir;
  std::string joined = RandomBytes(4000, 33);
  WriteFile(dir / "f", RandomBytes(5000, 34));
  WriteFile(dir / "f.000", joined.substr(0, 2000));
  WriteFile(dir / "f.001", joined.substr(2000));
  RecordingSink sink;

  EXPECT_EQ(Unslice(dir / "f.000", false, sink), "");
  EXPECT_EQ(ReadFile(dir / "f"), joined);
}

// A base name of 251 bytes: chunk names of 255, the most a name may have, up to
// .999; the next number would need 256 and cannot exist.
TEST(LongNames, AThousandChunksOfTheLongestNameJoinBack) {
  TempDir dir;
  std::string base = dir / std::string(251, 'n');
  std::string bytes = RandomBytes(1000, 35);
  WriteFile(base, bytes);
  RecordingSink slicing;
  ASSERT_EQ(Slice(base, 1, true, slicing), "");
  ASSERT_TRUE(Exists(base + ".999"));
  RecordingSink joining;
  EXPECT_EQ(Unslice(base + ".000", true, joining), "");
  EXPECT_EQ(ReadFile(base), bytes);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{std::string(251, 'n')});
}

}  // namespace
}  // namespace varnop::test
