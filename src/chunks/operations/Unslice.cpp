// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/Unslice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "chunks/checksums/ChecksumRun.h"
#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/CopyBytes.h"
#include "chunks/files/Deletion.h"
#include "chunks/files/FileServices.h"
#include "chunks/files/NewFiles.h"
#include "chunks/files/SeriesStaging.h"
#include "chunks/files/Stop.h"
#include "chunks/operations/SeriesCheck.h"
#include "chunks/operations/SeriesFolder.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/Format.h"

namespace varnop {
namespace {

// How much of a file under the joined name is compared with the first chunk
// to tell whether it is the file the series was cut from.
constexpr int64_t kComparedPrefix = int64_t{1} << 20;

// What the join keeps of each chunk it read, to delete it only while it is
// still that entry of the folder, unchanged: 32 bytes. The device is the
// folder's; an entry on another one (a mount) is never deleted.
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
  std::string basePath;                                // of the chunk names
  std::string joinedPath;                              // where the joined file goes
  File folder;                                         // the chunks' own, held from the start
  struct stat folderStatus {};                         // its owner, kind and bits
  int64_t count = 0;                                   // chunks found
  int64_t size = 0;                                    // their bytes, as found
  mode_t permissions = 07777;                          // the bits every chunk has
  std::vector<ReadChunk> read;                         // kept only when the chunks are to go
  std::unique_ptr<JoinChecksums> checksums;            // what a checksum file beside the series says of it
  std::unique_ptr<SeriesRecovery> recovery;            // when it lists recovery files too
  std::vector<std::unique_ptr<NewFile>> rebuiltFiles;  // the chunks it rebuilt, never named

