// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/ReadAhead.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Twice the largest chunk, so that a refill always makes room for a whole one.
constexpr int64_t kReadAheadSize = 2 * kReadAheadChunkLimit;
// The unit in which zeros are left as holes: a file system's usual block.
constexpr int64_t kBlock = 4096;

// Asked of what is known already, so that a file without holes costs nothing more.
bool MayHaveHoles(const File& file) { return file.IsRegular() && file.KnownAllocation() < file.KnownSize(); }

bool AllZeros(const char* bytes, int64_t count) {
  return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, static_cast<size_t>(count - 1)) == 0;
}

// How far from `from` on the blocks are all zeros, or none is, as the first one.
int64_t RunEnd(const char* bytes, int64_t from, int64_t count, bool zeros) {
  int64_t end = from;
  while (end < count && AllZeros(bytes + end, std::min(kBlock, count - end)) == zeros) end += kBlock;
  return std::min(end, count);
}

// Writes count bytes to `to` but leaves each block of zeros a hole, where `to`
// is a regular file that ends at its position; false, with nothing written,
// where it is not.
bool WriteLeavingHoles(File& to, const char* bytes, int64_t count) {
  struct stat status {};
  off_t at = to.IsRegular() ? lseek(to.Descriptor(), 0, SEEK_CUR) : -1;
  if (at < 0 || fstat(to.Descriptor(), &status) != 0 || status.st_size > at) return false;
  bool zeros = false;
  for (int64_t done = 0; done < count;) {
    zeros = AllZeros(bytes + done, std::min(kBlock, count - done));
    int64_t end = RunEnd(bytes, done, count, zeros);
    bool moved =
        zeros ? lseek(to.Descriptor(), end - done, SEEK_CUR) >= 0 : to.Write(bytes + done, end - done) == end - done;
    if (!moved) RaiseWriteError(to.Path(), errno);
    done = end;
  }
  // Zeros at the end leave the file short of its length.
  if (zeros && ftruncate(to.Descriptor(), at + count) != 0) RaiseWriteError(to.Path(), errno);
  return true;
}

}  // namespace

ReadAhead::ReadAhead() : buffer_(new (std::nothrow) char[kReadAheadSize]) {
  if (!buffer_) RaiseOutOfMemory();
}

int64_t ReadAhead::CopyTo(File& from, File& to, int64_t position, int64_t count) {
  if (position + count > start_ + held_) Fill(from, position);
  int64_t have = std::min(count, start_ + held_ - position);
  if (have <= 0) return have;
  const char* bytes = buffer_.get() + (position - start_);
  if (MayHaveHoles(from) && WriteLeavingHoles(to, bytes, have)) return have;
  if (to.Write(bytes, have) != have) RaiseWriteError(to.Path(), errno);
  return have;
}

void ReadAhead::Fill(File& from, int64_t position) {
  // What is held from position on moves to the front; the rest is read after it.
  int64_t kept = start_ + held_ - position;
  std::memmove(buffer_.get(), buffer_.get() + (position - start_), static_cast<size_t>(kept));
  start_ = position;
  held_ = kept;
  held_ += from.Read(buffer_.get() + held_, kReadAheadSize - held_);
}

}  // namespace varnop
