// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/HashQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Large enough that a read costs little beside the hash, small enough to stay
// in the processor's cache between the read and the hash.
constexpr int64_t kHashBlock = 256 * 1024;

// Past this many, more threads gain little (the copy or the disk is then the
// limit) and would hold more descriptors than a small descriptor limit allows.
constexpr unsigned kMostChunkHashingThreads = 8;

}  // namespace

std::shared_ptr<const File> SharedForHashing(const File& file) {
  int fd = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) RaiseReadError(file.Path(), errno);
  return std::make_shared<const File>(fd, file.Path());
}

unsigned ChunkHashingThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMostChunkHashingThreads); }

HashQueue::HashQueue(unsigned threads) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { Work(); });
}

HashQueue::~HashQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void HashQueue::Add(std::shared_ptr<const File> file, int64_t offset, int64_t length, bool endsDigest) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ < kQueuedRangesLimit; });
    if (digests_.empty() || digests_.back().closed) digests_.emplace_back();
    Digest& digest = digests_.back();
    digest.ranges.push_back(Range{std::move(file), offset, length});
    digest.closed = endsDigest;
    ++waiting_;
  }
  changed_.notify_all();
}

std::vector<HashQueue::Outcome> HashQueue::TakeLocked() {
  std::vector<Outcome> ready;
  while (!digests_.empty() && digests_.front().outcome) {
    ready.push_back(std::move(*digests_.front().outcome));
    digests_.pop_front();
    --taken_;
  }
  return ready;
}

namespace {

std::vector<Sha256Digest> DigestsOrRaise(std::vector<HashQueue::Outcome> outcomes) {
  std::vector<Sha256Digest> digests;
  for (HashQueue::Outcome& outcome : outcomes) {
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    digests.push_back(*outcome.digest);
  }
  return digests;
}

}  // namespace

std::vector<HashQueue::Outcome> HashQueue::TakeReadyOutcomes() {
  std::lock_guard lock(mutex_);
  return TakeLocked();
}

std::vector<Sha256Digest> HashQueue::TakeReady() { return DigestsOrRaise(TakeReadyOutcomes()); }

std::vector<HashQueue::Outcome> HashQueue::FinishOutcomes() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return std::all_of(digests_.begin(), digests_.end(),
                       [](const Digest& digest) { return digest.outcome || !digest.closed; });
  });
  return TakeLocked();
}

std::vector<Sha256Digest> HashQueue::Finish() { return DigestsOrRaise(FinishOutcomes()); }

Sha256Digest HashQueue::Next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !digests_.empty() && digests_.front().outcome; });
  Outcome outcome = std::move(*digests_.front().outcome);
  digests_.pop_front();
  --taken_;
  lock.unlock();
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  return *outcome.digest;
}

bool HashQueue::HashRange(const Range& range, Sha256& hash, char* buffer) {
  bool toEnd = range.length == kToFileEnd;
  for (int64_t done = 0; toEnd || done < range.length;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    auto asked = static_cast<size_t>(toEnd ? kHashBlock : std::min(range.length - done, kHashBlock));
    ssize_t got = pread(range.file->Descriptor(), buffer, asked, range.offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 && toEnd) break;
    // The bytes were written before the range was added: fewer means the file was cut since.
    if (got <= 0) RaiseReadError(range.file->Path(), got < 0 ? errno : 0);
    hash.Update(buffer, static_cast<size_t>(got));
    done += got;
  }
  return true;
}

// Moves the next range of the digest into `range` once it is there; false
// once the digest is closed and hashed whole, or the queue stops.
bool HashQueue::NextRange(Digest& digest, std::unique_lock<std::mutex>& lock, Range& range) {
  changed_.wait(lock, [&] { return stopping_ || !digest.ranges.empty() || digest.closed; });
  if (stopping_ || digest.ranges.empty()) return false;
  range = std::move(digest.ranges.front());
  digest.ranges.pop_front();
  --waiting_;
  changed_.notify_all();  // an Add may wait for room
  return true;
}

// Hashes the digest's ranges as they come, unlocked while it reads. After a
// failure the digest's further ranges are passed over, so that the failure
// takes its place in order.
void HashQueue::HashDigest(Digest& digest, std::unique_lock<std::mutex>& lock, char* buffer) {
  std::optional<Sha256> hash;
  std::exception_ptr failure;
  for (Range range; NextRange(digest, lock, range);) {
    if (failure) continue;
    lock.unlock();
    try {
      if (!hash) hash.emplace();
      if (!HashRange(range, *hash, buffer)) failure = std::make_exception_ptr(Error("stopped"));
    } catch (...) {
      failure = std::current_exception();
    }
    range.file.reset();  // the file's descriptor goes as soon as it is read
    lock.lock();
  }
  if (stopping_) return;
  try {
    if (!failure && !hash) hash.emplace();  // a digest of nothing at all
  } catch (...) {
    failure = std::current_exception();
  }
  digest.outcome = failure ? Outcome{std::nullopt, failure} : Outcome{hash->Finish(), nullptr};
  changed_.notify_all();
}

void HashQueue::Work() {
  auto buffer = std::make_unique<char[]>(kHashBlock);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Digests are taken in order: every one before the first untaken is taken.
    changed_.wait(lock, [&] { return stopping_ || taken_ < digests_.size(); });
    if (stopping_) return;
    Digest& next = digests_[taken_++];
    HashDigest(next, lock, buffer.get());
  }
}

}  // namespace varnop
