// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// SHA-256 of what a run has written, computed on threads of their own while the
// run goes on copying: the hash then costs next to nothing on top of the copy.
// Digests of different files or ranges are independent, so several threads
// can work on them at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "chunks/checksums/Sha256.h"
#include "chunks/files/FileServices.h"

namespace varnop {

// A file that stays open for the hashing threads after the run has closed its own
// descriptor: a second descriptor of the same open file.
std::shared_ptr<const File> SharedForHashing(const File& file);

// At most this many ranges wait in a queue: a run that adds faster than the
// threads hash waits, so that the files it holds open for them stay few
// whatever the number of chunks.
inline constexpr size_t kQueuedRangesLimit = 16;

// The threads that hash chunks of one run at once: one per core, up to a
// bound that keeps the descriptors they hold and their buffers few.
unsigned ChunkHashingThreads();

// The length of a range that goes on to the end of its file.
inline constexpr int64_t kToFileEnd = -1;

class HashQueue {
public:
  // One digest is worked on by one thread, in order; `threads` of them work
  // on as many digests at once.
  explicit HashQueue(unsigned threads = 1);
  // Stops at the next block, without waiting for what is still queued.
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  // Hashes length bytes (or up to its end: kToFileEnd) of file from offset
  // on, after everything added to the same digest before; endsDigest closes
  // the digest there, and the next range starts a new one. The bytes must be
  // written already. Waits while kQueuedRangesLimit ranges are waiting.
  void Add(std::shared_ptr<const File> file, int64_t offset, int64_t length, bool endsDigest);

  // A digest, or the error that kept it from being computed.
  struct Outcome {
    std::optional<Sha256Digest> digest;
    std::exception_ptr failure;  // an EReadError naming the file
  };
  // The digests closed since the last call, in the order their ranges were
  // added, up to the first one still being worked on; without waiting. A
  // range that could not be read raises its EReadError here.
  std::vector<Sha256Digest> TakeReady();
  // As TakeReady, but each failure is handed back in its place.
  std::vector<Outcome> TakeReadyOutcomes();
  // Waits for every digest closed so far, then as TakeReady.
  std::vector<Sha256Digest> Finish();
  std::vector<Outcome> FinishOutcomes();
  // Waits for the first digest not yet taken back, which must be closed, and
  // takes it; a range of it that could not be read raises its EReadError.
  Sha256Digest Next();

private:
  struct Range {
    std::shared_ptr<const File> file;
    int64_t offset = 0;
    int64_t length = 0;
  };
  struct Digest {
    std::deque<Range> ranges;
    bool closed = false;  // its last range has been added
    std::optional<Outcome> outcome;
  };
  void Work();
  bool NextRange(Digest& digest, std::unique_lock<std::mutex>& lock, Range& range);
  void HashDigest(Digest& digest, std::unique_lock<std::mutex>& lock, char* buffer);
  bool HashRange(const Range& range, Sha256& hash, char* buffer);
  std::vector<Outcome> TakeLocked();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Digest> digests_;        // from the first not yet taken back; a deque keeps them in place
  size_t taken_ = 0;                  // the digests at the front that a thread has taken
  size_t waiting_ = 0;                // ranges added and not yet taken by a thread
  bool stopping_ = false;             // set once, by the destructor
  std::vector<std::thread> workers_;  // last, so that they start once everything above is there
};

}  // namespace varnop
