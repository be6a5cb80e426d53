#include "CopyBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "Errors.h"
#include "RoomReservation.h"

namespace varnop {
namespace {

// The most one copy_file_range call is asked for; the kernel caps it near 2 GiB.
constexpr int64_t kKernelPortion = 0x7ffff000;

// After a copy that stopped short, gives back the reserved blocks past the end;
// false when they stay (the bytes are right either way).
bool ReleaseUnusedRoom(File& to) {
  struct stat status {};
  return fstat(to.Descriptor(), &status) == 0 && ftruncate(to.Descriptor(), status.st_size) == 0;
}

// Copies in the kernel as far as it will go and returns how much it copied.
// Whatever it leaves (a file system that cannot, an end of file, a fault) is
// left to the buffered copy, which tells a read fault from a write fault.
int64_t CopyInKernel(File& from, File& to, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    size_t portion = static_cast<size_t>(std::min(count - done, kKernelPortion));
    ssize_t copied = copy_file_range(from.Descriptor(), nullptr, to.Descriptor(), nullptr, portion, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    done += copied;
  }
  return done;
}

void CopyThroughBuffer(File& from, File& to, int64_t count) {
  int64_t size = std::min(count, kCopyBufferSize);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!buffer) RaiseOutOfMemory();
  while (count > 0) {
    int64_t portion = std::min(count, kCopyBufferSize);
    if (from.Read(buffer.get(), portion) != portion) RaiseReadError(from.Path(), errno);
    if (to.Write(buffer.get(), portion) != portion) RaiseWriteError(to.Path(), errno);
    count -= portion;
  }
}

}  // namespace

void CopyBytes(File& from, File& to, int64_t count) {
  if (count == 0) {
    from.Rewind();
    count = from.Size();
  }
  bool reserved = ReserveRoom(from, to, count);
  try {
    int64_t copied = CopyInKernel(from, to, count);
    if (copied < count) CopyThroughBuffer(from, to, count - copied);
  } catch (const Error&) {
    if (reserved) ReleaseUnusedRoom(to);
    throw;
  }
}

}  // namespace varnop
