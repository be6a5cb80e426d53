// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/StreamReader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Several pipe buffers' worth: a write to the chunk moves this much at a time.
constexpr int64_t kStreamBufferSize = 256 * 1024;
// What an unprivileged process may ask of a pipe by default (fs.pipe-max-size).
constexpr int kPipeSize = 1024 * 1024;

}  // namespace

StreamReader::StreamReader(File& stream) : stream_(stream), buffer_(new (std::nothrow) char[kStreamBufferSize]) {
  if (!buffer_) RaiseOutOfMemory();
  // A pipe holds 64 KiB by default: its writer would wait while a portion is
  // written out. Room for a few portions keeps both sides going at once. Any
  // other kind of stream, or a system that keeps pipes small, just goes on.
  fcntl(stream.Descriptor(), F_SETPIPE_SZ, kPipeSize);
}

// File::Read goes on across short reads until the buffer is full or a read
// gives 0 bytes: only then has the stream ended.
void StreamReader::Fill() {
  start_ = 0;
  held_ = stream_.Read(buffer_.get(), kStreamBufferSize);
  if (held_ < kStreamBufferSize) ended_ = true;
}

bool StreamReader::HasMore() {
  if (held_ == 0 && !ended_) Fill();
  return held_ > 0;
}

int64_t StreamReader::CopyTo(File& to, int64_t count, const CopyProgress& progress) {
  int64_t done = 0;
  while (done < count && HasMore()) {
    int64_t portion = std::min(held_, count - done);
    if (to.Write(buffer_.get() + start_, portion) != portion) RaiseWriteError(to.Path(), errno);
    start_ += portion;
    held_ -= portion;
    done += portion;
    if (progress && done < count) progress(done);
  }
  return done;
}

}  // namespace varnop
