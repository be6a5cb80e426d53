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

// The chunks of a series, by number: the file each name led to when the series
// was found, and once joined, the file that was read. Their names are made
// again from the number when needed, so that a long series costs little memory.
using Series = std::vector<FileId>;

// Chunks 000, 001, … of the series, up to the first one missing.
Series FindChunks(const std::string& basePath) {
  Series chunks;
  try {
    for (int64_t index = 0;; ++index) {
      struct stat status {};
      if (!FilePresent(ChunkName(basePath, index), &status)) return chunks;
      chunks.push_back(IdOf(status));
    }
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

Series FindSeries(const std::string& basePath) {
  Series chunks = FindChunks(basePath);
  // Nothing to join: leave any file of the joined name as it is.
  if (chunks.empty()) RaiseCannotOpen(ChunkName(basePath, 0));
  return chunks;
}

// The permission bits of the series' first chunk, which the joined file gets.
mode_t FirstChunkMode(const std::string& basePath) {
  std::string name = ChunkName(basePath, 0);
  struct stat status {};
  // Nothing to join: leave any file of the joined name as it is.
  if (!FilePresent(name, &status)) RaiseCannotOpen(name);
  return status.st_mode;
}

// Opens the joined file and only then finds the series: another run of ours
// may have joined and deleted it until the joined file is held. Nothing in the
// joined file changes before it is known to be no chunk of the series, under
// any name: emptying it would destroy that chunk's bytes.
File CreateJoined(const std::string& basePath, Series& chunks, bool keepsTheOnlyCopy) {
  mode_t permissions = FirstChunkMode(basePath);
  File joined = OpenToReplace(basePath, permissions);
  if (!StillNamed(basePath, joined)) RaiseCannotCreate(basePath);
  chunks = FindSeries(basePath);
  for (const FileId& chunk : chunks)
    if (chunk == joined.Id()) RaiseCannotCreate(basePath);
  if (keepsTheOnlyCopy && !joined.IsRegular()) RaiseCannotCreate(basePath);
  EmptyForWriting(joined, permissions);
  return joined;
}

// Appends the bytes of the chunk under name to the joined file, and keeps in
// found which file that was; returns how many bytes.
int64_t AppendChunk(const std::string& name, FileId& found, File& joined, bool keepsTheOnlyCopy) {
  File chunk = OpenForReading(name);
  if (chunk.Id() == joined.Id() || (keepsTheOnlyCopy && !chunk.IsRegular())) RaiseCannotOpen(name);
  int64_t size = chunk.KnownSize();
  CopyBytes(chunk, joined, size);
  found = chunk.Id();
  return size;
}

// The chunks go only once the joined name leads to a regular file holding all
// their bytes, flushed; a chunk name that leads to another file than the one
// read now is not ours to delete.
void DeleteChunks(const std::string& basePath, File& joined, int64_t total, const Series& chunks) {
  joined.Flush();
  if (joined.Size() != total || !StillNamed(basePath, joined)) RaiseWriteError(basePath);
  FlushDirectoryOf(basePath);
  for (size_t index = 0; index < chunks.size(); ++index) {
    std::string name = ChunkName(basePath, static_cast<int64_t>(index));
    struct stat status {};
    if (FilePresent(name, &status) && IdOf(status) == chunks[index])
      DeleteFile(name);  // a refused deletion is no error
  }
}

}  // namespace

void RunUnslice(const std::string& chunkPath, bool deleteChunks, ProgressSink& sink) {
  std::string basePath = BaseName(chunkPath);
  sink.StartProgress(FormatText("Unslicing file \"%s\"", basePath.c_str()));
  sink.SetProgress("Finding source files", 0);
  Series chunks;
  // Held until the last chunk is deleted, so that no other run of ours joins
  // into it, or empties it, meanwhile.
  File joined = CreateJoined(basePath, chunks, deleteChunks);
  auto count = static_cast<int64_t>(chunks.size());
  int64_t total = 0;
  for (int64_t number = 1; number <= count; ++number) {
    sink.SetProgress(FormatText("Reading chunk %lld of %lld", static_cast<long long>(number),
                                static_cast<long long>(count)),
                     ChunkPercent(number, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    total += AppendChunk(ChunkName(basePath, number - 1), chunks[static_cast<size_t>(number - 1)], joined,
                         deleteChunks);
  }
  if (deleteChunks) DeleteChunks(basePath, joined, total, chunks);
  joined.CloseWritten();
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
