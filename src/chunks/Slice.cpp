// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/Slice.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "chunks/ChunkRules.h"
#include "chunks/CopyBytes.h"
#include "chunks/Errors.h"
#include "chunks/FileServices.h"
#include "chunks/Format.h"
#include "chunks/ReadAhead.h"

namespace varnop {
namespace {

struct FileIdHash {
  size_t operator()(const FileId& id) const { return std::hash<ino_t>()(id.inode) ^ std::hash<dev_t>()(id.device); }
};

// The chunks this run has written, in order: which files they are and how many
// bytes each holds.
struct WrittenSeries {
  std::unordered_set<FileId, FileIdHash> ids;
  std::vector<FileId> order;
  std::vector<int64_t> sizes;
};

// Opens the chunk to be written under name. A name that leads to the source or
// to a chunk written before is refused before anything in it changes: emptying
// it would destroy the bytes it holds. When the source is to go, only a regular
// file can keep its bytes.
File CreateChunk(const std::string& name, const File& source, const WrittenSeries& written, bool keepsTheOnlyCopy) {
  File chunk = OpenToReplace(name, source.Mode());
  if (chunk.Id() == source.Id() || written.ids.count(chunk.Id()) != 0) RaiseCannotCreate(name);
  if (keepsTheOnlyCopy && !chunk.IsRegular()) RaiseCannotCreate(name);
  EmptyForWriting(chunk, source.Mode());
  return chunk;
}

// Opens the source and makes sure the name still leads to it once it is held:
// a run that held it before may have deleted or replaced it in between.
File OpenSource(const std::string& path) {
  File source = OpenForReading(path);
  if (!StillNamed(path, source)) RaiseCannotOpen(path);
  return source;
}

// True when every chunk name still leads to the file written under it, a
// regular file holding exactly its bytes: only then is the source not the
// only copy any more. A chunk that fails this is named in an EWriteError.
void CheckSeries(const SeriesNames& names, const WrittenSeries& written) {
  for (size_t index = 0; index < written.order.size(); ++index) {
    std::string name = names.Chunk(static_cast<int64_t>(index));
    struct stat status {};
    if (!FilePresent(name, &status) || IdOf(status) != written.order[index] || !S_ISREG(status.st_mode) ||
        status.st_size != written.sizes[index])
      RaiseWriteError(name);
  }
}

void DeleteSource(const std::string& sourcePath, const SeriesNames& names, const File& source,
                  const WrittenSeries& written) {
  CheckSeries(names, written);
  FlushDirectoryOf(names.base);
  // A device node is never removed, nor a file that has taken the source's name since.
  if (!source.IsRegular() || !StillNamed(sourcePath, source)) return;
  DeleteFile(sourcePath);  // a refused deletion leaves the source, and is no error
}

// Copies the next length bytes of the source, from position, into the chunk,
// length being what the size last asked allows; returns how many the chunk
// holds. A source cut since then ends the copy early, and is then taken as it
// is now, as if its size had been asked right before the copy: the chunk gets
// what is left of it. A source cut below what was already read, or below what
// this copy had already written, stays a read error.
int64_t CopyChunk(File& source, File& chunk, int64_t position, int64_t length, const CopyProgress& progress,
                  CopyPace& pace) {
  if (length == 0) return 0;
  try {
    CopyBytes(source, chunk, length, progress, &pace);
    return length;
  } catch (const EReadError&) {
    int64_t left = source.Size() - position;
    if (left < 0 || left >= length || !chunk.IsRegular()) throw;
    int64_t held = chunk.Size();
    if (held > left) throw;
    // A read that stopped short may have taken bytes it never wrote: go on from what the chunk holds.
    source.Seek(position + held);
    if (held < left) CopyBytes(source, chunk, left - held, progress, &pace);
    return left;
  }
}

// The chunks are named after the source, numbered from the first number
// asked for, and lie in the target folder when one is given.
SeriesNames ChunkNamesOf(const SliceRequest& request) {
  return {InFolder(request.targetDirectory, request.sourcePath), request.firstNumber};
}

}  // namespace

void RunSlice(const SliceRequest& request, ProgressSink& sink) {
  const std::string& sourcePath = request.sourcePath;
  const int64_t chunkSize = request.chunkSize;
  const bool deleteSource = request.deleteSource;
  const SeriesNames names = ChunkNamesOf(request);
  if (chunkSize < 0) throw EConvertError("Chunk size must not be negative");
  sink.StartProgress(FormatText("Slicing file \"%s\"", DisplayName(sourcePath).c_str()));
  sink.SetProgress("Reading source file", 0);
  // Held until the source is deleted, so that no other run of ours rewrites the
  // series or the source meanwhile.
  File source = OpenSource(sourcePath);
  // The size as last asked. Only another program changes it, so it is asked
  // again only where it says that the source ends within the next chunk or at
  // this position: a source that has grown since goes on in whole chunks. A
  // source cut since is found by the copy itself.
  int64_t size = source.Size();
  // An empty source still gets one empty chunk, so that its series joins back.
  int64_t count = std::max<int64_t>(ChunkCount(size, chunkSize), 1);
  WrittenSeries written;
  int64_t position = 0;  // where the next chunk starts in the source
  std::optional<ReadAhead> ahead;
  if (chunkSize <= kReadAheadChunkLimit) ahead.emplace();
  CopyPace pace;
  sink.BytesCopied(position, size);
  for (int64_t index = 0;; ++index) {
    sink.SetProgress("Writing chunk " + std::to_string(index) + " of " + std::to_string(count),
                     ChunkPercent(index, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    File chunk = CreateChunk(names.Chunk(index), source, written, deleteSource);
    if (size - position < chunkSize) size = source.Size();
    // A source cut below what was already read cannot give its bytes any more.
    if (size < position) RaiseReadError(sourcePath);
    int64_t wanted = std::min<int64_t>(chunkSize, size - position);
    int64_t length = ahead ? ahead->CopyTo(source, chunk, position, wanted)
                           : CopyChunk(source, chunk, position, wanted,
                                       [&](int64_t copied) { sink.BytesCopied(position + copied, size); }, pace);
    // Flushed when the source is to go, so that a crash cannot lose both.
    if (deleteSource) chunk.Flush();
    chunk.CloseWritten();
    written.ids.insert(chunk.Id());
    written.order.push_back(chunk.Id());
    written.sizes.push_back(length);
    position += length;
    if (length < wanted) size = position;  // the copy found the source's end
    sink.BytesCopied(position, size);
    if (position == size && position == (size = source.Size())) break;
  }
  if (deleteSource) DeleteSource(sourcePath, names, source, written);
  source.Close();
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
