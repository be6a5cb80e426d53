// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/CopyBytes.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

#include "chunks/files/RoomReservation.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/Errors.h"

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

// The answers with which copy_file_range says that it cannot copy between
// these two files here, rather than that copying failed. Before the first
// byte, coreutils' cp reads them so too: EACCES and ENOTTY come from file
// systems that do not offer the call, ENOENT from CIFS.
bool NotSupportedHere(int error) {
  static_assert(ENOTSUP == EOPNOTSUPP, "one case serves both");
  switch (error) {
    case ENOSYS:
    case EXDEV:
    case EINVAL:
    case EOPNOTSUPP:
    case EBADF:
    case EPERM:
    case ETXTBSY:
    case EACCES:
    case ENOTTY:
    case ENOENT: return true;
    default: return false;
  }
}

// Failures that only writing meets: the target's room, quota or size limit.
bool OnlyWritingFails(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS; }

std::unique_ptr<char[]> TakeBuffer(int64_t size) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!buffer) RaiseOutOfMemory();
  return buffer;
}

// True when `from` still gives the next bytes it should, read without moving
// its position and without writing anything anywhere.
bool SourceReadsOn(const File& from, int64_t wanted) {
  off_t at = lseek(from.Descriptor(), 0, SEEK_CUR);
  if (at < 0) return false;
  wanted = std::min(wanted, kCopyBufferSize);
  std::unique_ptr<char[]> probe = TakeBuffer(wanted);
  ssize_t got;
  do {
    got = pread(from.Descriptor(), probe.get(), static_cast<size_t>(wanted), at);
  } while (got < 0 && errno == EINTR && !StopRequested());
  return got == wanted;
}

// How this copy moves its bytes: the kernel is tried until it has either moved
// a byte, after which every failure is one, or said that it cannot.
enum class Way { Untried, Kernel, Buffer };

class Copier {
public:
  Copier(File& from, File& to, int64_t count, const CopyProgress& progress, CopyPace& pace)
      : from_(from), to_(to), count_(count), progress_(progress), pace_(pace) {}

  // The whole count as one range, room reserved for all of it.
  void CopyAll() {
    reserved_ = ReserveRoom(from_, to_, count_);
    CopyRange(count_);
  }

  // Only the source's data ranges; its holes become holes of the target.
  void CopyDataRanges(int64_t fromAt, int64_t toAt);

  // After a failure: the target holds what was done, holes included, and no
  // room reserved past it.
  void SettleTarget();

private:
  void CopyRange(int64_t length);
  bool CopyInKernel(int64_t length);
  void CopyThroughBuffer(int64_t length);
  [[noreturn]] void RaiseKernelFault(int error, int64_t left);
  void PutBoth(int64_t fromAt, int64_t toAt);
  void WriteZerosUpTo(int64_t length);
  void Advance(int64_t bytes) {
    done_ += bytes;
    if (progress_ && done_ < count_) progress_(done_);
  }

  File& from_;
  File& to_;
  const int64_t count_;
  const CopyProgress& progress_;
  CopyPace& pace_;
  Way way_ = Way::Untried;
  int64_t done_ = 0;  // bytes of the count copied or skipped as holes
  bool reserved_ = false;
  bool skipped_ = false;  // the target's position may lie past its end
  std::unique_ptr<char[]> buffer_;
};

void Copier::CopyRange(int64_t length) {
  if (way_ != Way::Buffer && CopyInKernel(length)) return;
  way_ = Way::Buffer;
  CopyThroughBuffer(length);
}

// Copies length bytes in the kernel; false, with nothing moved, when the
// kernel cannot copy between these files and this copy has moved nothing yet.
bool Copier::CopyInKernel(int64_t length) {
  for (int64_t left = length; left > 0;) {
    Clock::time_point start = Clock::now();
    auto asked = static_cast<size_t>(std::min(left, pace_.portion));
    ssize_t copied = copy_file_range(from_.Descriptor(), nullptr, to_.Descriptor(), nullptr, asked, 0);
    if (copied < 0 && errno == EINTR && !StopRequested()) continue;
    // Some file systems answer 0 for files they cannot copy; the buffer then
    // finds out whether the source really ends here.
    if (copied <= 0 && way_ == Way::Untried && (copied == 0 || NotSupportedHere(errno))) return false;
    if (copied < 0) RaiseKernelFault(errno, left);
    if (copied == 0) RaiseReadError(from_.Path());  // the source ends short of the count
    way_ = Way::Kernel;
    // Only a whole portion tells the speed: a short last one says little.
    if (static_cast<size_t>(copied) == asked && asked == static_cast<size_t>(pace_.portion))
      pace_.portion = NextPortion(pace_.portion, Clock::now() - start);
    left -= copied;
    Advance(copied);
  }
  return true;
}

// A failed in-kernel copy names no side. The kernel reports the bytes it moved
// before a fault, so a read fault lies at the source's position: when the
// source reads on from there, the write failed. Probing by reading only keeps
// the target as the kernel left it, and the source's position with it.
void Copier::RaiseKernelFault(int error, int64_t left) {
  if (error != EINTR && (OnlyWritingFails(error) || SourceReadsOn(from_, left))) RaiseWriteError(to_.Path(), error);
  RaiseReadError(from_.Path(), error);
}

