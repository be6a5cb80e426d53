// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Recovery files where they meet a run: a slice writes them beside its
// chunks; a join and a repair find what of a series is lost and rebuild it
// from them, checked against the digests of the checksum file.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/ChecksumRun.h"
#include "chunks/checksums/RecoveryFormat.h"
#include "chunks/files/NewFiles.h"
#include "chunks/rules/ProgressSink.h"

namespace varnop {

// Writes recoveryCount recovery files for each group of the count chunks
// staged under nameOf(0) … nameOf(count - 1), into the staging folder too,
// and lists each in checksums. Returns their final names, in the order of
// the groups, to be committed with the chunks. Stops (Stopped) when the sink
// is cancelled.
std::vector<std::string> WriteRecoveryFiles(StagedSeries& staged, const std::string& basePath, int64_t count,
                                            const std::function<std::string(int64_t)>& nameOf, int64_t recoveryCount,
                                            mode_t permissions, SliceChecksums& checksums, ProgressSink& sink);

// What the checksum file of a series and its recovery files say of it, and
// which of its chunks and recovery files are lost: missing, unreadable, or
// not matching their digests.
class SeriesRecovery {
public:
  // Reads the checksum file beside basePath's series and checks every chunk and
  // recovery file it lists, several at a time; nothing when it lists no
  // recovery file of the series.
  static std::unique_ptr<SeriesRecovery> For(const std::string& basePath, int64_t firstNumber);

  const std::string& ChecksumPath() const { return checksumPath_; }
  int64_t ChunkCount() const { return static_cast<int64_t>(chunks_.size()); }
  // The lost chunks, by position from the series' first, and the lost recovery files.
  std::vector<int64_t> LostChunks() const;
  std::vector<std::string> LostRecoveryFiles() const;
  // True when each group has as many whole recovery files as lost chunks.
  bool Repairable() const;
  // ESeriesError naming what is lost of the first group that cannot be
  // rebuilt and how many recovery files it would take.
  void RefuseUnrepairable() const;

  // Where a rebuilt file is written: a new, empty file, made by the caller
  // (who keeps it) for the piece that is to be named path, with the mode bits
  // the group's whole pieces have.
  using MakeFile = std::function<File&(const std::string& path, mode_t mode)>;
  // Rebuilds every lost chunk, and every lost recovery file when asked, into
  // a file that make gives, and checks it against its digest (ESeriesError
  // when it does not match). Where it goes then is the caller's.
  void Rebuild(bool recoveryFilesToo, const MakeFile& make, ProgressSink& sink);
  // The rebuilt chunk at position, opened for reading from its start; an
  // empty File when it was not rebuilt.
  File OpenRebuilt(int64_t position) const;
  bool IsRebuilt(int64_t position) const { return rebuiltChunks_.count(position) != 0; }
  // The paths of what Rebuild rebuilt, chunks first.
  std::vector<std::string> RebuiltNames() const;

private:
  struct Piece {
    std::string path;
    Sha256Digest digest{};
    bool whole = false;
    mode_t mode = 0;
    int64_t size = 0;
  };
  struct Listed {
    int64_t group;
    int64_t index;
    Piece piece;
  };
  SeriesRecovery(std::string basePath, std::string checksumPath)
      : basePath_(std::move(basePath)), checksumPath_(std::move(checksumPath)) {}
  void Check(std::vector<Listed> recovery);
  // The shape of the series' first group, as its whole chunks and the headers of its recovery files tell it.
  std::optional<RecoveryHeader> SeriesShape(const std::map<std::pair<int64_t, int64_t>, RecoveryHeader>& headers) const;
  std::optional<RecoveryHeader> ShapeOf(int64_t group) const;
  int64_t LostChunksOf(int64_t group) const;
  int64_t WholeRecoveryOf(int64_t group) const;
  std::vector<std::string> LostNamesOf(int64_t group) const;
  void RebuildGroup(int64_t group, bool recoveryFilesToo, const MakeFile& make, ProgressSink& sink);
  Piece* RecoveryPiece(int64_t group, int64_t index);

  std::string basePath_;
  std::string checksumPath_;
  std::vector<Piece> chunks_;
  std::map<std::pair<int64_t, int64_t>, Piece> recovery_;  // by group and index
  std::optional<RecoveryHeader> header_;                   // the first group's shape, index aside
  int64_t recoveryCount_ = 0;
  int64_t groups_ = 0;
  std::vector<std::string> rebuiltOrder_;   // the paths of the files rebuilt
  std::map<int64_t, File*> rebuiltChunks_;  // by position, as the caller keeps them
};

// What the recovery files of basePath's series can do for it, for a check:
// "repairable (2 chunks lost)", "not repairable (3 chunks and 1 recovery file
// lost)"; nothing when its checksum file lists no recovery files.
std::optional<std::string> RepairabilityOf(const std::string& basePath, int64_t firstNumber);

// The paths of the recovery files of basePath's series that the checksum
// file at checksumPath lists, in its order; none when it cannot be read.
std::vector<std::string> ListedRecoveryFiles(const std::string& checksumPath, const std::string& basePath);

// What a slice tells of the recovery files of an earlier series it removed:
// "d/F.rec1 and d/F.rec2 of an earlier series were removed".
NoticeText StaleRecoveryText(const std::vector<std::string>& paths);

// What a run tells of the files it rebuilt: "Rebuilt d/F.001, d/F.rec2 from the recovery files".
NoticeText RebuiltText(const std::vector<std::string>& paths);

}  // namespace varnop
