// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/HashQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "chunks/Errors.h"

namespace varnop {
namespace {

// Large enough that a read costs little beside the hash, small enough to stay
// in the processor's cache between the read and the hash.
constexpr int64_t kHashBlock = 256 * 1024;

}  // namespace

std::shared_ptr<const File> SharedForHashing(const File& file) {
  // The duplicate shares its file position with the run's descriptor, which is why HashRange reads
  // with pread, at offsets of its own.
  int fd = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) RaiseReadError(file.Path(), errno);
  return std::make_shared<const File>(fd, file.Path());
}

HashQueue::HashQueue() : worker_([this] { Work(); }) {}

HashQueue::~HashQueue() {
  {
    // Set under the mutex, so that the worker cannot miss the change between testing its condition
    // and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void HashQueue::Add(std::shared_ptr<const File> file, int64_t offset, int64_t length, bool endsDigest) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(Range{std::move(file), offset, length, endsDigest});
  }
  // The worker and Finish wait on the same condition variable, so waking just one thread could
  // pick the wrong one.
  changed_.notify_all();
}

std::vector<Sha256Digest> HashQueue::TakeLocked() {
  // The failure is kept, so every later call raises it again, and digests still in ready_ are not
  // handed out.
  if (failure_) std::rethrow_exception(failure_);
  return std::exchange(ready_, {});
}

std::vector<Sha256Digest> HashQueue::TakeReady() {
  std::lock_guard lock(mutex_);
  return TakeLocked();
}

std::vector<Sha256Digest> HashQueue::Finish() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, as the last range may still be hashing. A failure ends the wait
  // too, because the worker has then left its loop and queued ranges stay.
  changed_.wait(lock, [&] { return failure_ || (queued_.empty() && !busy_); });
  return TakeLocked();
}

bool HashQueue::HashRange(const Range& range, Sha256& hash, char* buffer) {
  for (int64_t done = 0; done < range.length;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    // A range of 600 KiB is read as 256, 256 and 88 KiB, if no read falls short.
    auto asked = static_cast<size_t>(std::min(range.length - done, kHashBlock));
    ssize_t got = pread(range.file->Descriptor(), buffer, asked, range.offset + done);
    if (got < 0 && errno == EINTR) continue;
    // The bytes were written before the range was added: fewer means the file was cut since.
    if (got <= 0) RaiseReadError(range.file->Path(), got < 0 ? errno : 0);
    hash.Update(buffer, static_cast<size_t>(got));
    done += got;
  }
  return true;
}

void HashQueue::Work() {
  try {
    // Lives across ranges, so that one digest can span several of them.
    Sha256 hash;
    auto buffer = std::make_unique<char[]>(kHashBlock);
    for (;;) {
      Range range;
      {
        std::unique_lock lock(mutex_);
        // Cleared only after the digest is in ready_, so Finish cannot return without it.
        busy_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        range = std::move(queued_.front());
        queued_.pop_front();
        busy_ = true;
      }
      if (!HashRange(range, hash, buffer.get())) return;
      if (range.endsDigest) {
        Sha256Digest digest = hash.Finish();
        std::lock_guard lock(mutex_);
        ready_.push_back(digest);
      }
    }
  } catch (...) {
    // An exception leaving the thread would end the program; it is stored for TakeLocked instead.
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace varnop
