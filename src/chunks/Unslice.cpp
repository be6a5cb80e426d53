// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "Unslice.h"

#include <new>
#include <vector>

#include "ChunkRules.h"
#include "CopyBytes.h"
#include "Errors.h"
#include "FileServices.h"
#include "Format.h"

namespace varnop {
namespace {

struct FoundChunk {
  std::string name;
  struct stat status;  // as found; once joined, which file was read
};

// Chunks 000, 001, … of the series, up to the first one missing.
std::vector<FoundChunk> FindChunks(const std::string& basePath) {
  std::vector<FoundChunk> chunks;
  try {
    for (int64_t index = 0;; ++index) {
      FoundChunk chunk{ChunkName(basePath, index), {}};
      if (!FilePresent(chunk.name, &chunk.status)) return chunks;
      chunks.push_back(std::move(chunk));
    }
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

std::vector<FoundChunk> FindSeries(const std::string& basePath) {
  std::vector<FoundChunk> chunks = FindChunks(basePath);
  // Nothing to join: leave any file of the joined name as it is.
  if (chunks.empty()) RaiseCannotOpen(ChunkName(basePath, 0));
  return chunks;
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

// The series' first chunk, which gives the joined file its permission bits.
FoundChunk FindFirstChunk(const std::string& basePath) {
  FoundChunk first{ChunkName(basePath, 0), {}};
  // Nothing to join: leave any file of the joined name as it is.
  if (!FilePresent(first.name, &first.status)) RaiseCannotOpen(first.name);
  return first;
}

// Opens the joined file and only then finds the series: another run of ours
// may have joined and deleted it until the joined file is held. Before it,
// the file that the joined name itself is a chunk of, if any, is held in owner. Nothing in the
// joined file changes before it is known to be no chunk of the series, under
// any name: emptying it would destroy that chunk's bytes.
File CreateJoined(const std::string& basePath, std::vector<FoundChunk>& chunks, File& owner, bool keepsTheOnlyCopy) {
  mode_t permissions = FindFirstChunk(basePath).status.st_mode;
  owner = HoldOwnerOf(basePath);
  File joined = OpenToReplace(basePath, permissions);
  if (!StillNamed(basePath, joined)) RaiseCannotCreate(basePath);
  chunks = FindSeries(basePath);
  for (const FoundChunk& chunk : chunks)
    if (IdOf(chunk.status) == joined.Id()) RaiseCannotCreate(basePath);
  if (keepsTheOnlyCopy && !joined.IsRegular()) RaiseCannotCreate(basePath);
  EmptyForWriting(joined, permissions);
  return joined;
}

// The bytes of the series, as its chunks were found.
int64_t SeriesSize(const std::vector<FoundChunk>& chunks) {
  int64_t size = 0;
  for (const FoundChunk& chunk : chunks) size += chunk.status.st_size;
  return size;
}

// Appends the chunk's bytes to the joined file; returns how many.
int64_t AppendChunk(FoundChunk& found, File& joined, bool keepsTheOnlyCopy, const CopyProgress& progress) {
  File chunk = OpenForReading(found.name);
  if (chunk.Id() == joined.Id() || (keepsTheOnlyCopy && !chunk.IsRegular())) RaiseCannotOpen(found.name);
  int64_t size = chunk.KnownSize();
  CopyBytes(chunk, joined, size, progress);
  found.status.st_dev = chunk.Id().device;
  found.status.st_ino = chunk.Id().inode;
  return size;
}

// The chunks go only once the joined name leads to a regular file holding all
// their bytes, flushed; a chunk name that leads to another file than the one
// read now is not ours to delete.
void DeleteChunks(const std::string& basePath, File& joined, int64_t total, const std::vector<FoundChunk>& chunks) {
  joined.Flush();
  if (joined.Size() != total || !StillNamed(basePath, joined)) RaiseWriteError(basePath);
  FlushDirectoryOf(basePath);
  for (const FoundChunk& chunk : chunks) {
    struct stat status {};
    if (FilePresent(chunk.name, &status) && IdOf(status) == IdOf(chunk.status))
      DeleteFile(chunk.name);  // a refused deletion is no error
  }
}

}  // namespace

void RunUnslice(const std::string& chunkPath, bool deleteChunks, ProgressSink& sink) {
  std::string basePath = BaseName(chunkPath);
  sink.StartProgress(FormatText("Unslicing file \"%s\"", basePath.c_str()));
  sink.SetProgress("Finding source files", 0);
  std::vector<FoundChunk> chunks;
  File owner;
  // Held until the last chunk is deleted, so that no other run of ours joins
  // into it, or empties it, meanwhile.
  File joined = CreateJoined(basePath, chunks, owner, deleteChunks);
  auto count = static_cast<int64_t>(chunks.size());
  int64_t total = 0;
  int64_t seriesSize = SeriesSize(chunks);
  sink.BytesCopied(total, seriesSize);
  for (int64_t number = 1; number <= count; ++number) {
    sink.SetProgress(FormatText("Reading chunk %lld of %lld", static_cast<long long>(number),
                                static_cast<long long>(count)),
                     ChunkPercent(number, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    total += AppendChunk(chunks[static_cast<size_t>(number - 1)], joined, deleteChunks,
                         [&](int64_t copied) { sink.BytesCopied(total + copied, seriesSize); });
    sink.BytesCopied(total, seriesSize);
  }
  if (deleteChunks) DeleteChunks(basePath, joined, total, chunks);
  joined.CloseWritten();
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
