// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/Slice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/ChecksumRun.h"
#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/CopyBytes.h"
#include "chunks/files/Deletion.h"
#include "chunks/files/FileServices.h"
#include "chunks/files/NewFiles.h"
#include "chunks/files/ReadAhead.h"
#include "chunks/files/Stop.h"
#include "chunks/files/StreamReader.h"
#include "chunks/operations/SeriesFolder.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/Format.h"

namespace varnop {
namespace {

// What the run keeps of each chunk it wrote, to check before the source goes
// that every chunk name still holds it. The device is the staging folder's.
struct WrittenChunk {
  ino_t inode;
  int64_t size;
};

// One slice at work: the source held, the chunks staged, what was written.
struct SliceRun {
  const SliceRequest& request;
  ProgressSink& sink;
  std::string base;   // the chunk names' base path
  File sourceFolder;  // held from the start when the source is to go
  File source;
  Stamp opened;                             // the source's stamp when it was opened, before its first byte was read
  std::optional<StagedSeries> staged;       // made with the first chunk
  std::vector<WrittenChunk> written;        // kept only when the source is to go
  Stamp lastRead;                           // the source's stamp once its last byte was read
  int64_t count = 0;                        // the chunks written
  std::optional<SliceChecksums> checksums;  // when asked for
  bool stream = false;                      // the source's length is known only once it ends

  // A number past the largest 64-bit count names no chunk.
  std::string NameOf(int64_t index) const {
    if (index > INT64_MAX - request.firstNumber) RaiseOverflow();
    return ChunkName(base, request.firstNumber + index);
  }

  // A stream's chunks are new files as a shell's redirection makes them.
  mode_t ChunkMode() const { return stream ? 0666 : source.Mode(); }
};

// Opens the source and makes sure the name still leads to it once it is held:
// a run that held it before may have deleted or replaced it in between.
File OpenSource(const std::string& path) {
  File source = OpenForReading(path);
  if (!StillNamed(path, source)) RaiseCannotOpen(path);
  return source;
}

// A named pipe or character device has no length to cut by: given a name for
// its series, it is read as a stream.
bool NamesStream(const SliceRequest& request) {
  struct stat status {};
  return !request.seriesName.empty() && stat(request.sourcePath.c_str(), &status) == 0 && IsStreamKind(status.st_mode);
}

File OpenSource(const SliceRequest& request) {
  if (request.streamDescriptor >= 0) return StreamAt(request.streamDescriptor, request.sourcePath);
  if (NamesStream(request)) return OpenStream(request.sourcePath);
  return OpenSource(request.sourcePath);
}

std::string ChunkBase(const SliceRequest& request) {
  if (!request.seriesName.empty()) return InFolder(request.targetDirectory, request.seriesName);
  return InFolder(request.targetDirectory, request.sourcePath);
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
    if (left < 0 || left >= length) throw;
    int64_t held = chunk.Size();
    if (held > left) throw;
    // A read that stopped short may have taken bytes it never wrote: go on from what the chunk holds.
    source.Seek(position + held);
    if (held < left) CopyBytes(source, chunk, left - held, progress, &pace);
    return left;
  }
}

// The source's length now, with its stamp in *stamp where it is a file.
int64_t SourceSize(const File& source, Stamp* stamp) {
  if (!source.IsRegular()) return source.Size();
  if (int error = source.StampNow(stamp)) RaiseReadError(source.Path(), error);
  return stamp->size;
}

void Remember(SliceRun& run, File& chunk, int64_t length) {
  if (!run.request.deleteSource) return;
  FileId id;
  Stamp stamp;
  if (int error = chunk.StampNow(&stamp, &id)) RaiseWriteError(chunk.Path(), error);
  run.written.push_back(WrittenChunk{id.inode, length});
}

// Where a slice stands in its source. The size is the one last asked: only
// another program changes it, so it is asked again only where it says that the
// source ends within the next chunk or at this position. A source that has
// grown since goes on in whole chunks; one cut since is found by the copy itself.
struct SourceCursor {
  int64_t size = 0;
  int64_t position = 0;  // where the next chunk starts in the source
};

// How a chunk's bytes are copied: small chunks from a read-ahead of the
// source, larger ones straight from it, telling the sink of the bytes.
struct ChunkCopier {
  std::optional<ReadAhead> ahead;
  CopyPace pace;
  CopyProgress progress;

