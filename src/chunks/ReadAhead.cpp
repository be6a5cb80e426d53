// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "chunks/Errors.h"

namespace varnop {
namespace {

// Twice the largest chunk, so that a refill always makes room for a whole one.
constexpr int64_t kReadAheadSize = 2 * kReadAheadChunkLimit;

}  // namespace

ReadAhead::ReadAhead() : buffer_(new (std::nothrow) char[kReadAheadSize]) {
  if (!buffer_) RaiseOutOfMemory();
}

int64_t ReadAhead::CopyTo(File& from, File& to, int64_t position, int64_t count) {
  if (position + count > start_ + held_) Fill(from, position);
  int64_t have = std::min(count, start_ + held_ - position);
  if (have > 0 && to.Write(buffer_.get() + (position - start_), have) != have) RaiseWriteError(to.Path(), errno);
  return have;
}

void ReadAhead::Fill(File& from, int64_t position) {
  // What is held from position on moves to the front; the rest is read after it.
  int64_t kept = start_ + held_ - position;
  std::memmove(buffer_.get(), buffer_.get() + (position - start_), static_cast<size_t>(kept));
  start_ = position;
  held_ = kept;
  errno = 0;
  int64_t wanted = kReadAheadSize - held_;
  int64_t got = from.Read(buffer_.get() + held_, wanted);
  held_ += got;
  // A short read is the file's end only when the system reports no failure.
  if (got < wanted && errno != 0) RaiseReadError(from.Path(), errno);
}

}  // namespace varnop
