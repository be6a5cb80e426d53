// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/FileServices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

#include "chunks/files/Stop.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Holding a file "without sharing" is an advisory lock that only our own runs
// ask for: a second run on the same file is refused instead of mixing its bytes
// in. A file system without locks (ENOLCK, as on some network shares) holds
// nothing; the identity checks of the operations still keep aliases apart.
// lock is LOCK_EX or LOCK_SH. Returns 0, or the errno that refuses the file.
int Hold(int fd, int lock) {
  for (;;) {
    if (flock(fd, lock | LOCK_NB) == 0 || errno == ENOLCK) return 0;
    if (errno != EINTR) return errno;
  }
}

// A regular file that reports no bytes but gives some when read (most files
// under /proc) has no length to cut by, nor to check a copy against.
int SizeSaysNothing(const File& file, bool* saysNothing) {
  *saysNothing = false;
  if (!file.IsRegular() || file.KnownSize() != 0) return 0;
  char probe;
  ssize_t got = pread(file.Descriptor(), &probe, 1, 0);
  if (got < 0) return errno;
  *saysNothing = got > 0;
  return 0;
}

// A device's length is where its end lies; the position is put back. -1 on failure.
off_t DeviceEnd(int fd) {
  off_t position = lseek(fd, 0, SEEK_CUR);
  off_t end = position < 0 ? -1 : lseek(fd, 0, SEEK_END);
  return end < 0 || lseek(fd, position, SEEK_SET) < 0 ? -1 : end;
}

bool IsReadableKind(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

// Repeats a read or write until count bytes are done or the call moves nothing
// (end of file, a full medium); an interrupted call is tried again, unless a
// stop was asked for: then it fails with EINTR. A failure is raised by
// `raise`, with the system's error number.
template <typename Transfer, typename Raise>
int64_t Repeated(int64_t count, Transfer transfer, Raise raise) {
  int64_t done = 0;
  while (done < count) {
    ssize_t moved = transfer(done);
    // Once a stop is asked for, an interrupted transfer ends the run instead.
    if (moved < 0 && errno == EINTR && !StopRequested()) continue;
    if (moved < 0) raise(errno);
    if (moved == 0) break;
    done += moved;
  }
  errno = 0;  // a short count is no failure of the system
  return done;
}

}  // namespace

FileId IdOf(const struct stat& status) { return FileId{status.st_dev, status.st_ino}; }

namespace {

int64_t Nanoseconds(const struct statx_timestamp& time) { return time.tv_sec * 1000000000 + time.tv_nsec; }

int StampAt(int dirfd, const char* path, int flags, Stamp* stamp, FileId* id) {
  struct statx found {};
  unsigned mask = STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
  if (statx(dirfd, path, flags, mask, &found) != 0) return errno;
  *stamp = Stamp{static_cast<int64_t>(found.stx_size), Nanoseconds(found.stx_mtime), Nanoseconds(found.stx_ctime)};
  if (id != nullptr) *id = FileId{makedev(found.stx_dev_major, found.stx_dev_minor), found.stx_ino};
  return 0;
}

}  // namespace

File File::Created(int fd, std::string path, mode_t permissions) {
  File file(fd, std::move(path));
  file.status_.st_mode = S_IFREG | (permissions & 07777);
  return file;
}

int File::StampNow(Stamp* stamp, FileId* id) const { return StampAt(fd_, "", AT_EMPTY_PATH, stamp, id); }

File::File(File&& other) noexcept : fd_(other.Release()), path_(std::move(other.path_)), status_(other.status_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
    path_ = std::move(other.path_);
    status_ = other.status_;
  }
  return *this;
}

File::~File() { Close(); }

int File::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int File::Refresh() {
  // Only what the operations look at: asking for the times would make some
  // file systems stamp the next write with a finer time, at a cost per chunk.
  struct statx found {};
  if (statx(fd_, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BLOCKS, &found) != 0)
    return errno;
  status_ = {};
  status_.st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
  status_.st_ino = found.stx_ino;
  status_.st_mode = found.stx_mode;
  status_.st_size = static_cast<off_t>(found.stx_size);
  status_.st_blocks = static_cast<blkcnt_t>(found.stx_blocks);
  if (S_ISBLK(status_.st_mode)) {
    // A device's status says nothing of its length.
    status_.st_size = DeviceEnd(fd_);
    if (status_.st_size < 0) return errno;
  }
  return 0;
}

