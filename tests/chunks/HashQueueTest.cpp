// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/Errors.h"
#include "chunks/HashQueue.h"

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

}  // namespace
}  // namespace varnop::test
