// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/checksums/HashQueue.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

std::vector<std::string> Hex(const std::vector<Sha256Digest>& digests) {
  std::vector<std::string> shown;
  for (const Sha256Digest& digest : digests) shown.push_back(HexOf(digest));
  return shown;
}

std::shared_ptr<const File> Opened(const std::string& path) {
  return std::make_shared<const File>(open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
}

TEST(HashQueue, DigestsRangesOfSeveralFilesInTheOrderGiven) {
  TempDir dir;
  std::string a = RandomBytes(700000, 1), b = RandomBytes(300001, 2);
  WriteFile(dir / "a", a);
  WriteFile(dir / "b", b);
  auto fileA = Opened(dir / "a"), fileB = Opened(dir / "b");
  HashQueue queue;
  queue.Add(fileA, 0, 100000, true);
  queue.Add(fileA, 100000, 600000, false);  // one digest over two files
  queue.Add(fileB, 0, 300001, true);
  queue.Add(fileB, 5, 0, true);  // nothing at all
  queue.Add(nullptr, 0, 0, true);
  EXPECT_EQ(Hex(queue.Finish()), (std::vector<std::string>{HashOf(a.substr(0, 100000)), HashOf(a.substr(100000) + b),
                                                           HashOf(""), HashOf("")}));
  EXPECT_EQ(queue.TakeReady(), std::vector<Sha256Digest>{}) << "each digest is handed over once";
}

TEST(HashQueue, ADescriptorSharedForHashingOutlivesTheFileItCameFrom) {
  TempDir dir;
  std::string bytes = RandomBytes(5000, 3);
  WriteFile(dir / "a", bytes);
  HashQueue queue;
  {
    File file(open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC), dir / "a");
    ASSERT_TRUE(file.IsOpen());
    queue.Add(SharedForHashing(file), 0, 5000, true);
  }
  EXPECT_EQ(Hex(queue.Finish()), std::vector<std::string>{HashOf(bytes)});
}

TEST(HashQueue, AFileCutBeforeItsRangeIsHashedIsAReadErrorNamingIt) {
  TempDir dir;
  WriteFile(dir / "a", RandomBytes(5000, 4));
  auto file = Opened(dir / "a");
  ASSERT_EQ(truncate((dir / "a").c_str(), 100), 0);
  HashQueue queue;
  queue.Add(file, 0, 5000, true);
  try {
    queue.Finish();
    FAIL() << "a short range hashed";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.File(), dir / "a");
  }
}

// A queue given up on, as after an error or a stop, ends without hashing what is left.
TEST(HashQueue, GoesAwayWithRangesStillQueuedAndKeepsNoFile) {
  TempDir dir;
  WriteFile(dir / "a", RandomBytes(1 << 20, 5));
  auto file = Opened(dir / "a");
  int before = OpenDescriptors();
  {
    HashQueue queue;
    for (int i = 0; i < 1000; ++i) queue.Add(file, 0, 1 << 20, true);
  }
  EXPECT_EQ(file.use_count(), 1) << "the queue keeps no file";
  EXPECT_EQ(OpenDescriptors(), before);
}

// Several threads at once, each digest still in its place: large ones first,
// so that later, small ones are done before them.
TEST(HashQueue, SeveralThreadsHandDigestsBackInTheOrderGivenWithEachFailureInItsPlace) {
  TempDir dir;
  std::vector<std::string> expected;
  HashQueue queue(4);
  for (int i = 0; i < 24; ++i) {
    std::string bytes = RandomBytes(i < 4 ? 3000000 : 1000 + static_cast<size_t>(i), static_cast<uint32_t>(10 + i));
    std::string path = dir / ("f" + std::to_string(i));
    WriteFile(path, bytes);
    if (i == 7) {
      ASSERT_EQ(truncate(path.c_str(), 10), 0);
    }
    // The whole file, to its end, as a check reads a chunk.
    queue.Add(Opened(path), 0, i == 7 ? 1007 : kToFileEnd, true);
    expected.push_back(i == 7 ? "read error " + path : HashOf(bytes));
  }
  std::vector<std::string> shown;
  for (const HashQueue::Outcome& outcome : queue.FinishOutcomes()) {
    if (outcome.digest) {
      shown.push_back(HexOf(*outcome.digest));
      continue;
    }
    try {
      std::rethrow_exception(outcome.failure);
    } catch (const EReadError& error) {
      shown.push_back("read error " + error.File());
    }
  }
  EXPECT_EQ(shown, expected);
}

// How many descriptors of this process lead to the file at path, so that no
// other descriptor (a sanitizer's, a listing's) counts.
int DescriptorsOf(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    if (std::filesystem::read_symlink(entry.path(), failed) == path) ++count;
  }
  return count;
}

// Each range holds its file open until it is hashed: a run that adds faster
// than the threads hash waits, so that a few thousand chunks never hold a few
// thousand descriptors.
TEST(HashQueue, HoldsAFewDescriptorsWhateverTheNumberOfFiles) {
  TempDir dir;
  std::string bytes = RandomBytes(1 << 20, 6);
  WriteFile(dir / "a", bytes);
  const unsigned threads = 4;
  int before = OpenDescriptors();
  int most = 0;
  {
    HashQueue queue(threads);
    for (int i = 0; i < 300; ++i) {
      queue.Add(Opened(dir / "a"), 0, 1 << 20, true);
      most = std::max(most, DescriptorsOf(dir / "a"));
    }
    EXPECT_EQ(queue.Finish().size(), 300u);
  }
  EXPECT_LE(most, static_cast<int>(kQueuedRangesLimit + threads));
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace varnop::test
