// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Outputs that appear only whole. Each is written where no one looks for it
// (an unnamed file, or a hidden staging folder) and put under its final name
// by a rename once complete, so that a name holds either what it held before
// or the whole new file, and a run that stops leaves nothing of its own under
// a final name. An existing name is replaced, never written through: a
// symlink, pipe or device there is not followed or opened.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chunks/files/FileServices.h"
#include "chunks/files/SeriesStaging.h"
#include "chunks/rules/ProgressSink.h"

namespace varnop {

// Runs create(name) with fresh hidden names of the run's own until one is
// free; returns the name taken, or raises EFCreateError naming forName.
std::string TakeHiddenName(const std::string& forName, const std::function<bool(const std::string&)>& create);

// The name of path, in folder; path itself when folder is empty.
std::string InFolder(const std::string& folder, const std::string& path);

// The folder part of a path ("." when it has none) and the name in it.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

// The folder a path's name lies in, held open so that everything the run does
// there stays in that one folder.
class Folder {
public:
  Folder() = default;
  // EFCreateError naming forName when the folder cannot be opened.
  Folder(const std::string& pathInside, const std::string& forName);
  int Descriptor() const { return file_.Descriptor(); }
  // Makes the names made in it survive a crash; EWriteError when that fails.
  void Flush();
  // Flushes every file written to the folder's file system, and the folder,
  // with one wait where the file system is known to write back and report on
  // all its files at once; otherwise flushes each of nameOf(0) …
  // nameOf(count - 1). EWriteError on failure.
  void FlushFileSystem(int64_t count, const std::function<std::string(int64_t)>& nameOf);
  // The same for the files of those names (their leaves) in the folder open
  // as folderFd, without the folder itself; true when it took one wait for
  // the whole file system.
  bool FlushFiles(int folderFd, int64_t count, const std::function<std::string(int64_t)>& nameOf);
  // Refuses (EFCreateError naming finalPath) to replace an entry that belongs
  // to another user when the folder is sticky: the folder's owner gave that
  // name to that user.
  void CheckReplaceable(const std::string& leaf, const std::string& finalPath) const;

private:
  File file_;
  bool sticky_ = false;
};

// One output file under no final name yet. Destroyed without Commit, it
// leaves nothing behind.
class NewFile {
public:
  // In the folder of finalPath, with the permission bits given (less the
  // umask). EFCreateError naming finalPath when it cannot be made.
  NewFile(const std::string& finalPath, mode_t permissions);
  NewFile(NewFile&&) = delete;
  ~NewFile();

  File& Contents() { return contents_; }
  // Flushes the contents first when asked, then puts them under the final name,
  // replacing what was there. EFCreateError naming the final path when the
  // name cannot be had, EWriteError when the flush or the close fails.
  void Commit(bool flush);
  Folder& Place() { return folder_; }

private:
  void LinkInPlace();
  void RenameInPlace(const std::string& from);

  std::string finalPath_;
  Folder folder_;
  File contents_;
  std::string tempLeaf_;  // the hidden name while it has one; empty for an unnamed file
  bool committed_ = false;
};

// The chunks of one slice, written into the series' hidden staging folder
// beside their final names and moved there all together once the last is
// whole. Only one run of ours works on a series in a folder at a time; a
// commit that fails part of the way, or that a kill cut short, is put back.
class StagedSeries {
public:
  // In the folder of firstChunkPath, for the series of basePath; waits for a
  // live run on the series there (SeriesStaging), and removes what dead runs
  // left in the folder. EFCreateError naming it on failure. A repair stages
  // the files it rebuilds the same way (use).
  StagedSeries(const std::string& basePath, const std::string& firstChunkPath, ProgressSink& sink,
               SeriesStaging::Use use = SeriesStaging::Use::Slice);
  StagedSeries(StagedSeries&&) = delete;

  // A new, empty chunk to be written, to be named chunkPath on Commit.
  // EFCreateError naming chunkPath.
  File Create(const std::string& chunkPath, mode_t permissions);
  // The staged file that is to be named chunkPath, opened again for reading.
  // EReadError naming chunkPath.
  File OpenStaged(const std::string& chunkPath) const;
  // Refuses (EFCreateError naming it) a chunk name among nameOf(0) …
  // nameOf(count - 1) that no file can take, before anything is written.
  void CheckNames(int64_t count, const std::function<std::string(int64_t)>& nameOf) const;
  // Moves chunks nameOf(0) … nameOf(count - 1) into place, the older file of
  // each name aside, and the older files of `asides` (paths in the same
  // folder) aside too; on a failure, puts back every name it had changed and
  // raises EFCreateError naming the chunk. What was moved aside goes with the
  // staging folder.
  void Commit(int64_t count, const std::function<std::string(int64_t)>& nameOf, const std::vector<std::string>& asides);
  Folder& Place() { return folder_; }
  const Folder& Place() const { return folder_; }

private:
  CommitRecord RecordOf(int64_t count, const std::function<std::string(int64_t)>& nameOf,
                        const std::vector<std::string>& asides) const;
  void FlushReplacing(int64_t count, const std::function<std::string(int64_t)>& nameOf);
  void MoveInPlace(const std::string& chunkPath);
  void MoveAside(const std::string& leaf, const std::string& forName);

  Folder folder_;
  SeriesStaging staging_;
};

}  // namespace varnop