void Copier::CopyThroughBuffer(int64_t length) {
  if (!buffer_) buffer_ = TakeBuffer(std::min(count_, kCopyBufferSize));
  for (int64_t left = length; left > 0;) {
    int64_t portion = std::min(left, kCopyBufferSize);
    if (from_.Read(buffer_.get(), portion) != portion) RaiseReadError(from_.Path(), errno);
    if (to_.Write(buffer_.get(), portion) != portion) RaiseWriteError(to_.Path(), errno);
    left -= portion;
    Advance(portion);
  }
}

void Copier::PutBoth(int64_t fromAt, int64_t toAt) {
  if (lseek(from_.Descriptor(), fromAt, SEEK_SET) < 0) RaiseReadError(from_.Path(), errno);
  if (lseek(to_.Descriptor(), toAt, SEEK_SET) < 0) RaiseWriteError(to_.Path(), errno);
}

void Copier::CopyDataRanges(int64_t fromAt, int64_t toAt) {
  const int fd = from_.Descriptor();
  const int64_t end = fromAt + count_;
  for (int64_t at = fromAt; at < end;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    // No data from here on: a hole up to the source's end, and nothing past it.
    if (data < 0 && errno == ENXIO) data = std::clamp(from_.Size(), at, end);
    if (data < 0) RaiseReadError(from_.Path(), errno);
    if (data > at) {
      skipped_ = true;
      Advance(std::min<int64_t>(data, end) - at);
      at = std::min<int64_t>(data, end);
      if (at == end) break;
    }
    off_t hole = lseek(fd, at, SEEK_HOLE);
    // At the source's end: the copy meets it and says so.
    if (hole < 0 && errno == ENXIO) hole = end;
    if (hole < 0) RaiseReadError(from_.Path(), errno);
    int64_t length = std::min<int64_t>(hole, end) - at;
    PutBoth(at, toAt + (at - fromAt));
    reserved_ = ReserveRoom(from_, to_, length) || reserved_;
    CopyRange(length);
    at += length;
  }
  if (!skipped_) return;
  // A hole at the end leaves the target short of its length and both positions behind.
  PutBoth(end, toAt + count_);
  if (ftruncate(to_.Descriptor(), toAt + count_) != 0) WriteZerosUpTo(toAt + count_);
}

// Holes only save room: where a file system refuses to lengthen a file by
// ftruncate (FAT through FUSE says EPERM), the zeros are written instead.
void Copier::WriteZerosUpTo(int64_t length) {
  static const char kZeros[65536] = {};
  struct stat status {};
  if (fstat(to_.Descriptor(), &status) != 0) RaiseWriteError(to_.Path(), errno);
  for (int64_t at = status.st_size; at < length;) {
    size_t portion = static_cast<size_t>(std::min<int64_t>(length - at, sizeof kZeros));
    ssize_t put = pwrite(to_.Descriptor(), kZeros, portion, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) RaiseWriteError(to_.Path(), put < 0 ? errno : ENOSPC);
    at += put;
  }
}

void Copier::SettleTarget() {
  if (!reserved_ && !skipped_) return;
  struct stat status {};
  off_t at = lseek(to_.Descriptor(), 0, SEEK_CUR);
  if (at < 0 || fstat(to_.Descriptor(), &status) != 0) return;
  // Giving back the room changes no byte; a failure leaves it reserved.
  (void)ftruncate(to_.Descriptor(), std::max<int64_t>(at, status.st_size));
}

// A copy shorter than a block has no block to spare by leaving a hole.
constexpr int64_t kKeepHolesFrom = 4096;

// A sparse regular file takes less room than its length says; asked of what
// is known already, so that a file without holes costs nothing more.
bool MayKeepHoles(const File& from, const File& to, int64_t count) {
  return count >= kKeepHolesFrom && from.IsRegular() && to.IsRegular() && from.KnownAllocation() < from.KnownSize();
}

// Holes are kept only where the target has no bytes yet that they would leave.
bool TargetEndsBy(const File& to, int64_t toAt) {
  struct stat status {};
  return fstat(to.Descriptor(), &status) == 0 && status.st_size <= toAt;
}

}  // namespace

void CopyBytes(File& from, File& to, int64_t count, const CopyProgress& progress, CopyPace* pace) {
  if (count == kToTheEnd) count = std::max<int64_t>(from.Size() - from.Position(), 0);
  if (count == 0) return;
  CopyPace own;
  Copier copier(from, to, count, progress, pace != nullptr ? *pace : own);
  try {
    off_t toAt = MayKeepHoles(from, to, count) ? lseek(to.Descriptor(), 0, SEEK_CUR) : -1;
    if (toAt >= 0 && TargetEndsBy(to, toAt))
      copier.CopyDataRanges(from.Position(), toAt);
    else
      copier.CopyAll();
  } catch (...) {
    copier.SettleTarget();
    throw;
  }
}

}  // namespace varnop
