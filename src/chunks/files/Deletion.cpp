// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/Deletion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "chunks/files/NewFiles.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/Errors.h"

namespace varnop {

File HoldFolderOf(const std::string& path) {
  std::string folder = FolderOf(path);
  File held(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), folder);
  if (!held.IsOpen()) RaiseCannotOpen(folder, errno);
  return held;
}

namespace {

int64_t Nanoseconds(const struct timespec& time) { return time.tv_sec * 1000000000 + time.tv_nsec; }

}  // namespace

int EntryNow(int folder, const std::string& leaf, ReadEntry* entry, struct stat* status) {
  struct stat own {};
  if (status == nullptr) status = &own;
  if (fstatat(folder, leaf.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  entry->id = IdOf(*status);
  entry->stamp = Stamp{status->st_size, Nanoseconds(status->st_mtim), Nanoseconds(status->st_ctim)};
  return 0;
}

namespace {

// Renames from to `to` in folder unless `to` is taken. A file system that
// cannot be asked so (EINVAL) is asked whether the name is free first: the
// hidden names are the run's own, so only a name of the user's is at stake,
// and one taken in that moment is the only case left open.
int RenameUnlessTaken(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  struct stat status {};
  if (fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

bool SameAfterTheRename(const ReadEntry& now, const ReadEntry& read) {
  return now.id == read.id && now.stamp.size == read.stamp.size && now.stamp.modified == read.stamp.modified;
}

}  // namespace

Deletion DeleteClaimed(int folder, const std::string& leaf, const ReadEntry& read) {
  ReadEntry before;
  if (int error = EntryNow(folder, leaf, &before)) return {Deletion::Outcome::Failed, error};
  if (before.id != read.id || before.stamp != read.stamp) return {Deletion::Outcome::Changed, 0};
  // Nothing is deleted once a stop is asked for.
  if (StopRequested()) throw Stopped();
  std::string claimed;
  try {
    claimed = TakeHiddenName(leaf, [&](const std::string& name) {
      errno = RenameUnlessTaken(folder, leaf, name);
      return errno == 0;
    });
  } catch (const Error& error) {
    return {Deletion::Outcome::Failed, error.ErrorNumber()};
  }
  ReadEntry now;
  int error = EntryNow(folder, claimed, &now);
  bool stopped = StopRequested();
  if (error == 0 && SameAfterTheRename(now, read) && !stopped) {
    if (unlinkat(folder, claimed.c_str(), 0) == 0) return {Deletion::Outcome::Deleted, 0};
    error = errno;
  }
  // Not the file read, or not to be deleted: it gets its name back. Should the
  // name be taken again meanwhile, it stays under the hidden one, whole.
  RenameUnlessTaken(folder, claimed, leaf);
  if (stopped) throw Stopped();
  if (error != 0) return {Deletion::Outcome::Failed, error};
  return {Deletion::Outcome::Changed, 0};
}

}  // namespace varnop
