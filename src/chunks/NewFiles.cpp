// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/NewFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "chunks/Errors.h"

namespace varnop {
namespace {

constexpr char kHiddenPrefix[] = ".varnop-";
constexpr int kNameAttempts = 100;

// A name no one else is likely to pick. Unpredictability is not what keeps it
// safe: every use creates it exclusively and tries another on a clash.
std::string HiddenName() {
  static uint64_t counter = 0;
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    random = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  char text[40];
  std::snprintf(text, sizeof text, "%s%016llx", kHiddenPrefix, static_cast<unsigned long long>(random + counter++));
  return text;
}

// Runs create(name) with fresh hidden names until one is free; returns the
// name taken, or raises EFCreateError naming forName.
template <typename Create>
std::string TakeHiddenName(const std::string& forName, Create create) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = HiddenName();
    if (create(name)) return name;
    if (errno != EEXIST) RaiseCannotCreate(forName, errno);
  }
  RaiseCannotCreate(forName, EEXIST);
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
  if (SyncfsReportsErrors()) {
    if (syncfs(file_.Descriptor()) != 0) RaiseWriteError(file_.Path(), errno);
    Flush();
    return;
  }
  for (int64_t index = 0; index < count; ++index) {
    std::string path = nameOf(index);
    File file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), path);
    if (!file.IsOpen()) RaiseWriteError(path, errno);
    file.Flush();
  }
  Flush();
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
  mode_t bits = permissions & 0777;
  int fd = openat(folder_.Descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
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
      return fd >= 0;
    });
  }
  contents_ = File::Created(fd, finalPath, bits);
}

NewFile::~NewFile() {
  if (!committed_ && !tempLeaf_.empty()) unlinkat(folder_.Descriptor(), tempLeaf_.c_str(), 0);
}

void NewFile::Commit(bool flush) {
  if (flush) contents_.Flush();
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

StagedSeries::StagedSeries(const std::string& firstChunkPath) : folder_(firstChunkPath, firstChunkPath) {
  stagingLeaf_ = TakeHiddenName(
      firstChunkPath, [&](const std::string& name) { return mkdirat(folder_.Descriptor(), name.c_str(), 0700) == 0; });
  int fd = openat(folder_.Descriptor(), stagingLeaf_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    unlinkat(folder_.Descriptor(), stagingLeaf_.c_str(), AT_REMOVEDIR);
    RaiseCannotCreate(firstChunkPath, error);
  }
  staging_ = File(fd, stagingLeaf_);
}

StagedSeries::~StagedSeries() {
  int fd = dup(staging_.Descriptor());
  DIR* entries = fd < 0 ? nullptr : fdopendir(fd);
  if (entries == nullptr && fd >= 0) close(fd);
  while (entries != nullptr) {
    const dirent* entry = readdir(entries);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") unlinkat(staging_.Descriptor(), name.c_str(), 0);
  }
  if (entries != nullptr) closedir(entries);
  staging_.Close();
  unlinkat(folder_.Descriptor(), stagingLeaf_.c_str(), AT_REMOVEDIR);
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

void StagedSeries::Commit(int64_t count, const std::function<std::string(int64_t)>& nameOf) {
  replaced_.clear();
  for (int64_t index = 0; index < count; ++index) {
    bool replaced = false;
    try {
      MoveInPlace(nameOf(index), &replaced);
    } catch (const Error&) {
      PutBack(index, nameOf);
      throw;
    }
    replaced_.push_back(replaced);
  }
}

void StagedSeries::MoveInPlace(const std::string& chunkPath, bool* replaced) {
  std::string leaf = LeafOf(chunkPath);
  int from = staging_.Descriptor();
  int to = folder_.Descriptor();
  if (renameat2(from, leaf.c_str(), to, leaf.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error != EEXIST && error != EINVAL) RaiseCannotCreate(chunkPath, error);
  bool canExchange = error == EEXIST;
  folder_.CheckReplaceable(leaf, chunkPath);
  // The older file moves into the staging folder, so that a later failure can put it back.
  if (canExchange && renameat2(from, leaf.c_str(), to, leaf.c_str(), RENAME_EXCHANGE) == 0) {
    *replaced = true;
    return;
  }
  if (canExchange && errno != EINVAL) RaiseCannotCreate(chunkPath, errno);
  // A file system that can do neither only replaces.
  if (renameat(from, leaf.c_str(), to, leaf.c_str()) != 0) RaiseCannotCreate(chunkPath, errno);
}

void StagedSeries::PutBack(int64_t count, const std::function<std::string(int64_t)>& nameOf) noexcept {
  int staging = staging_.Descriptor();
  int folder = folder_.Descriptor();
  for (int64_t index = count - 1; index >= 0; --index) {
    std::string leaf;
    try {
      leaf = LeafOf(nameOf(index));
    } catch (...) {
      continue;
    }
    if (replaced_[static_cast<size_t>(index)])
      renameat2(staging, leaf.c_str(), folder, leaf.c_str(), RENAME_EXCHANGE);
    else
      renameat(folder, leaf.c_str(), staging, leaf.c_str());
  }
}

}  // namespace varnop