int64_t File::Size() const {
  if (S_ISBLK(status_.st_mode)) {
    off_t end = DeviceEnd(fd_);
    if (end < 0) RaiseReadError(path_, errno);
    return end;
  }
  struct stat status {};
  if (fstat(fd_, &status) != 0) RaiseReadError(path_, errno);
  return status.st_size;
}

int64_t File::Position() const {
  off_t position = lseek(fd_, 0, SEEK_CUR);
  if (position < 0) RaiseReadError(path_, errno);
  return position;
}

void File::Seek(int64_t position) {
  if (lseek(fd_, position, SEEK_SET) < 0) RaiseReadError(path_, errno);
}

int64_t File::Read(void* buffer, int64_t count) {
  auto* bytes = static_cast<char*>(buffer);
  return Repeated(
      count, [&](int64_t done) { return read(fd_, bytes + done, static_cast<size_t>(count - done)); },
      [&](int error) { RaiseReadError(path_, error); });
}

int64_t File::Write(const void* buffer, int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  return Repeated(
      count, [&](int64_t done) { return write(fd_, bytes + done, static_cast<size_t>(count - done)); },
      [&](int error) { RaiseWriteError(path_, error); });
}

void File::Flush() {
  int result = fsync(fd_);
  while (result != 0 && errno == EINTR) result = fsync(fd_);
  // Devices and pipes cannot be flushed (EINVAL); there is nothing to keep.
  if (result != 0 && errno != EINVAL) RaiseWriteError(path_, errno);
}

void File::CloseWritten() {
  if (fd_ < 0) return;
  // The descriptor is gone whatever close says, so it is never closed twice.
  if (close(Release()) != 0) RaiseWriteError(path_, errno);
}

void File::Close() {
  if (fd_ >= 0) close(Release());
}

File OpenForReading(const std::string& path) { return OpenForReadingAt(AT_FDCWD, path, path); }

File OpenForReadingAt(int folder, const std::string& leaf, const std::string& path) {
  // Without O_NONBLOCK a pipe would wait here for a writer; it is refused below.
  File file(openat(folder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), path);
  if (!file.IsOpen()) RaiseCannotOpen(path, errno);
  if (int error = file.Refresh()) RaiseCannotOpen(path, error);
  if (S_ISDIR(file.Mode())) RaiseCannotOpen(path, EISDIR);
  if (!IsReadableKind(file.Mode())) RaiseCannotOpen(path);
  bool saysNothing = false;
  if (int error = SizeSaysNothing(file, &saysNothing)) RaiseCannotOpen(path, error);
  if (saysNothing) RaiseCannotOpen(path);
  if (int error = Hold(file.Descriptor(), LOCK_EX)) RaiseCannotOpen(path, error);
  // Every input is read once from its start to its end: the kernel may read
  // further ahead and drop what was read sooner. Only a hint; it cannot fail
  // the open.
  (void)posix_fadvise(file.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

bool IsStreamKind(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

File OpenStream(const std::string& path) {
  File stream(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), path);
  if (!stream.IsOpen()) RaiseCannotOpen(path, errno);
  if (int error = stream.Refresh()) RaiseCannotOpen(path, error);
  if (!IsStreamKind(stream.Mode())) RaiseCannotOpen(path);
  return stream;
}

File StreamAt(int fd, const std::string& path) {
  File stream(fcntl(fd, F_DUPFD_CLOEXEC, 0), path);
  if (!stream.IsOpen()) RaiseCannotOpen(path, errno);
  if (int error = stream.Refresh()) RaiseCannotOpen(path, error);
  return stream;
}

File HoldShared(const std::string& path, const std::string& forName) {
  File file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), path);
  if (!file.IsOpen() && (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ENXIO)) return File();
  if (!file.IsOpen()) RaiseCannotCreate(forName, errno);
  if (int error = file.Refresh()) RaiseCannotCreate(forName, error);
  if (!IsReadableKind(file.Mode())) return File();
  if (int error = Hold(file.Descriptor(), LOCK_SH)) RaiseCannotCreate(forName, error);
  return file;
}

bool StillNamed(const std::string& path, const File& file) {
  struct stat status {};
  if (!FilePresent(path, &status)) return false;
  return IdOf(status) == file.Id();
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool FilePresent(const std::string& path, struct stat* status) {
  struct stat own {};
  if (status == nullptr) status = &own;
  if (stat(path.c_str(), status) == 0) return !S_ISDIR(status->st_mode);
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
  RaiseCannotOpen(path, errno);
}

}  // namespace varnop
