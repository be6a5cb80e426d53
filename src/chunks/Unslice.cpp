// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/Unslice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "chunks/ChecksumRun.h"
#include "chunks/ChunkRules.h"
#include "chunks/CopyBytes.h"
#include "chunks/ErrorText.h"
#include "chunks/Errors.h"
#include "chunks/FileServices.h"
#include "chunks/Format.h"
#include "chunks/NewFiles.h"
#include "chunks/RecoveryRun.h"
#include "chunks/SeriesCheck.h"
#include "chunks/SeriesFolder.h"
#include "chunks/SeriesStaging.h"
#include "chunks/Stop.h"

namespace varnop {
namespace {

// How much of a file under the joined name is compared with the first chunk
// to tell whether it is the file the series was cut from.
constexpr int64_t kComparedPrefix = int64_t{1} << 20;

// What the join keeps of each chunk it read, to delete it only while it is
// still that file, unchanged: 32 bytes. The device is the first chunk's.
struct ReadChunk {
  ino_t inode;
  int64_t size;
  int64_t modified;
  int64_t changed;
};

// One join at work.
struct UnsliceRun {
  const UnsliceRequest& request;
  ProgressSink& sink;
  std::string basePath;                      // of the chunk names
  std::string joinedPath;                    // where the joined file goes
  int64_t count = 0;                         // chunks found
  int64_t size = 0;                          // their bytes, as found
  dev_t device = 0;                          // the first chunk's
  std::vector<ReadChunk> read;               // kept only when the chunks are to go
  std::unique_ptr<JoinChecksums> checksums;  // what a checksum file beside the series says of it
  std::unique_ptr<SeriesRecovery> recovery;  // when it lists recovery files too

