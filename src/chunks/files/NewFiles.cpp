// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/NewFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "chunks/files/SeriesStaging.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

constexpr int kNameAttempts = 100;

// A name no one else is likely to pick. Unpredictability is not what keeps it
// safe: every use creates it exclusively and tries another on a clash.
std::string HiddenName() {
  static uint64_t counter = 0;
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    random = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  return HiddenNameOf(random + counter++);
}

// Since Linux 5.8 syncfs reports the write-back errors of the whole file
// system; before, it could flush nothing and say nothing.
bool SyncfsReportsErrors() {
  static const bool reports = [] {
    struct utsname system {};
    int major = 0, minor = 0;
    if (uname(&system) != 0 || std::sscanf(system.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

// Local disk file systems whose syncfs is known to write back every file of
// theirs and report its errors. Elsewhere (FUSE above all: the daemon never
// hears of a syncfs) each file is flushed by itself.
bool SyncfsCoversFiles(int fd) {
  struct statfs system {};
  if (!SyncfsReportsErrors() || fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
  }
}

// An unnamed file can be given a name through /proc, by any user.
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

int Flushed(int fd) {
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

std::string TakeHiddenName(const std::string& forName, const std::function<bool(const std::string&)>& create) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = HiddenName();
    if (create(name)) return name;
    if (errno != EEXIST) RaiseCannotCreate(forName, errno);
  }
  RaiseCannotCreate(forName, EEXIST);
}

std::string InFolder(const std::string& folder, const std::string& path) {
  if (folder.empty()) return path;
  return folder.back() == '/' ? folder + LeafOf(path) : folder + "/" + LeafOf(path);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string LeafOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Folder::Folder(const std::string& pathInside, const std::string& forName) {
  std::string folder = FolderOf(pathInside);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder we may write in but not read still takes new names.
  if (fd < 0 && errno == EACCES) fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RaiseCannotCreate(forName, errno);
  file_ = File(fd, folder);
  struct stat status {};
  if (fstat(fd, &status) != 0) RaiseCannotCreate(forName, errno);
  sticky_ = (status.st_mode & S_ISVTX) != 0;
}

void Folder::Flush() {
  int error = Flushed(file_.Descriptor());
  // A folder opened only by path cannot be flushed (EBADF); its names are then
  // the system's to keep, as are those of folders that take no flush (EINVAL).
  if (error != 0 && error != EBADF && error != EINVAL) RaiseWriteError(file_.Path(), error);
}

void Folder::FlushFileSystem(int64_t count, const std::function<std::string(int64_t)>& nameOf) {
  FlushFiles(file_.Descriptor(), count, nameOf);
  Flush();
}

bool Folder::FlushFiles(int folderFd, int64_t count, const std::function<std::string(int64_t)>& nameOf) {
  if (SyncfsCoversFiles(folderFd)) {
    if (syncfs(folderFd) != 0) RaiseWriteError(file_.Path(), errno);
    return true;
  }
  for (int64_t index = 0; index < count; ++index) {
    std::string path = nameOf(index);
    File file(openat(folderFd, LeafOf(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY), path);
    if (!file.IsOpen()) RaiseWriteError(path, errno);
    file.Flush();
  }
  return false;
}

void Folder::CheckReplaceable(const std::string& leaf, const std::string& finalPath) const {
  struct stat status {};
  if (fstatat(file_.Descriptor(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    RaiseCannotCreate(finalPath, errno);
  }
  // A folder under the name is no file to replace, and would be emptied with the old files.
  if (S_ISDIR(status.st_mode)) RaiseCannotCreate(finalPath, EISDIR);
  if (sticky_ && status.st_uid != geteuid()) RaiseCannotCreate(finalPath, EPERM);
}

NewFile::NewFile(const std::string& finalPath, mode_t permissions)
    : finalPath_(finalPath), folder_(finalPath, finalPath) {
  // A name that cannot take the file is found before a byte is written.
  folder_.CheckReplaceable(LeafOf(finalPath), finalPath);
  mode_t bits = permissions & 0777;
  int fd = openat(folder_.Descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
  // Held while the run lives: a later run takes a hidden copy it cannot lock as a dead run's.
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  if (fd >= 0 && !CanNameUnnamedFiles()) {
    close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  // File systems without unnamed files get a hidden name instead.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) RaiseCannotCreate(finalPath, errno);
  if (fd < 0) {
    tempLeaf_ = TakeHiddenName(finalPath, [&](const std::string& name) {
      fd = openat(folder_.Descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits);
      if (fd < 0 || LockAsOwn(folder_.Descriptor(), name, fd)) return fd >= 0;
      // Taken for a dead run's leftover before it was locked: try another name.
      close(fd);
      fd = -1;
      errno = EEXIST;
      return false;
    });
  }
  contents_ = File::Created(fd, finalPath, bits);
}

NewFile::~NewFile() {
  if (!committed_ && !tempLeaf_.empty()) unlinkat(folder_.Descriptor(), tempLeaf_.c_str(), 0);
}

void NewFile::Commit(bool flush) {
  // A name never trades a whole older file for one not yet on the disk.
  struct stat status {};
  if (flush || fstatat(folder_.Descriptor(), LeafOf(finalPath_).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    contents_.Flush();
  if (tempLeaf_.empty())
    LinkInPlace();
  else
    RenameInPlace(tempLeaf_);
  committed_ = true;
  tempLeaf_.clear();
  contents_.CloseWritten();
}

void NewFile::LinkInPlace() {
  std::string leaf = LeafOf(finalPath_);
  std::string self = "/proc/self/fd/" + std::to_string(contents_.Descriptor());
  if (linkat(AT_FDCWD, self.c_str(), folder_.Descriptor(), leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) RaiseCannotCreate(finalPath_, errno);
  // A name that is taken is replaced in one step: the file gets a hidden name first.
  folder_.CheckReplaceable(leaf, finalPath_);
  tempLeaf_ = TakeHiddenName(finalPath_, [&](const std::string& name) {
    return linkat(AT_FDCWD, self.c_str(), folder_.Descriptor(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  RenameInPlace(tempLeaf_);
}

void NewFile::RenameInPlace(const std::string& from) {
  std::string leaf = LeafOf(finalPath_);
  folder_.CheckReplaceable(leaf, finalPath_);
  if (renameat(folder_.Descriptor(), from.c_str(), folder_.Descriptor(), leaf.c_str()) != 0)
    RaiseCannotCreate(finalPath_, errno);
}

StagedSeries::StagedSeries(const std::string& basePath, const std::string& firstChunkPath, ProgressSink& sink,
                           SeriesStaging::Use use)
    : folder_(firstChunkPath, firstChunkPath),
      staging_(folder_.Descriptor(), FolderOf(firstChunkPath), basePath, LeafOf(firstChunkPath), use, sink) {
  RemoveLeftovers(folder_.Descriptor(), FolderOf(firstChunkPath), true, &staging_, sink);
}

File StagedSeries::Create(const std::string& chunkPath, mode_t permissions) {
  mode_t bits = permissions & 0777;
  int fd =
      openat(staging_.Descriptor(), LeafOf(chunkPath).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits);
  if (fd < 0) RaiseCannotCreate(chunkPath, errno);
  return File::Created(fd, chunkPath, bits);
}

File StagedSeries::OpenStaged(const std::string& chunkPath) const {
  int fd = openat(staging_.Descriptor(), LeafOf(chunkPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) RaiseReadError(chunkPath, errno);
  File file(fd, chunkPath);
  if (int error = file.Refresh()) RaiseReadError(chunkPath, error);
  return file;
}

void StagedSeries::CheckNames(int64_t count, const std::function<std::string(int64_t)>& nameOf) const {
  for (int64_t index = 0; index < count; ++index) {
    std::string path = nameOf(index);
    folder_.CheckReplaceable(LeafOf(path), path);
  }
}

void StagedSeries::Commit(int64_t count, const std::function<std::string(int64_t)>& nameOf,
                          const std::vector<std::string>& asides) {
  CommitRecord record = RecordOf(count, nameOf, asides);
  FlushReplacing(count, nameOf);
  staging_.Record(record);
  try {
    for (int64_t index = 0; index < count; ++index) MoveInPlace(nameOf(index));
    for (const std::string& aside : asides) MoveAside(aside, aside);
  } catch (const Error&) {
    staging_.Undo(record);
    throw;
  }
  staging_.Done();
}

CommitRecord StagedSeries::RecordOf(int64_t count, const std::function<std::string(int64_t)>& nameOf,
                                    const std::vector<std::string>& asides) const {
  CommitRecord record;
  record.moved.reserve(static_cast<size_t>(count));
  for (int64_t index = 0; index < count; ++index) {
    std::string path = nameOf(index);
    struct stat status {};
    if (fstatat(staging_.Descriptor(), LeafOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      RaiseCannotCreate(path, errno);
    record.moved.push_back({LeafOf(path), status.st_ino});
  }
  for (const std::string& aside : asides) record.asides.push_back(LeafOf(aside));
  return record;
}

// The new chunks that are to replace older files get to the disk first, so
// that a crash never leaves a name that held a whole file holding an empty one.
void StagedSeries::FlushReplacing(int64_t count, const std::function<std::string(int64_t)>& nameOf) {
  std::vector<std::string> replacing;
  for (int64_t index = 0; index < count; ++index) {
    std::string path = nameOf(index);
    struct stat status {};
    if (fstatat(folder_.Descriptor(), LeafOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
      replacing.push_back(path);
  }
  if (replacing.empty()) return;
  folder_.FlushFiles(staging_.Descriptor(), static_cast<int64_t>(replacing.size()),
                     [&](int64_t index) { return replacing[static_cast<size_t>(index)]; });
}

// The older file under the name moves into the staging folder first, so that
// a failure can put it back on every file system, with or without an
// exchange of two names.
void StagedSeries::MoveInPlace(const std::string& chunkPath) {
  std::string leaf = LeafOf(chunkPath);
  folder_.CheckReplaceable(leaf, chunkPath);
  MoveAside(leaf, chunkPath);
  if (int error = MoveNoReplace(staging_.Descriptor(), leaf, folder_.Descriptor(), leaf))
    RaiseCannotCreate(chunkPath, error);
}

void StagedSeries::MoveAside(const std::string& leaf, const std::string& forName) {
  int error = MoveNoReplace(folder_.Descriptor(), LeafOf(leaf), staging_.Descriptor(), AsideLeafOf(LeafOf(leaf)));
  if (error != 0 && error != ENOENT) RaiseCannotCreate(forName, error);
}

}  // namespace varnop