  int64_t Copy(File& source, File& chunk, int64_t position, int64_t wanted) {
    return ahead ? ahead->CopyTo(source, chunk, position, wanted)
                 : CopyChunk(source, chunk, position, wanted, progress, pace);
  }
};

// Writes chunk index from where the cursor stands; true once the source's end is reached.
bool WriteChunk(SliceRun& run, int64_t index, SourceCursor& at, ChunkCopier& copier) {
  const int64_t chunkSize = run.request.chunkSize;
  File chunk = run.staged->Create(run.NameOf(index), run.ChunkMode());
  if (at.size - at.position < chunkSize) at.size = SourceSize(run.source, &run.lastRead);
  // A source cut below what was already read cannot give its bytes any more.
  if (at.size < at.position) RaiseReadError(run.request.sourcePath);
  int64_t wanted = std::min<int64_t>(chunkSize, at.size - at.position);
  int64_t length = copier.Copy(run.source, chunk, at.position, wanted);
  Remember(run, chunk, length);
  if (run.checksums) run.checksums->Written(chunk, run.NameOf(index), length);
  chunk.CloseWritten();
  run.count = index + 1;
  at.position += length;
  if (length < wanted) at.size = at.position;  // the copy found the source's end
  // Asked right after the read, so that the stamp is the one its last byte was read with.
  bool atEnd = at.position == at.size && at.position == (at.size = SourceSize(run.source, &run.lastRead));
  run.sink.BytesCopied(at.position, at.size);
  return atEnd;
}

// Writes every chunk into the staging folder; false when the run was cancelled.
bool WriteChunks(SliceRun& run) {
  SourceCursor at{SourceSize(run.source, &run.lastRead), 0};
  // An empty source still gets one empty chunk, so that its series joins back.
  int64_t total = std::max<int64_t>(ChunkCount(at.size, run.request.chunkSize), 1);
  if (run.request.deleteSource) run.written.reserve(static_cast<size_t>(total));
  ChunkCopier copier;
  if (run.request.chunkSize <= kReadAheadChunkLimit) copier.ahead.emplace();
  copier.progress = [&](int64_t copied) {
    run.sink.BytesCopied(at.position + copied, at.size);
    if (run.sink.Cancelled()) throw Stopped();
  };
  run.sink.BytesCopied(at.position, at.size);
  for (int64_t index = 0;; ++index) {
    run.sink.Step({ProgressStep::kWritingChunk, index, total, ChunkPercent(index, total)});
    run.sink.PumpEvents();
    if (run.sink.Cancelled()) return false;
    if (WriteChunk(run, index, at, copier)) return true;
  }
}

// Writes a stream into chunks until it ends; false when the run was
// cancelled. How many chunks there will be is known only at the end: the
// next one is begun once the stream gives a byte more.
bool WriteStreamChunks(SliceRun& run) {
  StreamReader reader(run.source);
  int64_t done = 0;  // the bytes in the chunks written
  CopyProgress progress = [&](int64_t copied) {
    run.sink.BytesCopied(done + copied, kTotalUnknown);
    if (run.sink.Cancelled()) throw Stopped();
  };
  run.sink.BytesCopied(0, kTotalUnknown);
  for (int64_t index = 0;; ++index) {
    run.sink.Step({ProgressStep::kWritingChunk, index, 0, 0});
    run.sink.PumpEvents();
    if (run.sink.Cancelled()) return false;
    File chunk = run.staged->Create(run.NameOf(index), run.ChunkMode());
    int64_t length = reader.CopyTo(chunk, run.request.chunkSize, progress);
    if (run.checksums) run.checksums->Written(chunk, run.NameOf(index), length);
    chunk.CloseWritten();
    run.count = index + 1;
    done += length;
    run.sink.BytesCopied(done, kTotalUnknown);
    // An empty stream still gets one empty chunk, as an empty file does.
    if (!reader.HasMore()) break;
  }
  run.sink.BytesCopied(done, done);
  return true;
}

// Checks that every chunk's entry in the folder is still the file written
// under it, a regular file holding exactly its bytes: only then is the source
// not the only copy any more. A chunk that fails this is named in an EWriteError.
void CheckChunks(const SliceRun& run) {
  int folder = run.staged->Place().Descriptor();
  struct stat place {};
  if (fstat(folder, &place) != 0) RaiseWriteError(FolderOf(run.NameOf(0)), errno);
  for (int64_t index = 0; index < run.count; ++index) {
    std::string name = run.NameOf(index);
    const WrittenChunk& chunk = run.written[static_cast<size_t>(index)];
    ReadEntry entry;
    struct stat status {};
    if (EntryNow(folder, LeafOf(name), &entry, &status) != 0 || entry.id != FileId{place.st_dev, chunk.inode} ||
        !S_ISREG(status.st_mode) || status.st_size != chunk.size)
      RaiseWriteError(name);
  }
}

// Deletes the source once the chunks are safe and it is still the file that
// was read, unchanged since it was opened. A source that changed is an error;
// one that cannot be deleted stays, and the sink hears why.
void DeleteSource(SliceRun& run) {
  run.staged->Place().FlushFileSystem(run.count, [&](int64_t index) { return run.NameOf(index); });
  CheckChunks(run);
  const std::string& path = run.request.sourcePath;
  // A device node is never removed.
  if (!run.source.IsRegular()) return;
  int folder = run.sourceFolder.Descriptor();
  std::string leaf = LeafOf(path);
  ReadEntry now;
  if (int error = EntryNow(folder, leaf, &now)) {
    if (error != ENOENT) run.sink.Notice(CannotDeleteText(path, error));
    return;
  }
  // Nor a file that has taken the source's name since.
  if (now.id != run.source.Id()) return;
  if (now.stamp != run.opened) RaiseChangedSinceRead(path);
  Deletion deletion = DeleteClaimed(folder, leaf, ReadEntry{run.source.Id(), run.opened});
  if (deletion.outcome == Deletion::Outcome::Changed) RaiseChangedSinceRead(path);
  if (deletion.outcome == Deletion::Outcome::Failed) run.sink.Notice(CannotDeleteText(path, deletion.error));
}

// Takes the series' staging folder, and refuses names no chunk can take
// before a byte is written. Returns the checksum file beside the series
// that goes with the commit: one that lists chunks of an earlier series
// would refuse the new one.
std::vector<std::string> PrepareSeries(SliceRun& run) {
  run.staged.emplace(run.base, run.NameOf(0), run.sink);
  // A stream's chunks are counted only once it ends: its first is known to come.
  int64_t expected = run.stream ? 1 : std::max<int64_t>(ChunkCount(run.source.Size(), run.request.chunkSize), 1);
  run.staged->CheckNames(expected, [&](int64_t index) { return run.NameOf(index); });
  std::string checksumPath = ChecksumPathOf(run.base);
  if (run.checksums) run.staged->CheckNames(1, [&](int64_t) { return checksumPath; });
  if (ListsChunks(checksumPath, run.base)) return {checksumPath};
  return {};
}

// Puts the new series in place, with the older files of its names, the
// stale chunks after it and the recovery files of the earlier series that it
// does not write again moved aside in the same step. The recovery files are
// outputs like the chunks: they come with them or not at all.
StaleChunks CommitSeries(SliceRun& run, std::vector<std::string> asides, const std::vector<std::string>& recovery) {
  StaleChunks stale;
  // No chunk can follow one numbered with the largest count.
  if (run.count <= INT64_MAX - run.request.firstNumber)
    stale = FindStaleChunks(run.base, run.request.firstNumber + run.count);
  for (int64_t number : stale.files) asides.push_back(ChunkName(run.base, number));
  stale.recovery = FindStaleRecoveryFiles(ChecksumPathOf(run.base), run.base, recovery);
  asides.insert(asides.end(), stale.recovery.begin(), stale.recovery.end());
  run.staged->Commit(
      run.count + static_cast<int64_t>(recovery.size()),
      [&](int64_t index) {
        return index < run.count ? run.NameOf(index) : recovery[static_cast<size_t>(index - run.count)];
      },
      asides);
  return stale;
}

// A chunk larger than the target's file system holds would fail only when its
// write reaches the limit, minutes in: it is refused before anything is written.
void RefuseChunksTooLargeForTheFolder(const SliceRun& run) {
  std::optional<int64_t> size;
  if (run.source.IsRegular() || S_ISBLK(run.source.Mode())) size = run.source.KnownSize();
  if (ChunkTooLargeFor(FileSystemTypeOf(FolderOf(run.base)), run.request.chunkSize, size))
    RaiseCannotCreate(run.NameOf(0), EFBIG);
}

void Slice(SliceRun& run) {
  RefuseChunksTooLargeForTheFolder(run);
  std::vector<std::string> asides = PrepareSeries(run);
  if (!(run.stream ? WriteStreamChunks(run) : WriteChunks(run))) return;
  // A stop that came with the last chunk still keeps every earlier file as it was.
  if (StopRequested()) return;
  std::vector<std::string> recovery;
  if (run.request.recoveryCount > 0)
    recovery = WriteRecoveryFiles(
        *run.staged, run.base, run.count, [&](int64_t index) { return run.NameOf(index); }, run.request.recoveryCount,
        run.ChunkMode(), *run.checksums, run.sink);
  StaleChunks stale = CommitSeries(run, std::move(asides), recovery);
  // After the chunks, so that it never lists chunks that are not in place.
  if (run.checksums) run.checksums->Write(run.ChunkMode(), run.request.deleteSource);
  // A stream has no name to delete it by.
  if (run.request.deleteSource && !run.stream) DeleteSource(run);
  run.source.Close();
  NoticeStaleChunks(run.base, stale, run.checksums ? run.checksums->Path() : "", run.sink);
  run.sink.Step({ProgressStep::kFinished, 0, 0, 100});
}

}  // namespace

