// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/CopyBytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "chunks/Errors.h"
#include "chunks/RoomReservation.h"

namespace varnop {
namespace {

using Clock = std::chrono::steady_clock;

// How long one in-kernel portion should take: short enough that progress is
// heard several times a second on a slow disk, long enough that the calls cost
// nothing where the kernel shares blocks instead of copying them.
constexpr Clock::duration kPortionTime = std::chrono::milliseconds(100);
constexpr int64_t kSmallestKernelPortion = int64_t{1} << 20;
// The most one copy_file_range call is asked for; the kernel caps it near 2 GiB.
constexpr int64_t kLargestKernelPortion = 0x7ffff000;

// The portion to ask for after one of `portion` bytes took `took`. Growing by
// four below a quarter of the time and halving above it never overshoots
// either way at a steady speed.
int64_t NextPortion(int64_t portion, Clock::duration took) {
  if (took < kPortionTime / 4) return std::min(portion * 4, kLargestKernelPortion);
  if (took > kPortionTime) return std::max(portion / 2, kSmallestKernelPortion);
  return portion;
}

// After a copy that stopped short, gives back the reserved blocks past the end;
// false when they stay (the bytes are right either way).
bool ReleaseUnusedRoom(File& to) {
  struct stat status {};
  return fstat(to.Descriptor(), &status) == 0 && ftruncate(to.Descriptor(), status.st_size) == 0;
}

// Copies in the kernel as far as it will go and returns how much it copied.
// Whatever it leaves (a file system that cannot, an end of file, a fault) is
// left to the buffered copy, which tells a read fault from a write fault.
int64_t CopyInKernel(File& from, File& to, int64_t count, const CopyProgress& progress, CopyPace& pace) {
  int64_t done = 0;
  while (done < count) {
    Clock::time_point start = Clock::now();
    auto asked = static_cast<size_t>(std::min(count - done, pace.portion));
    ssize_t copied = copy_file_range(from.Descriptor(), nullptr, to.Descriptor(), nullptr, asked, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    done += copied;
    // Only a whole portion tells the speed: a short last one says little.
    if (static_cast<size_t>(copied) == asked && asked == static_cast<size_t>(pace.portion))
      pace.portion = NextPortion(pace.portion, Clock::now() - start);
    if (progress && done < count) progress(done);
  }
  return done;
}

// Copies the last count - done bytes of the count.
void CopyThroughBuffer(File& from, File& to, int64_t done, int64_t count, const CopyProgress& progress) {
  int64_t size = std::min(count - done, kCopyBufferSize);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!buffer) RaiseOutOfMemory();
  while (done < count) {
    int64_t portion = std::min(count - done, kCopyBufferSize);
    if (from.Read(buffer.get(), portion) != portion) RaiseReadError(from.Path(), errno);
    if (to.Write(buffer.get(), portion) != portion) RaiseWriteError(to.Path(), errno);
    done += portion;
    if (progress && done < count) progress(done);
  }
}

}  // namespace

void CopyBytes(File& from, File& to, int64_t count, const CopyProgress& progress, CopyPace* pace) {
  CopyPace own;
  if (count == 0) {
    from.Rewind();
    count = from.Size();
  }
  bool reserved = ReserveRoom(from, to, count);
  try {
    int64_t copied = CopyInKernel(from, to, count, progress, pace != nullptr ? *pace : own);
    if (copied < count) CopyThroughBuffer(from, to, copied, count, progress);
  } catch (const Error&) {
    if (reserved) ReleaseUnusedRoom(to);
    throw;
  }
}

}  // namespace varnop
