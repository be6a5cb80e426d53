// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/Unslice.h"

#include <cerrno>
#include <new>
#include <vector>

#include "chunks/ChunkRules.h"
#include "chunks/CopyBytes.h"
#include "chunks/Errors.h"
#include "chunks/FileServices.h"
#include "chunks/Format.h"

namespace varnop {
namespace {

// What the join knows of the chunks of its series. Their names follow from
// their numbers, so that the list grows by no more than an identity and a size
// per chunk, however long the names are.
struct Series {
  std::vector<FileId> ids;  // chunk k's file as found; once joined, the file read
  int64_t size = 0;         // the bytes of all chunks, as found
};

// The series' chunks from its first number on, up to the first one missing.
Series FindChunks(const SeriesNames& names) {
  Series series;
  try {
    for (int64_t index = 0;; ++index) {
      struct stat status {};
      if (!FilePresent(names.Chunk(index), &status)) return series;
      series.ids.push_back(IdOf(status));
      series.size += status.st_size;
    }
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

Series FindSeries(const SeriesNames& names) {
  Series series = FindChunks(names);
  // Nothing to join: leave any file of the joined name as it is.
  if (series.ids.empty()) RaiseCannotOpen(names.Chunk(0), ENOENT);
  return series;
}

// The file whose series a name belongs to when it is itself named like a chunk
// (movie.avi.000 belongs to movie.avi, x.1000 to x); empty when it is not.
std::string SeriesOwnerOf(const std::string& name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.size() - dot - 1 < 3) return {};
  if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos) return {};
  return name.substr(0, dot);
}

// A join into a chunk of another series would rewrite that chunk in place,
// where a run of ours on that series (a slice of its file, a join into it)
// counts on it. Such runs hold the series' file exclusively for as long as they
// work, so holding it shared keeps them apart.
File HoldOwnerOf(const std::string& basePath) {
  std::string owner = SeriesOwnerOf(basePath);
  return owner.empty() ? File() : HoldShared(owner, basePath);
}

// The permission bits of the series' first chunk, which the joined file gets.
mode_t FirstChunkMode(const SeriesNames& names) {
  struct stat status {};
  // Nothing to join: leave any file of the joined name as it is.
  if (!FilePresent(names.Chunk(0), &status)) RaiseCannotOpen(names.Chunk(0), ENOENT);
  return status.st_mode;
}

// Opens the joined file and only then finds the series: another run of ours
// may have joined and deleted it until the joined file is held. Before it,
// the file that the joined name itself is a chunk of, if any, is held in
// owner. Nothing in the joined file changes before it is known to be no chunk
// of the series, under any name: emptying it would destroy that chunk's bytes.
File CreateJoined(const SeriesNames& names, const std::string& joinedPath, Series& series, File& owner,
                  bool keepsTheOnlyCopy) {
  mode_t permissions = FirstChunkMode(names);
  owner = HoldOwnerOf(joinedPath);
  File joined = OpenToReplace(joinedPath, permissions);
  if (!StillNamed(joinedPath, joined)) RaiseCannotCreate(joinedPath);
  series = FindSeries(names);
  for (const FileId& chunk : series.ids)
    if (chunk == joined.Id()) RaiseCannotCreate(joinedPath);
  if (keepsTheOnlyCopy && !joined.IsRegular()) RaiseCannotCreate(joinedPath);
  EmptyForWriting(joined, permissions);
  return joined;
}

// Appends the chunk's bytes to the joined file and records which file was
// read; returns how many bytes.
int64_t AppendChunk(const std::string& name, FileId& read, File& joined, bool keepsTheOnlyCopy,
                    const CopyProgress& progress, CopyPace& pace) {
  File chunk = OpenForReading(name);
  if (chunk.Id() == joined.Id() || (keepsTheOnlyCopy && !chunk.IsRegular())) RaiseCannotOpen(name);
  int64_t size = chunk.KnownSize();
  CopyBytes(chunk, joined, size, progress, &pace);
  read = chunk.Id();
  return size;
}

// The chunks go only once the joined name leads to a regular file holding all
// their bytes, flushed; a chunk name that leads to another file than the one
// read now is not ours to delete.
void DeleteChunks(const SeriesNames& names, const std::string& joinedPath, File& joined, int64_t total,
                  const Series& series) {
  joined.Flush();
  if (joined.Size() != total || !StillNamed(joinedPath, joined)) RaiseWriteError(joinedPath);
  FlushDirectoryOf(joinedPath);
  for (size_t index = 0; index < series.ids.size(); ++index) {
    std::string name = names.Chunk(static_cast<int64_t>(index));
    struct stat status {};
    if (FilePresent(name, &status) && IdOf(status) == series.ids[index])
      DeleteFile(name);  // a refused deletion is no error
  }
}

// The joined file is named after the series and lies in the target folder
// when one is given.
std::string JoinedPathOf(const UnsliceRequest& request) {
  return InFolder(request.targetDirectory, BaseName(request.chunkPath));
}

}  // namespace

void RunUnslice(const UnsliceRequest& request, ProgressSink& sink) {
  const bool deleteChunks = request.deleteChunks;
  std::string basePath = BaseName(request.chunkPath);
  const SeriesNames names{basePath, request.firstNumber};
  const std::string joinedPath = JoinedPathOf(request);
  sink.StartProgress(FormatText("Unslicing file \"%s\"", basePath.c_str()));
  sink.SetProgress("Finding source files", 0);
  Series series;
  File owner;
  // Held until the last chunk is deleted, so that no other run of ours joins
  // into it, or empties it, meanwhile.
  File joined = CreateJoined(names, joinedPath, series, owner, deleteChunks);
  auto count = static_cast<int64_t>(series.ids.size());
  int64_t total = 0;
  CopyPace pace;
  sink.BytesCopied(total, series.size);
  for (int64_t number = 1; number <= count; ++number) {
    sink.SetProgress("Reading chunk " + std::to_string(number) + " of " + std::to_string(count),
                     ChunkPercent(number, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    total += AppendChunk(names.Chunk(number - 1), series.ids[static_cast<size_t>(number - 1)], joined,
                         deleteChunks, [&](int64_t copied) { sink.BytesCopied(total + copied, series.size); },
                         pace);
    sink.BytesCopied(total, series.size);
  }
  if (deleteChunks) DeleteChunks(names, joinedPath, joined, total, series);
  joined.CloseWritten();
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
