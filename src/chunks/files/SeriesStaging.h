// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The hidden folder of one series in one folder, named after the series. A
// slice stages its chunks there, and every run of ours on the series holds
// it locked while it lives, so that two runs on one series never interleave
// and what a dead run left is known as dead. Before a slice's commit renames
// anything it records there what it is about to change: whoever finds that
// record under no live run can put the earlier series back.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/files/FileServices.h"
#include "chunks/rules/ProgressSink.h"

namespace varnop {

// What a commit changes in the folder, by the names in it.
struct CommitRecord {
  struct Moved {
    std::string leaf;  // the same in the staging folder and outside
    ino_t inode = 0;   // of the new file, so that only it is ever taken back
  };
  std::vector<Moved> moved;         // new files moved from the staging folder under their names
  std::vector<std::string> asides;  // names whose older files only move aside (stale chunks, a checksum file)
};

// The name an older file takes in the staging folder when a commit moves it aside.
std::string AsideLeafOf(const std::string& leaf);

class SeriesStaging {
public:
  enum class Use {
    Slice,   // stages chunks; undoes a commit a dead run cut short
    Join,    // only keeps other runs out; refuses a series whose commit was cut short
    Repair,  // stages rebuilt files as a slice stages chunks, but may follow any run
  };
  // The staging folder of the series of baseName in the folder open as
  // folderFd (named folderPath), made when missing. While a live run of ours
  // holds it, waits, saying so on the sink, and ends as a cancel does when
  // the sink or a signal asks for a stop; a slice that waited is refused when
  // the series' first chunk (firstChunkLeaf) was written meanwhile (a repair
  // reads the series only once it holds it, so it goes on). A join in
  // a folder it cannot write in holds nothing. Errors name basePath.
  SeriesStaging(int folderFd, const std::string& folderPath, const std::string& basePath,
                const std::string& firstChunkLeaf, Use use, ProgressSink& sink);
  SeriesStaging(SeriesStaging&&) = delete;
  ~SeriesStaging();  // removes it with the regular files in it

  int Descriptor() const { return staging_.Descriptor(); }
  const std::string& Leaf() const { return leaf_; }
  // True when another run held the series when this one came.
  bool Waited() const { return waited_; }

  // Writes the record, flushed, before the commit's first rename.
  void Record(const CommitRecord& record);
  // Puts back every name the recorded commit has changed so far, and drops the record.
  void Undo(const CommitRecord& record) noexcept;
  // Drops the record once every rename of the commit is done.
  void Done();

private:
  void Take(const std::string& leaf, Use use, ProgressSink& sink);
  bool TryLock(ProgressSink& sink);
  void Recover(Use use, ProgressSink& sink);

  int folder_ = -1;
  std::string folderPath_;
  std::string basePath_;
  std::string leaf_;
  File staging_;
  bool waited_ = false;
};

// Removes from the folder the hidden files and staging folders of ours that
// no live run holds, each only while it is one of our kinds (a regular file,
// or a folder of regular files), and says so on the sink. A dead commit is
// undone first when undoCommits, else its folder stays for the slice of its
// series. `own`, the staging folder the run holds itself, stays even where
// the file system keeps no locks.
void RemoveLeftovers(int folderFd, const std::string& folderPath, bool undoCommits, const SeriesStaging* own,
                     ProgressSink& sink);

// Takes a lock on a hidden file of the run just made; false when the name no
// longer leads to it (another run took it for a dead run's leftover).
bool LockAsOwn(int folderFd, const std::string& leaf, int fd);

// Renames from in fromFolder to to in toFolder, never replacing: where the
// file system cannot promise that, the name is looked at first. 0, or the errno.
int MoveNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Marks the file hidden where the file system keeps such a mark (FAT).
void MarkHidden(int fd) noexcept;

// The name of a hidden file or staging folder of ours, from its number.
std::string HiddenNameOf(uint64_t number);
// True for the names HiddenNameOf gives.
bool IsHiddenNameOfOurs(const std::string& leaf);

}  // namespace varnop