  std::string NameOf(int64_t number) const { return ChunkName(basePath, request.firstNumber + number); }
};

// The chunk at position (from the series' first) as the join rebuilt it; an
// empty File when it did not.
File RebuiltChunk(const UnsliceRun& run, int64_t position) {
  return run.recovery ? run.recovery->OpenRebuilt(position) : File();
}

File OpenChunk(const UnsliceRun& run, int64_t position) {
  File rebuilt = RebuiltChunk(run, position);
  return rebuilt.IsOpen() ? std::move(rebuilt) : OpenForReading(run.NameOf(position));
}

// Chunks from the first number up, to the first one missing or as a checksum
// file lists them, checked before anything is written. A file under the
// joined name that is a chunk too is let go: the join holds each chunk while
// it reads it.
void FindChunks(UnsliceRun& run, File& previous) {
  const JoinChecksums* listed = run.checksums.get();
  SeriesRules rules{.firstNumber = run.request.firstNumber,
                    .listedCount = listed ? listed->ListedCount() : std::nullopt,
                    .checksumPath = listed ? listed->Path() : "",
                    .allowUnequalSizes = run.request.allowUnequalSizes,
                    .rebuilt = [&](int64_t number, struct stat& status) {
                      File chunk = RebuiltChunk(run, number - run.request.firstNumber);
                      return chunk.IsOpen() && fstat(chunk.Descriptor(), &status) == 0;
                    }};
  std::string notice = FindCheckedSeries(run.basePath, rules, [&](const struct stat& status) {
    ++run.count;
    run.size += status.st_size;
    if (previous.IsOpen() && IdOf(status) == previous.Id()) previous.Close();
  });
  if (!notice.empty()) run.sink.Notice(notice);
  // Nothing to join: leave any file of the joined name as it is.
  if (run.count == 0) RaiseCannotOpen(run.NameOf(0));
}

// A join that replaces a chunk of another series would change it under a run
// of ours on that series (a slice of its file, a join into it). Such runs hold
// the series' file exclusively for as long as they work, so holding it shared
// keeps them apart.
File HoldOwnerOf(const std::string& joinedPath) {
  // A joined file named like a chunk (movie.avi.000) is one of movie.avi's series.
  std::optional<ChunkPathParts> chunk = SplitChunkPath(joinedPath);
  return chunk ? HoldShared(chunk->basePath, joinedPath) : File();
}

// The permission bits of the series' first chunk, which the joined file gets.
mode_t FirstChunkMode(const UnsliceRun& run) {
  struct stat status {};
  if (File rebuilt = RebuiltChunk(run, 0); rebuilt.IsOpen()) return rebuilt.Mode();
  // Nothing to join: leave any file of the joined name as it is.
  if (!FilePresent(run.NameOf(0), &status)) RaiseCannotOpen(run.NameOf(0));
  return status.st_mode;
}

// The regular file now under the joined name, held so that no slice of it
// runs while the join replaces it; an empty File when there is none to hold.
File HoldPrevious(const std::string& joinedPath) {
  File file(open(joinedPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY), joinedPath);
  if (!file.IsOpen()) return File();
  if (file.Refresh() != 0 || !file.IsRegular()) return File();
  if (flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK) RaiseCannotCreate(joinedPath, errno);
  return file;
}

// True when both files begin with the same count bytes.
bool SameStart(const File& one, const File& other, int64_t count) {
  std::unique_ptr<char[]> left(new (std::nothrow) char[static_cast<size_t>(count)]);
  std::unique_ptr<char[]> right(new (std::nothrow) char[static_cast<size_t>(count)]);
  if (!left || !right) RaiseOutOfMemory();
  return pread(one.Descriptor(), left.get(), static_cast<size_t>(count), 0) == count &&
         pread(other.Descriptor(), right.get(), static_cast<size_t>(count), 0) == count &&
         std::memcmp(left.get(), right.get(), static_cast<size_t>(count)) == 0;
}

// A file under the joined name that is longer than the series and begins with
// its first chunk is most likely the file the series was cut from, and the
// series lacks chunks: joining would cut it short.
void RefuseCuttingShort(const UnsliceRun& run, const File& previous) {
  if (!previous.IsOpen() || previous.KnownSize() <= run.size) return;
  File first = OpenChunk(run, 0);
  int64_t compared = std::min({kComparedPrefix, first.KnownSize(), previous.KnownSize()});
  if (compared > 0 && SameStart(first, previous, compared)) RaiseSeriesIncomplete(run.joinedPath);
}

void Remember(UnsliceRun& run, const File& chunk) {
  FileId id;
  Stamp stamp;
  if (int error = chunk.StampNow(&stamp, &id)) RaiseCannotOpen(chunk.Path(), error);
  if (run.read.empty()) run.device = id.device;
  run.read.push_back(ReadChunk{id.device == run.device ? id.inode : 0, stamp.size, stamp.modified, stamp.changed});
}

// Appends the chunk's bytes to the joined file; returns how many.
int64_t AppendChunk(UnsliceRun& run, int64_t position, File& joined, const CopyProgress& progress, CopyPace& pace) {
  File chunk = OpenChunk(run, position);
  bool deleting = run.request.deleteChunks;
  if (deleting && !chunk.IsRegular()) RaiseCannotOpen(chunk.Path());
  if (deleting) Remember(run, chunk);
  int64_t size = deleting ? run.read.back().size : chunk.KnownSize();
  CopyBytes(chunk, joined, size, progress, &pace);
  return size;
}

// Writes every chunk into the new file; false when the run was cancelled.
bool JoinChunks(UnsliceRun& run, File& joined) {
  int64_t total = 0;
  CopyPace pace;
  CopyProgress progress = [&](int64_t copied) {
    run.sink.BytesCopied(total + copied, run.size);
    if (run.sink.Cancelled()) throw Stopped();
  };
  if (run.checksums) run.checksums->Start(joined, run.count);
  run.sink.BytesCopied(total, run.size);
  for (int64_t number = 1; number <= run.count; ++number) {
    run.sink.Step({ProgressStep::kReadingChunk, number - 1, run.count, ChunkPercent(number, run.count)});
    run.sink.PumpEvents();
    if (run.sink.Cancelled()) return false;
    int64_t offset = total;
    total += AppendChunk(run, number - 1, joined, progress, pace);
    run.sink.BytesCopied(total, run.size);
    if (run.checksums) {
      run.checksums->Appended(number - 1, offset, total - offset);
      run.checksums->CheckSoFar();
    }
  }
  // The joined file holds every byte read, or it is no join of them.
  if (run.request.deleteChunks && joined.Size() != total) RaiseWriteError(run.joinedPath);
  return true;
}

// Whether the chunk name still leads to the file read, unchanged; false when
// its status cannot be read (the sink hears why). A chunk name that leads to
// another file now, or to the file changed, is an error.
bool StillAsRead(const UnsliceRun& run, int64_t number) {
  std::string name = run.NameOf(number);
  const ReadChunk& chunk = run.read[static_cast<size_t>(number)];
  Stamp stamp;
  FileId id;
  if (int error = StampOf(name, &stamp, &id)) {
    run.sink.Notice(CannotDeleteText(name, error));
    return false;
  }
  if (id != FileId{run.device, chunk.inode} || chunk.inode == 0 ||
      stamp != Stamp{chunk.size, chunk.modified, chunk.changed})
    RaiseChangedSinceRead(name);
  return true;
}

// Deletes the chunks once the joined file is whole and in place, each only
// while it is the file read, unchanged. A chunk that cannot be checked or
// deleted stays, and the sink hears why.
void DeleteChunks(const UnsliceRun& run) {
  std::vector<bool> deletable;
  // A chunk rebuilt from the recovery files was not read from its name.
  for (int64_t number = 0; number < run.count; ++number)
    deletable.push_back(!(run.recovery && run.recovery->IsRebuilt(number)) && StillAsRead(run, number));
  if (StopRequested()) throw Stopped();
  for (int64_t number = 0; number < run.count; ++number) {
    std::string name = run.NameOf(number);
    if (deletable[static_cast<size_t>(number)] && !DeleteFile(name)) run.sink.Notice(CannotDeleteText(name, errno));
  }
}

// Keeps every other run of ours off the series while the join works on it,
// and refuses a series whose slice was cut short in its commit. A folder
// that cannot be opened holds nothing: its missing chunk is named later.
std::unique_ptr<SeriesStaging> HoldSeries(UnsliceRun& run, File& folder) {
  std::string path = FolderOf(run.basePath);
  folder = File(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
  if (!folder.IsOpen()) return nullptr;
  return std::make_unique<SeriesStaging>(folder.Descriptor(), path, run.basePath, LeafOf(run.NameOf(0)),
                                         SeriesStaging::Use::Join, run.sink);
}

// Where the checksum file lists recovery files, the chunks that are missing or
// damaged are rebuilt before anything is written, as unnamed files beside
// the joined file, each checked against its digest; the join reads them in
// their place. More lost than the recovery files make up for is refused.
void RebuildLostChunks(UnsliceRun& run) {
  if (!run.checksums) return;
  run.recovery = SeriesRecovery::For(run.basePath, run.request.firstNumber);
  if (!run.recovery || run.recovery->LostChunks().empty()) return;
  std::string folder = FolderOf(run.joinedPath);
  run.recovery->Rebuild(
      false, [&](const std::string& path) { return InFolder(folder, path); }, run.sink);
  run.sink.Notice(RebuiltText(run.recovery->RebuiltNames()));
}

// Before the join makes a hidden file of its own there.
void RemoveLeftoversBeside(const std::string& joinedPath, const SeriesStaging* series, ProgressSink& sink) {
  Folder folder(joinedPath, joinedPath);
  RemoveLeftovers(folder.Descriptor(), FolderOf(joinedPath), false, series, sink);
}

void Join(UnsliceRun& run) {
  File folder;
  std::unique_ptr<SeriesStaging> series = HoldSeries(run, folder);
  run.checksums = JoinChecksums::For(run.basePath, run.request.firstNumber);
  RebuildLostChunks(run);
  mode_t permissions = FirstChunkMode(run);
  // Both held until the joined file is in place.
  File owner = HoldOwnerOf(run.joinedPath);
  File previous = HoldPrevious(run.joinedPath);
  FindChunks(run, previous);
  RefuseCuttingShort(run, previous);
  if (run.request.deleteChunks) run.read.reserve(static_cast<size_t>(run.count));
  RemoveLeftoversBeside(run.joinedPath, series.get(), run.sink);
  NewFile joined(run.joinedPath, permissions);
  if (!JoinChunks(run, joined.Contents())) return;
  // Before the joined file is in place: one that does not match never replaces anything.
  if (run.checksums) run.checksums->Finish(run.joinedPath);
  // A stop that came with the last chunk still leaves the joined name as it was.
  if (StopRequested()) return;
  bool deleting = run.request.deleteChunks;
  joined.Commit(deleting);
  previous.Close();
  if (deleting) {
    joined.Place().Flush();
    DeleteChunks(run);
  }
  run.sink.Step({ProgressStep::kFinished, 0, 0, 100});
}

// A join refused for a series its checksum file lists names every chunk to
// fetch again beside its error, not only the first one it met.
void JoinNamingDamage(UnsliceRun& run) {
  try {
    Join(run);
  } catch (Error& error) {
    bool series = dynamic_cast<ESeriesError*>(&error) || dynamic_cast<EFOpenError*>(&error);
    if (series && run.checksums && run.checksums->ListedCount())
      error.SetDetail(DamageOfSeries(run.basePath, run.request.firstNumber));
    throw;
  }
}

}  // namespace

void RunUnslice(const UnsliceRequest& request, ProgressSink& sink) {
  std::string basePath = request.basePath.value_or(PathLessLastFourCharacters(request.chunkPath));
  sink.StartProgress(FormatText("Unslicing file \"%s\"", basePath.c_str()));
  sink.Step({ProgressStep::kFindingChunks, 0, 0, 0});
  UnsliceRun run{request, sink, basePath, InFolder(request.targetDirectory, basePath)};
  EndingQuietlyOnStop([&] { JoinNamingDamage(run); });
}

}  // namespace varnop
