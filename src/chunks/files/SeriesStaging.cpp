// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/SeriesStaging.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "chunks/files/Stop.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

constexpr char kHiddenPrefix[] = ".varnop-";
constexpr size_t kHiddenDigits = 16;
// The record of a commit under way, and the name it is written under first,
// so that a record is there whole or not at all. Neither ends in a number,
// as every chunk name does.
constexpr char kRecordLeaf[] = "commit";
constexpr char kRecordDraftLeaf[] = "commit.draft";
constexpr char kRecordHeader[] = "varnop commit 1";
// How long a run that waits for another sleeps between two looks.
constexpr timespec kWaitStep{0, 50 * 1000 * 1000};

// FNV-1a: a series' staging folder is found by the series' name alone.
uint64_t NameHash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

bool Present(int folder, const std::string& leaf, struct stat* status) {
  return fstatat(folder, leaf.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Present(int folder, const std::string& leaf) {
  struct stat status {};
  return Present(folder, leaf, &status);
}

// True when the name in the folder still leads to the open file fd.
bool StillLinked(int folder, const std::string& leaf, int fd) {
  struct stat named {
  }, held{};
  return Present(folder, leaf, &named) && fstat(fd, &held) == 0 && IdOf(named) == IdOf(held);
}

// Only another holder refuses the lock: a file system that keeps no locks,
// or fails to, leaves the file unlocked rather than the run undone.
bool LockNow(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

std::string InFolderPath(const std::string& folderPath, const std::string& leaf) {
  return folderPath.empty() || folderPath.back() == '/' ? folderPath + leaf : folderPath + "/" + leaf;
}

std::string RecordText(const CommitRecord& record) {
  std::string text = std::string(kRecordHeader) + '\n';
  text += std::to_string(record.moved.size()) + '\n' + std::to_string(record.asides.size()) + '\n';
  // Names may hold any byte but NUL.
  for (const CommitRecord::Moved& moved : record.moved) text += std::to_string(moved.inode) + '\n' + moved.leaf + '\0';
  for (const std::string& aside : record.asides) text += aside + '\0';
  return text;
}

// Reads a record back; false when the text is none.
bool ParseRecord(const std::string& text, CommitRecord* record) {
  size_t at = 0;
  auto upTo = [&](char end, std::string* field) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) return false;
    *field = text.substr(at, stop - at);
    at = stop + 1;
    return true;
  };
  std::string header, moved, asides;
  if (!upTo('\n', &header) || header != kRecordHeader || !upTo('\n', &moved) || !upTo('\n', &asides)) return false;
  try {
    record->moved.resize(std::stoull(moved));
    record->asides.resize(std::stoull(asides));
  } catch (...) {
    return false;
  }
  for (CommitRecord::Moved& entry : record->moved) {
    std::string inode;
    if (!upTo('\n', &inode) || !upTo('\0', &entry.leaf)) return false;
    entry.inode = static_cast<ino_t>(std::strtoull(inode.c_str(), nullptr, 10));
  }
  for (std::string& aside : record->asides)
    if (!upTo('\0', &aside)) return false;
  return true;
}

bool ReadAll(int fd, std::string* text) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The record in a staging folder: false when there is none (or none that can be read).
bool ReadRecord(int staging, CommitRecord* record) {
  File file(openat(staging, kRecordLeaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK), kRecordLeaf);
  std::string text;
  return file.IsOpen() && ReadAll(file.Descriptor(), &text) && ParseRecord(text, record);
}

// Puts back what the commit recorded had changed so far: the newer files go
// back into the staging folder, the older ones under their names.
void UndoIn(int folder, int staging, const CommitRecord& record) noexcept {
  for (auto aside = record.asides.rbegin(); aside != record.asides.rend(); ++aside)
    MoveNoReplace(staging, AsideLeafOf(*aside), folder, *aside);
  for (auto moved = record.moved.rbegin(); moved != record.moved.rend(); ++moved) {
    struct stat status {};
    if (!Present(staging, moved->leaf) && Present(folder, moved->leaf, &status) && status.st_ino == moved->inode)
      MoveNoReplace(folder, moved->leaf, staging, moved->leaf);
    MoveNoReplace(staging, AsideLeafOf(moved->leaf), folder, moved->leaf);
  }
  unlinkat(staging, kRecordLeaf, 0);
}

// Empties a staging folder of the regular files in it; true when it is empty
// then. *removed counts the files it removed.
bool EmptyStaging(int staging, int* removed = nullptr) {
  int fd = dup(staging);
  if (fd < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(fd), closedir);
  if (!entries) {
    close(fd);
    return false;
  }
  rewinddir(entries.get());  // the copy shares its position with every earlier reading
  bool empty = true;
  while (const dirent* entry = readdir(entries.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    // Only what a run of ours puts there: anything else is no one's to remove.
    if (!Present(staging, name, &status) || !S_ISREG(status.st_mode) || unlinkat(staging, name.c_str(), 0) != 0)
      empty = false;
    else if (removed != nullptr)
      ++*removed;
  }
  return empty;
}

NoticeText LeftoverNotice(const std::string& path) {
  return {"Removed " + path + ", left by a run that was cut short", "", {path}};
}

NoticeText PutBackNotice(const std::string& basePath) {
  return {"The earlier series of " + basePath + " was put back: a slice of it had been cut short", "", {basePath}};
}

[[noreturn]] void RaiseCommitCutShort(const std::string& basePath) {
  throw ESeriesError(
      "The series of " + basePath + " is incomplete: a slice of it was cut short; slice " + basePath + " again",
      basePath);
}

[[noreturn]] void RaiseWrittenMeanwhile(const std::string& basePath) {
  throw EFCreateError("Cannot create the series of " + basePath + ": another run wrote it while this one waited",
                      basePath);
}

// What tells whether a series' first chunk name was written anew meanwhile.
struct Snapshot {
  bool present = false;
  FileId id;
  int64_t changed = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(int folder, const std::string& leaf) {
  struct stat status {};
  if (!Present(folder, leaf, &status)) return {};
  return {true, IdOf(status), int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec};
}

}  // namespace

int MoveNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (Present(toFolder, to)) return EEXIST;
  return renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0 ? 0 : errno;
}

std::string AsideLeafOf(const std::string& leaf) { return "older." + leaf; }

std::string HiddenNameOf(uint64_t number) {
  char text[40];
  std::snprintf(text, sizeof text, "%s%016llx", kHiddenPrefix, static_cast<unsigned long long>(number));
  return text;
}

bool IsHiddenNameOfOurs(const std::string& leaf) {
  size_t prefix = sizeof kHiddenPrefix - 1;
  return leaf.size() == prefix + kHiddenDigits && leaf.compare(0, prefix, kHiddenPrefix) == 0 &&
         leaf.find_first_not_of("0123456789abcdef", prefix) == std::string::npos;
}

void MarkHidden(int fd) noexcept {
  uint32_t attributes = 0;
  if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return;
  attributes |= ATTR_HIDDEN;
  ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
}

bool LockAsOwn(int folderFd, const std::string& leaf, int fd) {
  if (!LockNow(fd)) return false;
  MarkHidden(fd);
  return StillLinked(folderFd, leaf, fd);
}

SeriesStaging::SeriesStaging(int folderFd, const std::string& folderPath, const std::string& basePath,
                             const std::string& firstChunkLeaf, Use use, ProgressSink& sink)
    : folder_(folderFd), folderPath_(folderPath), basePath_(basePath) {
  size_t slash = basePath.find_last_of('/');
  leaf_ = HiddenNameOf(NameHash(slash == std::string::npos ? basePath : basePath.substr(slash + 1)));
  Snapshot before = SnapshotOf(folder_, firstChunkLeaf);
  Take(leaf_, use, sink);
  // A slice that waited must not replace what the run it waited for has just
  // written: that run may have deleted its only other copy.
  Snapshot after = SnapshotOf(folder_, firstChunkLeaf);
  if (use == Use::Slice && waited_ && after.present && after != before) RaiseWrittenMeanwhile(basePath_);
  if (staging_.IsOpen()) Recover(use, sink);
}

void SeriesStaging::Take(const std::string& leaf, Use use, ProgressSink& sink) {
  for (;;) {
    if (mkdirat(folder_, leaf.c_str(), 0700) != 0 && errno != EEXIST) {
      // A join that changes nothing in the folder may read from one it cannot write in.
      if (use == Use::Join && (errno == EACCES || errno == EPERM || errno == EROFS)) return;
      RaiseCannotCreate(basePath_, errno);
    }
    File staging(openat(folder_, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), leaf);
    if (!staging.IsOpen() && errno == ENOENT) continue;  // removed by the run that held it
    if (!staging.IsOpen()) RaiseCannotCreate(basePath_, errno);
    staging_ = std::move(staging);
    if (!TryLock(sink)) RaiseCannotCreate(basePath_, errno);
    // The run it waited for removed it as it ended: take a fresh one.
    if (StillLinked(folder_, leaf, staging_.Descriptor())) break;
    staging_.Close();
  }
  MarkHidden(staging_.Descriptor());
}

bool SeriesStaging::TryLock(ProgressSink& sink) {
  for (;;) {
    if (flock(staging_.Descriptor(), LOCK_EX | LOCK_NB) == 0) return true;
    // A file system that keeps no locks cannot keep runs apart either.
    if (errno == ENOLCK) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (!waited_) sink.Step({ProgressStep::kWaiting, 0, 0, 0});
    waited_ = true;
    nanosleep(&kWaitStep, nullptr);
    sink.PumpEvents();
    if (sink.Cancelled() || StopRequested()) throw Stopped();
  }
}

// What a dead run left in the staging folder: a commit it cut short is put
// back by a slice or a repair and refused by a join; anything else goes.
void SeriesStaging::Recover(Use use, ProgressSink& sink) {
  int staging = staging_.Descriptor();
  if (Present(staging, kRecordLeaf)) {
    if (use == Use::Join) RaiseCommitCutShort(basePath_);
    CommitRecord record;
    if (!ReadRecord(staging, &record)) RaiseCommitCutShort(basePath_);
    UndoIn(folder_, staging, record);
    sink.Notice(PutBackNotice(basePath_));
  }
  int removed = 0;
  if (use != Use::Join) EmptyStaging(staging, &removed);
  if (removed > 0) sink.Notice(LeftoverNotice(InFolderPath(folderPath_, leaf_)));
}

SeriesStaging::~SeriesStaging() {
  if (!staging_.IsOpen()) return;
  EmptyStaging(staging_.Descriptor());
  // Removed while still held, so that a run waiting for it finds it gone and makes its own.
  unlinkat(folder_, leaf_.c_str(), AT_REMOVEDIR);
  staging_.Close();
}

void SeriesStaging::Record(const CommitRecord& record) {
  int staging = staging_.Descriptor();
  std::string draftPath = InFolderPath(folderPath_, leaf_) + "/" + kRecordDraftLeaf;
  File draft(openat(staging, kRecordDraftLeaf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600), draftPath);
  if (!draft.IsOpen()) RaiseCannotCreate(basePath_, errno);
  if (!WriteAll(draft.Descriptor(), RecordText(record))) RaiseWriteError(draftPath, errno);
  draft.Flush();
  draft.CloseWritten();
  if (int error = MoveNoReplace(staging, kRecordDraftLeaf, staging, kRecordLeaf)) RaiseCannotCreate(basePath_, error);
  if (fsync(staging) != 0 && errno != EINVAL) RaiseWriteError(draftPath, errno);
}

void SeriesStaging::Undo(const CommitRecord& record) noexcept { UndoIn(folder_, staging_.Descriptor(), record); }

void SeriesStaging::Done() {
  if (unlinkat(staging_.Descriptor(), kRecordLeaf, 0) != 0) RaiseCannotCreate(basePath_, errno);
}

void RemoveLeftovers(int folderFd, const std::string& folderPath, bool undoCommits, const SeriesStaging* own,
                     ProgressSink& sink) {
  int fd = dup(folderFd);
  if (fd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(fd), closedir);
  // A folder that cannot be listed (write and search rights only) keeps what it holds.
  if (!entries) {
    close(fd);
    return;
  }
  rewinddir(entries.get());  // the copy shares its position with every earlier reading
  while (const dirent* entry = readdir(entries.get())) {
    std::string leaf = entry->d_name;
    if (!IsHiddenNameOfOurs(leaf) || (own != nullptr && leaf == own->Leaf())) continue;
    File held(openat(folderFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), leaf);
    if (!held.IsOpen() || held.Refresh() != 0) continue;
    // Held by a live run, or not ours to judge.
    if (flock(held.Descriptor(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!StillLinked(folderFd, leaf, held.Descriptor())) continue;
    std::string path = InFolderPath(folderPath, leaf);
    if (held.IsRegular()) {
      if (unlinkat(folderFd, leaf.c_str(), 0) == 0) sink.Notice(LeftoverNotice(path));
      continue;
    }
    if (!S_ISDIR(held.Mode())) continue;
    CommitRecord record;
    if (Present(held.Descriptor(), kRecordLeaf)) {
      if (!undoCommits || !ReadRecord(held.Descriptor(), &record)) continue;
      UndoIn(folderFd, held.Descriptor(), record);
    }
    if (EmptyStaging(held.Descriptor()) && unlinkat(folderFd, leaf.c_str(), AT_REMOVEDIR) == 0)
      sink.Notice(LeftoverNotice(path));
  }
}

}  // namespace varnop