  std::string NameOf(int64_t number) const { return ChunkName(basePath, request.firstNumber + number); }
  std::string LeafOf(int64_t number) const { return varnop::LeafOf(NameOf(number)); }
};

// The chunk at position (from the series' first) as the join rebuilt it; an
// empty File when it did not.
File RebuiltChunk(const UnsliceRun& run, int64_t position) {
  return run.recovery ? run.recovery->OpenRebuilt(position) : File();
}

bool IsRebuilt(const UnsliceRun& run, int64_t position) { return run.recovery && run.recovery->IsRebuilt(position); }

// The folder of the chunks, held so that every look, read and deletion of a
// chunk happens in that folder, even once its path leads elsewhere.
void HoldChunkFolder(UnsliceRun& run) {
  run.folder = HoldFolderOf(run.NameOf(0));
  if (fstat(run.folder.Descriptor(), &run.folderStatus) != 0) RaiseCannotOpen(run.folder.Path(), errno);
}

// The kernel's rule for symlinks in a folder everyone may write in and only
// owners may delete from (fs.protected_symlinks), kept whatever the system is
// set to: a link there is followed only when it is the runner's own or the
// folder owner's, since anyone else may have planted it to make the join read
// a file of the runner's into a file others can read.
bool MayFollow(const UnsliceRun& run, const struct stat& link) {
  const struct stat& folder = run.folderStatus;
  bool everyones = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !everyones || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// The chunk's entry in the folder, refused (EFOpenError naming it) when it is
// a link that may not be followed.
ReadEntry ChunkEntry(const UnsliceRun& run, int64_t number, struct stat* status) {
  ReadEntry entry;
  if (int error = EntryNow(run.folder.Descriptor(), run.LeafOf(number), &entry, status))
    RaiseCannotOpen(run.NameOf(number), error);
  if (S_ISLNK(status->st_mode) && !MayFollow(run, *status)) RaiseCannotOpen(run.NameOf(number), EACCES);
  return entry;
}

// Opens a chunk for reading in the chunks' folder: only a regular file, and
// through a symlink only where it may be followed; one the join rebuilt is
// read in its place, and has no entry. The entry is what the chunk's deletion
// checks against.
File OpenChunk(const UnsliceRun& run, int64_t number, ReadEntry* entry) {
  if (File rebuilt = RebuiltChunk(run, number); rebuilt.IsOpen()) {
    *entry = ReadEntry{};
    return rebuilt;
  }
  struct stat status {};
  *entry = ChunkEntry(run, number, &status);
  File chunk = OpenForReadingAt(run.folder.Descriptor(), run.LeafOf(number), run.NameOf(number));
  if (!chunk.IsRegular()) RaiseCannotOpen(run.NameOf(number));
  // The entry looked at must be the file opened, unless it is a link to it.
  if (!S_ISLNK(status.st_mode) && chunk.Id() != entry->id) RaiseCannotOpen(run.NameOf(number));
  return chunk;
}

// What is under the joined name before the join.
struct Previous {
  File file;              // the regular file there, held; empty when none could be opened
  struct stat status {};  // the entry's, a symlink not followed
  bool regular = false;   // a regular file is there, opened or not
  int openError = 0;      // why a regular file there could not be opened
};

// Chunks from the first number up, to the first one missing or as a checksum
// file lists them, checked before anything is written. A file under the
// joined name that is a chunk too is let go: the join holds each chunk while
// it reads it.
void FindChunks(UnsliceRun& run, Previous& previous) {
  const JoinChecksums* listed = run.checksums.get();
  SeriesRules rules{.firstNumber = run.request.firstNumber,
                    .listedCount = listed ? listed->ListedCount() : std::nullopt,
                    .checksumPath = listed ? listed->Path() : "",
                    .allowUnequalSizes = run.request.allowUnequalSizes,
                    .rebuilt = [&](int64_t number, struct stat& status) {
                      File chunk = RebuiltChunk(run, number - run.request.firstNumber);
                      return chunk.IsOpen() && fstat(chunk.Descriptor(), &status) == 0;
                    }};
  std::optional<NoticeText> notice = FindCheckedSeries(run.basePath, rules, [&](const struct stat& status) {
    // Before anything is written: a device, pipe or socket is no chunk, nor a
    // link that may not be followed.
    if (!S_ISREG(status.st_mode)) RaiseCannotOpen(run.NameOf(run.count));
    struct stat entry {};
    if (!IsRebuilt(run, run.count)) ChunkEntry(run, run.count, &entry);
    ++run.count;
    run.size += status.st_size;
    run.permissions &= status.st_mode;
    if (previous.file.IsOpen() && IdOf(status) == previous.file.Id()) previous = Previous();
  });
  if (notice) run.sink.Notice(*notice);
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

// The series' first chunk must be there: with nothing to join, any file of
// the joined name stays as it is.
void RequireFirstChunk(const UnsliceRun& run) {
  if (!RebuiltChunk(run, 0).IsOpen() && !FilePresent(run.NameOf(0))) RaiseCannotOpen(run.NameOf(0));
}

// The file now under the joined name, the regular one held so that no slice
// of it runs while the join replaces it. A name whose status cannot be had is
// not replaced: what it holds is unknown.
Previous HoldPrevious(const std::string& joinedPath) {
  Previous previous;
  previous.file = File(open(joinedPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY), joinedPath);
  if (!previous.file.IsOpen()) {
    previous.openError = errno;
    if (lstat(joinedPath.c_str(), &previous.status) == 0) {
      previous.regular = S_ISREG(previous.status.st_mode);
      return previous;
    }
    if (errno == ENOENT || errno == ENOTDIR) return Previous();
    RaiseCannotCreate(joinedPath, errno);
  }
  if (int error = previous.file.Refresh()) RaiseCannotCreate(joinedPath, error);
  if (!previous.file.IsRegular()) return Previous();
  previous.regular = true;
  if (flock(previous.file.Descriptor(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK)
    RaiseCannotCreate(joinedPath, errno);
  return previous;
}

// Reads count bytes from the start of the file into buffer; fewer only where
// it ends. A failure is raised by `raise` with the system's error number.
template <typename Raise>
int64_t ReadStart(const File& file, char* buffer, int64_t count, Raise raise) {
  int64_t done = 0;
  while (done < count) {
    ssize_t got = pread(file.Descriptor(), buffer + done, static_cast<size_t>(count - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raise(errno);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// True when the first chunk and the file under the joined name begin with the
// same count bytes. The file that cannot be read is not replaced.
bool SameStart(const UnsliceRun& run, const File& first, const File& previous, int64_t count) {
  std::unique_ptr<char[]> left(new (std::nothrow) char[static_cast<size_t>(count)]);
  std::unique_ptr<char[]> right(new (std::nothrow) char[static_cast<size_t>(count)]);
  if (!left || !right) RaiseOutOfMemory();
  int64_t chunkBytes = ReadStart(first, left.get(), count, [&](int error) { RaiseReadError(first.Path(), error); });
  int64_t fileBytes =
      ReadStart(previous, right.get(), count, [&](int error) { RaiseCannotCreate(run.joinedPath, error); });
  return chunkBytes == count && fileBytes == count &&
         std::memcmp(left.get(), right.get(), static_cast<size_t>(count)) == 0;
}

// A file under the joined name that is longer than the series and begins with
// its first chunk is most likely the file the series was cut from, and the
// series lacks chunks: joining would cut it short. One that is longer but
// cannot be opened may be that file too, so it is not replaced either.
void RefuseCuttingShort(const UnsliceRun& run, const Previous& previous) {
  if (!previous.regular) return;
  int64_t size = previous.file.IsOpen() ? previous.file.KnownSize() : previous.status.st_size;
  if (size <= run.size) return;
  if (!previous.file.IsOpen()) RaiseCannotCreate(run.joinedPath, previous.openError);
  ReadEntry entry;
  File first = OpenChunk(run, 0, &entry);
  int64_t compared = std::min({kComparedPrefix, first.KnownSize(), size});
  if (compared > 0 && SameStart(run, first, previous.file, compared)) RaiseSeriesIncomplete(run.joinedPath);
}

void Remember(UnsliceRun& run, const ReadEntry& entry) {
  ino_t inode = entry.id.device == run.folderStatus.st_dev ? entry.id.inode : 0;
  run.read.push_back(ReadChunk{inode, entry.stamp.size, entry.stamp.modified, entry.stamp.changed});
}

// Appends the chunk's bytes to the joined file; returns how many.
int64_t AppendChunk(UnsliceRun& run, int64_t number, File& joined, const CopyProgress& progress, CopyPace& pace) {
  ReadEntry entry;
  File chunk = OpenChunk(run, number, &entry);
  // What the chunk holds when it is opened, before its first byte is read.
  Stamp stamp;
  if (int error = chunk.StampNow(&stamp)) RaiseCannotOpen(chunk.Path(), error);
  if (run.request.deleteChunks) Remember(run, entry);
  CopyBytes(chunk, joined, stamp.size, progress, &pace);
  return stamp.size;
}

// Tells the sink the bytes of the join done, total before this chunk and
// those of it copied, and ends a cancelled run in the middle of a chunk.
CopyProgress ProgressOf(UnsliceRun& run, const int64_t& total) {
  return [&run, &total](int64_t copied) {
    run.sink.BytesCopied(total + copied, run.size);
    if (run.sink.Cancelled()) throw Stopped();
  };
}

// Writes every chunk into the new file; false when the run was cancelled.
bool JoinChunks(UnsliceRun& run, File& joined) {
  int64_t total = 0;
  CopyPace pace;
  CopyProgress progress = ProgressOf(run, total);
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

ReadEntry EntryRead(const UnsliceRun& run, int64_t number) {
  const ReadChunk& chunk = run.read[static_cast<size_t>(number)];
  return ReadEntry{FileId{run.folderStatus.st_dev, chunk.inode}, Stamp{chunk.size, chunk.modified, chunk.changed}};
}

// Whether the chunk's entry is still the one read, unchanged; false when its
// status cannot be read (the sink hears why). An entry that is another file
// now, or the file changed, is an error.
bool StillAsRead(const UnsliceRun& run, int64_t number) {
  std::string name = run.NameOf(number);
  ReadEntry now;
  if (int error = EntryNow(run.folder.Descriptor(), run.LeafOf(number), &now)) {
    run.sink.Notice(CannotDeleteText(name, error));
    return false;
  }
  ReadEntry read = EntryRead(run, number);
  if (now.id != read.id || read.id.inode == 0 || now.stamp != read.stamp) RaiseChangedSinceRead(name);
  return true;
}

// Deletes the chunks once the joined file is whole and in place, each only
// while it is the entry read, unchanged. Every chunk is checked before the
// first goes, so that one changed keeps them all. They go from the last to
// the first: a run cut short leaves the series' beginning, which a later join
// refuses to cut the whole file short with. Once one has gone the join is
// done: a chunk that cannot be deleted, or that changed in the meantime,
// stays, and the sink hears why.
void DeleteChunks(const UnsliceRun& run) {
  std::vector<bool> deletable;
  // A chunk rebuilt from the recovery files was not read from its name.
  for (int64_t number = 0; number < run.count; ++number)
    deletable.push_back(!IsRebuilt(run, number) && StillAsRead(run, number));
  bool deletedOne = false;
  for (int64_t number = run.count - 1; number >= 0; --number) {
    if (!deletable[static_cast<size_t>(number)]) continue;
    Deletion deletion = DeleteClaimed(run.folder.Descriptor(), run.LeafOf(number), EntryRead(run, number));
    std::string name = run.NameOf(number);
    if (deletion.outcome == Deletion::Outcome::Changed && !deletedOne) RaiseChangedSinceRead(name);
    if (deletion.outcome == Deletion::Outcome::Changed) run.sink.Notice({ChangedSinceReadMessage(name), "", {name}});
    if (deletion.outcome == Deletion::Outcome::Failed) run.sink.Notice(CannotDeleteText(name, deletion.error));
    deletedOne = deletedOne || deletion.outcome == Deletion::Outcome::Deleted;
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
  auto beside = [&](const std::string& path, mode_t mode) -> File& {
    run.rebuiltFiles.push_back(std::make_unique<NewFile>(InFolder(folder, path), mode));
    return run.rebuiltFiles.back()->Contents();
  };
  run.recovery->Rebuild(false, beside, run.sink);
  run.sink.Notice(RebuiltText(run.recovery->RebuiltNames()));
}

// Before the join makes a hidden file of its own there.
void RemoveLeftoversBeside(const std::string& joinedPath, const SeriesStaging* series, ProgressSink& sink) {
  Folder folder(joinedPath, joinedPath);
  RemoveLeftovers(folder.Descriptor(), FolderOf(joinedPath), false, series, sink);
}

// What every join does before it writes: the series held, what its checksum
// file says of it read, its lost chunks rebuilt, its folder held.
std::unique_ptr<SeriesStaging> TakeSeries(UnsliceRun& run, File& folder) {
  std::unique_ptr<SeriesStaging> series = HoldSeries(run, folder);
  run.checksums = JoinChecksums::For(run.basePath, run.request.firstNumber);
  RebuildLostChunks(run);
  RequireFirstChunk(run);
  HoldChunkFolder(run);
  return series;
}

void Join(UnsliceRun& run) {
  File folder;
  std::unique_ptr<SeriesStaging> series = TakeSeries(run, folder);
  // Both held until the joined file is in place.
  File owner = HoldOwnerOf(run.joinedPath);
  Previous previous = HoldPrevious(run.joinedPath);
  FindChunks(run, previous);
  RefuseCuttingShort(run, previous);
  if (run.request.deleteChunks) run.read.reserve(static_cast<size_t>(run.count));
  RemoveLeftoversBeside(run.joinedPath, series.get(), run.sink);
  // No byte of the join is more readable than it was in every chunk.
  NewFile joined(run.joinedPath, run.permissions);
  if (!JoinChunks(run, joined.Contents())) return;
  // Before the joined file is in place: one that does not match never replaces anything.
  if (run.checksums) run.checksums->Finish(run.joinedPath);
  bool deleting = run.request.deleteChunks;
  // Flushed before the chunks can go. A stop that came with the last chunk, or
  // during that flush, still leaves the joined name as it was.
  if (deleting) joined.Contents().Flush();
  if (StopRequested()) return;
  joined.Commit(false);
  previous.file.Close();
  if (deleting) {
    joined.Place().Flush();
    DeleteChunks(run);
  }
  run.sink.Step({ProgressStep::kFinished, 0, 0, 100});
}

// A chunk opened to be written out, hashed already or being hashed.
struct OpenedChunk {
  File file;
  Stamp stamp;  // as it was when opened
};

// How many chunks are opened and hashed ahead of the one written out: as many
// as are hashed at once, so that the hashing keeps up with the writing.
size_t ChunksAhead() { return ChunkHashingThreads(); }

OpenedChunk OpenAhead(const UnsliceRun& run, int64_t number) {
  ReadEntry entry;
  OpenedChunk chunk{OpenChunk(run, number, &entry), Stamp{}};
  if (int error = chunk.file.StampNow(&chunk.stamp)) RaiseCannotOpen(chunk.file.Path(), error);
  if (run.checksums) run.checksums->HashAhead(chunk.file, number, chunk.stamp.size);
  return chunk;
}

// Writes the chunk out once its digest matches. It was read twice, for the
// hash and for the copy: one that changed in between was not the one checked.
void WriteOut(UnsliceRun& run, OpenedChunk& chunk, File& out, const CopyProgress& progress, CopyPace& pace) {
  if (run.checksums) run.checksums->CheckNext();
  CopyBytes(chunk.file, out, chunk.stamp.size, progress, &pace);
  Stamp after;
  if (int error = chunk.file.StampNow(&after)) RaiseReadError(chunk.file.Path(), error);
  if (after != chunk.stamp) RaiseChangedSinceRead(chunk.file.Path());
}

// Writes every chunk to the stream in order; false when the run was
// cancelled. Where the checksum file lists the chunks, no byte of one goes
// out before its digest matched: the next ones are hashed while it is written.
bool StreamChunks(UnsliceRun& run, File& out) {
  int64_t total = 0;
  CopyPace pace;
  CopyProgress progress = ProgressOf(run, total);
  if (run.checksums) run.checksums->StartAhead(run.count);
  run.sink.BytesCopied(total, run.size);
  std::deque<OpenedChunk> ahead;
  int64_t opened = 0;
  for (int64_t number = 1; number <= run.count; ++number) {
    run.sink.Step({ProgressStep::kReadingChunk, number - 1, run.count, ChunkPercent(number, run.count)});
    run.sink.PumpEvents();
    if (run.sink.Cancelled()) return false;
    for (; opened < run.count && ahead.size() < ChunksAhead(); ++opened) ahead.push_back(OpenAhead(run, opened));
    OpenedChunk chunk = std::move(ahead.front());
    ahead.pop_front();
    WriteOut(run, chunk, out, progress, pace);
    total += chunk.stamp.size;
    run.sink.BytesCopied(total, run.size);
  }
  return true;
}

// The stream the join writes to, as a descriptor of its own.
File OutputOf(const UnsliceRequest& request) {
  File out(fcntl(request.outputDescriptor, F_DUPFD_CLOEXEC, 0), request.outputName);
  if (!out.IsOpen()) RaiseWriteError(request.outputName, errno);
  if (int error = out.Refresh()) RaiseWriteError(request.outputName, error);
  return out;
}

// A join into a stream: checked as a join into a file is, the whole's digest
// last, once every byte is out. Nothing is written beside the series.
void JoinToStream(UnsliceRun& run) {
  File folder;
  std::unique_ptr<SeriesStaging> series = TakeSeries(run, folder);
  Previous none;
  FindChunks(run, none);
  File out = OutputOf(run.request);
  if (!StreamChunks(run, out)) return;
  out.CloseWritten();
  try {
    if (run.checksums) run.checksums->Finish(run.basePath);
  } catch (Error& error) {
    error.SetDetail("its bytes went to " + run.request.outputName + " before this check: do not use them");
    throw;
  }
  if (StopRequested()) return;
  run.sink.Step({ProgressStep::kFinished, 0, 0, 100});
}

// A join refused for a series its checksum file lists names every chunk to
// fetch again beside its error, not only the first one it met.
void JoinNamingDamage(UnsliceRun& run) {
  try {
    if (run.request.outputDescriptor >= 0)
      JoinToStream(run);
    else
      Join(run);
  } catch (Error& error) {
    bool series = dynamic_cast<ESeriesError*>(&error) || dynamic_cast<EFOpenError*>(&error);
    if (series && error.Detail().empty() && run.checksums && run.checksums->ListedCount())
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
