// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// SHA-256 of what a run has written, computed on a thread of its own while the
// run goes on copying: the hash then costs next to nothing on top of the copy.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chunks/FileServices.h"
#include "chunks/Sha256.h"

namespace varnop {

// A file that stays open for the hashing thread after the run has closed its own
// descriptor: a second descriptor of the same open file.
std::shared_ptr<const File> SharedForHashing(const File& file);

class HashQueue {
public:
  HashQueue();
  // Stops at the next block, without waiting for what is still queued.
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  // Hashes length bytes of file from offset on, after everything added
  // before; endsDigest closes the digest there, and the next range starts a
  // new one. The bytes must be written already.
  void Add(std::shared_ptr<const File> file, int64_t offset, int64_t length, bool endsDigest);
  // The digests closed since the last call, in order, without waiting. A
  // range that could not be read raises its EReadError here.
  std::vector<Sha256Digest> TakeReady();
  // Waits for every range added, then as TakeReady.
  std::vector<Sha256Digest> Finish();

private:
  struct Range {
    std::shared_ptr<const File> file;
    int64_t offset;
    int64_t length;
    bool endsDigest;
  };
  void Work();
  // False when stopped before the range's end.
  bool HashRange(const Range& range, Sha256& hash, char* buffer);
  std::vector<Sha256Digest> TakeLocked();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Range> queued_;
  bool busy_ = false;      // a range is being hashed
  bool stopping_ = false;  // set once, by the destructor
  std::vector<Sha256Digest> ready_;
  std::exception_ptr failure_;
  std::thread worker_;  // last, so that it starts once everything above is there
};

}  // namespace varnop