void RunSlice(const SliceRequest& request, ProgressSink& sink) {
  if (request.chunkSize < 0) RaiseNegativeChunkSize();
  sink.StartProgress(FormatText("Slicing file \"%s\"", DisplayName(request.sourcePath).c_str()));
  // From its first state on, the front end shows no share of a whole it cannot know.
  if (request.streamDescriptor >= 0 || NamesStream(request)) sink.BytesCopied(0, kTotalUnknown);
  sink.Step({ProgressStep::kReadingSource, 0, 0, 0});
  // Held from the start: the source is deleted in the folder it was found in.
  File sourceFolder = request.deleteSource ? HoldFolderOf(request.sourcePath) : File();
  // Held until the source is deleted, so that no other run of ours rewrites the
  // series or the source meanwhile.
  File source = OpenSource(request);
  Stamp opened;
  if (source.IsRegular()) {
    if (int error = source.StampNow(&opened)) RaiseCannotOpen(request.sourcePath, error);
  }
  SliceRun run{request, sink, ChunkBase(request), std::move(sourceFolder), std::move(source), opened};
  run.stream = request.streamDescriptor >= 0 || IsStreamKind(run.source.Mode());
  if (request.writeChecksums || request.recoveryCount > 0)
    run.checksums.emplace(ChecksumPathOf(run.base), LeafOf(run.base));
  EndingQuietlyOnStop([&] { Slice(run); });
}

}  // namespace varnop
