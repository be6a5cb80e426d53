// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "FileServices.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Errors.h"

namespace varnop {
namespace {

// Holding a file "without sharing" is an advisory lock: only a conflicting
// holder counts; file systems without locks hold nothing and refuse nothing.
bool HeldByOthers(int fd, int lock) { return flock(fd, lock | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

struct stat StatOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) status.st_mode = 0;
  return status;
}

// Repeats a read or write until count bytes are done, the call moves nothing
// (end of file, a full medium) or it fails; an interrupted call is tried again.
template <typename Transfer>
int64_t Repeated(int64_t count, Transfer transfer) {
  int64_t done = 0;
  while (done < count) {
    ssize_t moved = transfer(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

File::~File() { Close(); }

int File::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int64_t File::Size() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) RaiseReadError();
  return status.st_size;
}

int64_t File::Position() const {
  off_t position = lseek(fd_, 0, SEEK_CUR);
  if (position < 0) RaiseReadError();
  return position;
}

void File::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) RaiseReadError();
}

int64_t File::Read(void* buffer, int64_t count) {
  auto* bytes = static_cast<char*>(buffer);
  return Repeated(count, [&](int64_t done) { return read(fd_, bytes + done, static_cast<size_t>(count - done)); });
}

int64_t File::Write(const void* buffer, int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  return Repeated(count, [&](int64_t done) { return write(fd_, bytes + done, static_cast<size_t>(count - done)); });
}

void File::Flush() {
  // Devices and pipes cannot be flushed (EINVAL); there is nothing to keep.
  if (fsync(fd_) != 0 && errno != EINVAL) RaiseWriteError();
}

void File::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

File OpenForReading(const std::string& path, Sharing sharing) {
  File file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.IsOpen() || S_ISDIR(StatOf(file.Descriptor()).st_mode)) RaiseCannotOpen(path);
  if (HeldByOthers(file.Descriptor(), sharing == Sharing::None ? LOCK_EX : LOCK_SH)) RaiseCannotOpen(path);
  return file;
}

File CreateForWriting(const std::string& path) {
  // Emptied only once the lock is ours, so that a file someone holds stays whole.
  File file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.IsOpen() || HeldByOthers(file.Descriptor(), LOCK_EX)) RaiseCannotCreate(path);
  struct stat status = StatOf(file.Descriptor());
  if (S_ISREG(status.st_mode) && status.st_size > 0 && ftruncate(file.Descriptor(), 0) != 0)
    RaiseCannotCreate(path);
  return file;
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool FilePresent(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

void FlushDirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  // A folder we may write but not read cannot be opened; its names are then the system's to keep.
  File directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.IsOpen()) directory.Flush();
}

}  // namespace varnop
