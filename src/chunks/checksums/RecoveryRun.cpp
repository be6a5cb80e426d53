// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/RecoveryRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <thread>
#include <utility>

#include "chunks/checksums/RecoveryCode.h"
#include "chunks/checksums/Sha256.h"
#include "chunks/files/FileServices.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Makes recovery files for the chunks of a series, and later uses them to replace chunks that are
// gone or altered. WriteRecoveryFiles goes group by group and hands RebuildPieces the chunks as
// sources and new recovery files as targets. SeriesRecovery::For lists the pieces, hashes them on
// several threads and cross-checks the recovery headers, which settles a whole mark on each piece;
// the queries and Rebuild work from those marks. Rebuild calls RebuildPieces the other way round,
// with lost pieces as targets, and OpenRebuilt and RebuiltNames have something to give only after
// it has run.
constexpr unsigned kMostHashingThreads = 8;

// A stripe done: the front end handles what is waiting, and a cancel ends the run.
std::function<void(int64_t)> Pacing(ProgressSink& sink) {
  return [&sink](int64_t) {
    // Events are pumped first, so that a cancel made during the last stripe is seen by the check
    // below. The returned function holds the sink by reference, so the sink has to outlive it.
    sink.PumpEvents();
    if (sink.Cancelled() || StopRequested()) throw Stopped();
  };
}

// The names as a person lists them: "a", "a and b", "a, b and c".
std::string Listing(const std::vector<std::string>& names) {
  std::string text;
  // Three names get nothing, ", " and " and " before them in turn. The first name is tested before
  // the last, so a single name, which is both, gets no " and ".
  for (size_t at = 0; at < names.size(); ++at)
    text += (at == 0 ? "" : at + 1 == names.size() ? " and " : ", ") + names[at];
  return text;
}

std::string Counted(int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Groups count from 1, and the last may be short: were GroupLength 100, group 3 of 250 chunks
// would get first = 200 and dataCount = 50. The index is not set here, so whoever compares the
// shape with a header has to fill it in.
RecoveryHeader SliceShape(int64_t group, int64_t count, int64_t recoveryCount, int64_t chunkSize, int64_t lastSize) {
  RecoveryHeader shape;
  shape.group = static_cast<uint32_t>(group);
  shape.recoveryCount = static_cast<uint32_t>(recoveryCount);
  int64_t first = (group - 1) * GroupLength(recoveryCount);
  shape.dataCount = static_cast<uint32_t>(std::min(GroupLength(recoveryCount), count - first));
  shape.chunkSize = static_cast<uint64_t>(chunkSize);
  bool last = first + shape.dataCount == count;
  shape.lastChunkSize = static_cast<uint64_t>(last ? lastSize : chunkSize);
  // This is the size of the whole series, the same in each group's shape: two chunks of 100 bytes
  // and a last one of 40 give 2 * 100 + 40 = 240.
  shape.fileSize = static_cast<uint64_t>((count - 1) * chunkSize + lastSize);
  return shape;
}

// The digest of the whole regular file at path; nothing when it cannot be
// opened or read to its end: for a join it is as lost as a missing one.
std::optional<Sha256Digest> DigestOfFile(const std::string& path, Sha256& hash, std::vector<char>& buffer, mode_t* mode,
                                         int64_t* size) {
  // O_NONBLOCK keeps the open from waiting for a writer when a FIFO has the chunk's name;
  // IsRegular then turns it away. O_NOFOLLOW makes a symbolic link at path count as lost.
  File file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK), path);
  if (!file.IsOpen() || file.Refresh() != 0 || !file.IsRegular()) return std::nullopt;
  *mode = file.Mode();
  *size = file.KnownSize();
  for (int64_t got; (got = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) != 0;) {
    if (got < 0) return std::nullopt;
    hash.Update(buffer.data(), static_cast<size_t>(got));
  }
  return hash.Finish();
}

// Marks each piece whole when its file matches its digest, several files at a time.
template <typename Pieces>
void CheckDigests(Pieces& pieces) {
  std::atomic<size_t> next = 0;
  auto work = [&] {
    Sha256 hash;
    std::vector<char> buffer(size_t{1} << 20);
    // The atomic counter gives each position to one thread, so no two threads write the same piece
    // and no lock is needed, as long as pieces holds no pointer twice.
    for (size_t at; (at = next++) < pieces.size();) {
      auto& piece = *pieces[at];
      std::optional<Sha256Digest> digest = DigestOfFile(piece.path, hash, buffer, &piece.mode, &piece.size);
      piece.whole = digest && *digest == piece.digest;
    }
  };
  // hardware_concurrency may answer 0, which the clamp raises to 1. The calling thread works too,
  // so the loop below starts at 1: three pieces on eight cores take two extra threads.
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostHashingThreads);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads && t < pieces.size(); ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
}

// The number a name ends in from `at` on, written as we write numbers; nothing otherwise.
std::optional<int64_t> NumberAt(const std::string& name, size_t at, size_t end) {
  // A leading zero is refused, so neither "0" nor "01" is taken, and so is a text of more than six
  // characters, which keeps the number far inside int64_t.
  if (at >= end || (name[at] == '0') || end - at > 6) return std::nullopt;
  int64_t number = 0;
  auto [stop, failed] = std::from_chars(name.data() + at, name.data() + end, number);
  // Parsing has to reach end: "12x" stops at the x and gives nothing.
  if (failed != std::errc() || stop != name.data() + end) return std::nullopt;
  return number;
}

// The group and index a checksum entry names when it is a recovery file of
// the series of baseName (baseName.recI, baseName.gG.recI).
std::optional<std::pair<int64_t, int64_t>> RecoveryOf(const std::string& baseName, const std::string& name) {
  if (name.compare(0, baseName.size() + 1, baseName + ".") != 0) return std::nullopt;
  // The search runs from the back because the base name may contain ".rec" itself. For base
  // "a.rec1" and entry "a.rec1.x" it finds position 1, inside the base name, and the entry is
  // refused.
  size_t rec = name.rfind(".rec");
  if (rec == std::string::npos || rec < baseName.size()) return std::nullopt;
  std::optional<int64_t> index = NumberAt(name, rec + 4, name.size());
  if (!index) return std::nullopt;
  // With base "F", "F.rec3" has ".rec" right behind the base and gives {1, 3}. In "F.g2.rec3" it
  // stands at 4, so the text between "g" and there is the group: {2, 3}.
  if (rec == baseName.size()) return std::pair<int64_t, int64_t>{1, *index};
  size_t g = baseName.size() + 1;
  if (name[g] != 'g') return std::nullopt;
  std::optional<int64_t> group = NumberAt(name, g + 1, rec);
  if (!group) return std::nullopt;
  return std::pair<int64_t, int64_t>{*group, *index};
}

// The header at the start of the recovery file at path; nothing when it has none that can be read.
std::optional<RecoveryHeader> HeaderOf(const std::string& path) {
  File file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW), path);
  RecoveryHeaderBytes bytes{};
  // A file shorter than a header gives a short read and so counts as having none.
  bool read = file.IsOpen() && pread(file.Descriptor(), bytes.data(), bytes.size(), 0) == kRecoveryHeaderSize;
  return read ? ReadHeader(bytes.data(), bytes.size()) : std::nullopt;
}

// A second descriptor of the rebuilt file, for reading it from its start.
File ReadingFromStart(const File& file) {
  // The duplicate shares one file offset with the caller's descriptor, so reading through either
  // moves both. Two readers of the same rebuilt chunk must not take turns.
  int fd = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) RaiseReadError(file.Path(), errno);
  File copy(fd, file.Path());
  if (int error = copy.Refresh()) RaiseReadError(file.Path(), error);
  copy.Rewind();
  return copy;
}

Sha256Digest DigestOfOpen(const File& file) {
  Sha256 hash;
  std::vector<char> buffer(size_t{1} << 20);
  for (int64_t at = 0;;) {
    // Reading at explicit offsets leaves the file's own position alone. After EINTR the same
    // offset is read again, since at grows only by bytes that were hashed.
    ssize_t got = pread(file.Descriptor(), buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseReadError(file.Path(), errno);
    if (got == 0) return hash.Finish();
    hash.Update(buffer.data(), static_cast<size_t>(got));
    at += got;
  }
}

// The folder part as the base path has it, so that names read as the chunks' do.
std::string FolderPartOf(const std::string& basePath) {
  return basePath.substr(0, basePath.size() - LeafOf(basePath).size());
}

}  // namespace

std::vector<std::string> WriteRecoveryFiles(StagedSeries& staged, const std::string& basePath, int64_t count,
                                            const std::function<std::string(int64_t)>& nameOf, int64_t recoveryCount,
                                            mode_t permissions, SliceChecksums& checksums, ProgressSink& sink) {
  int64_t chunkSize = staged.OpenStaged(nameOf(0)).KnownSize();
  // In a series of one chunk this is the first chunk again, and both sizes are equal.
  int64_t lastSize = staged.OpenStaged(nameOf(count - 1)).KnownSize();
  int64_t groups = GroupCount(count, recoveryCount);
  std::vector<std::string> names;
  for (int64_t group = 1; group <= groups; ++group) {
    sink.Step({ProgressStep::kWritingRecovery, group - 1, groups, ChunkPercent(count, count)});
    sink.PumpEvents();
    if (sink.Cancelled()) throw Stopped();
    GroupPieces pieces{SliceShape(group, count, recoveryCount, chunkSize, lastSize), {}, {}, Pacing(sink)};
    std::vector<File> files;
    // The pieces keep pointers into this vector, so it must not reallocate while it grows; room
    // for the group's chunks and recovery files is taken at once.
    files.reserve(pieces.shape.dataCount + static_cast<size_t>(recoveryCount));
    for (uint32_t chunk = 0; chunk < pieces.shape.dataCount; ++chunk) {
      files.push_back(staged.OpenStaged(nameOf(pieces.shape.FirstChunk() + chunk)));
      pieces.sources.push_back(&files.back());
      pieces.targets.push_back(nullptr);
    }
    for (int64_t index = 1; index <= recoveryCount; ++index) {
      names.push_back(RecoveryName(basePath, group, index, groups));
      files.push_back(staged.Create(names.back(), permissions));
      // Sources and targets run in step, chunks first and then recovery files by index. A null
      // source with a target marks a piece to be computed; a chunk has it the other way round.
      pieces.sources.push_back(nullptr);
      pieces.targets.push_back(&files.back());
    }
    RebuildPieces(pieces);
    for (int64_t index = 1; index <= recoveryCount; ++index) {
      File& file = files[pieces.shape.dataCount + static_cast<size_t>(index - 1)];
      // The length is a header and a full chunk size, also in the group whose last chunk is
      // shorter.
      checksums.Beside(file, file.Path(), static_cast<int64_t>(kRecoveryHeaderSize) + chunkSize);
      file.CloseWritten();
    }
  }
  return names;
}

std::vector<std::string> ListedRecoveryFiles(const std::string& checksumPath, const std::string& basePath) {
  std::optional<std::vector<ChecksumEntry>> entries = ReadChecksumFile(checksumPath);
  std::vector<std::string> paths;
  if (!entries) return paths;
  // Entries are chosen by name alone; whether the files exist or match their digests is not looked
  // at here.
  for (const ChecksumEntry& entry : *entries)
    if (RecoveryOf(LeafOf(basePath), entry.name)) paths.push_back(FolderPartOf(basePath) + entry.name);
  return paths;
}

std::unique_ptr<SeriesRecovery> SeriesRecovery::For(const std::string& basePath, int64_t firstNumber) {
  std::string checksumPath = ChecksumPathOf(basePath);
  std::optional<std::vector<ChecksumEntry>> entries = ReadChecksumFile(checksumPath);
  if (!entries) return nullptr;
  std::vector<Listed> recovery;
  std::string folder = FolderPartOf(basePath);
  for (const ChecksumEntry& entry : *entries)
    if (auto place = RecoveryOf(LeafOf(basePath), entry.name))
      recovery.push_back({place->first, place->second, {folder + entry.name, entry.digest}});
  // A series without recovery files leaves here, before its chunks are looked up or a single file
  // is hashed.
  if (recovery.empty()) return nullptr;
  std::unique_ptr<SeriesRecovery> series(new SeriesRecovery(basePath, checksumPath));
  ListedChecksums listed = ChecksumsOfSeries(*entries, basePath, firstNumber, checksumPath);
  for (size_t position = 0; position < listed.chunks.size(); ++position)
    series->chunks_.push_back(
        {ChunkName(basePath, firstNumber + static_cast<int64_t>(position)), listed.chunks[position]});
  series->Check(std::move(recovery));
  return series;
}

void SeriesRecovery::Check(std::vector<Listed> recovery) {
  for (Listed& listed : recovery) {
    recovery_[{listed.group, listed.index}] = listed.piece;
    // The counts come from the highest index and group listed. If only index 1 of 2 is listed,
    // recoveryCount_ is 1, and headers that say 2 are refused below.
    recoveryCount_ = std::max(recoveryCount_, listed.index);
    groups_ = std::max(groups_, listed.group);
  }
  // These pointers reach into chunks_ and recovery_, so neither may gain or lose elements until
  // CheckDigests returns.
  std::vector<Piece*> pieces;
  for (Piece& chunk : chunks_) pieces.push_back(&chunk);
  for (auto& [place, piece] : recovery_) pieces.push_back(&piece);
  CheckDigests(pieces);
  // A recovery file whose digest matches still has to be one of this series, where the name says.
  std::map<std::pair<int64_t, int64_t>, RecoveryHeader> headers;
  for (auto& [place, piece] : recovery_) {
    if (!piece.whole) continue;
    std::optional<RecoveryHeader> header = HeaderOf(piece.path);
    piece.whole = header && header->group == place.first && header->index == place.second &&
                  GroupCount(ChunkCount(), header->recoveryCount) == groups_ &&
                  header->recoveryCount == static_cast<uint64_t>(recoveryCount_);
    if (piece.whole) headers[place] = *header;
  }
  // This has to be set before the loop below, because ShapeOf derives each group's shape from
  // header_. When it stays empty, ShapeOf gives nothing and no recovery file counts as whole.
  header_ = SeriesShape(headers);
  // And its header has to say what the whole chunks show of the series and
  // what the other recovery files say: one that does not is left out as damaged.
  for (const auto& [place, header] : headers) {
    std::optional<RecoveryHeader> expected = ShapeOf(place.first);
    // The shape carries no index of its own. The header's index was already compared with the
    // name, so taking it over lets the comparison turn on the other fields.
    if (expected) expected->index = header.index;
    recovery_[place].whole = expected && header == *expected;
  }
}

std::optional<RecoveryHeader> SeriesRecovery::SeriesShape(
    const std::map<std::pair<int64_t, int64_t>, RecoveryHeader>& headers) const {
  int64_t count = ChunkCount();
  if (count == 0) return std::nullopt;
  // Every chunk but the last has the chunk size, the one of a series of one chunk too.
  std::optional<uint64_t> chunkSize, lastSize;
  for (int64_t at = 0; at < count; ++at) {
    const Piece& chunk = chunks_[static_cast<size_t>(at)];
    if (!chunk.whole) continue;
    // A last chunk may be shorter, so it tells the chunk size only when it is also the first.
    if (at + 1 < count || at == 0) chunkSize = static_cast<uint64_t>(chunk.size);
    if (at + 1 == count) lastSize = static_cast<uint64_t>(chunk.size);
  }
  // What the chunks cannot show, the first recovery file that agrees with them says.
  for (const auto& [place, header] : headers) {
    if (chunkSize && lastSize) break;
    if (chunkSize && header.chunkSize != *chunkSize) continue;
    // For 3 chunks, a header with chunk size 100 and file size 240 gives before = 200 and last =
    // 40. With file size 190 the unsigned subtraction wraps round, which the fileSize < before
    // test catches.
    uint64_t before = static_cast<uint64_t>(count - 1) * header.chunkSize;
    uint64_t last = header.fileSize - before;
    if (header.fileSize < before || last > header.chunkSize || header.fileSize > uint64_t{INT64_MAX}) continue;
    chunkSize = header.chunkSize;
    lastSize = lastSize.value_or(last);
  }
  if (!chunkSize || !lastSize || *lastSize > *chunkSize) return std::nullopt;
  // SliceShape multiplies in signed 64 bits. As the last chunk is no larger than the others, count
  // times the chunk size bounds the whole sum, and this keeps it within INT64_MAX.
  if (*chunkSize > uint64_t{INT64_MAX} / static_cast<uint64_t>(count)) return std::nullopt;
  return SliceShape(1, count, recoveryCount_, static_cast<int64_t>(*chunkSize), static_cast<int64_t>(*lastSize));
}

std::optional<RecoveryHeader> SeriesRecovery::ShapeOf(int64_t group) const {
  if (!header_) return std::nullopt;
  RecoveryHeader shape = *header_;
  int64_t count = ChunkCount();
  // The last size is won back from the file size, 240 - 2 * 100 = 40 for three chunks.
  // lastChunkSize would not do: in the first group's shape it is the full chunk size whenever more
  // groups follow.
  int64_t lastSize = static_cast<int64_t>(shape.fileSize) - (count - 1) * static_cast<int64_t>(shape.chunkSize);
  shape = SliceShape(group, count, recoveryCount_, static_cast<int64_t>(shape.chunkSize), lastSize);
  return shape;
}

int64_t SeriesRecovery::LostChunksOf(int64_t group) const {
  int64_t length = GroupLength(recoveryCount_);
  int64_t lost = 0;
  // The bound stops a short last group at the series' end: with length 100 and 250 chunks, group 3
  // covers positions 200 to 249.
  for (int64_t at = (group - 1) * length; at < std::min(group * length, ChunkCount()); ++at)
    lost += chunks_[static_cast<size_t>(at)].whole ? 0 : 1;
  return lost;
}

int64_t SeriesRecovery::WholeRecoveryOf(int64_t group) const {
  int64_t whole = 0;
  for (int64_t index = 1; index <= recoveryCount_; ++index) {
    auto found = recovery_.find({group, index});
    whole += found != recovery_.end() && found->second.whole ? 1 : 0;
  }
  return whole;
}

std::vector<std::string> SeriesRecovery::LostNamesOf(int64_t group) const {
  std::vector<std::string> names;
  int64_t length = GroupLength(recoveryCount_);
  for (int64_t at = (group - 1) * length; at < std::min(group * length, ChunkCount()); ++at)
    if (!chunks_[static_cast<size_t>(at)].whole) names.push_back(chunks_[static_cast<size_t>(at)].path);
  for (int64_t index = 1; index <= recoveryCount_; ++index) {
    auto found = recovery_.find({group, index});
    // An index the checksum file leaves out has no piece and so no path; its name is built from
    // the series' naming instead.
    if (found == recovery_.end())
      names.push_back(RecoveryName(basePath_, group, index, groups_));
    else if (!found->second.whole)
      names.push_back(found->second.path);
  }
  return names;
}

std::vector<int64_t> SeriesRecovery::LostChunks() const {
  std::vector<int64_t> lost;
  for (size_t at = 0; at < chunks_.size(); ++at)
    if (!chunks_[at].whole) lost.push_back(static_cast<int64_t>(at));
  return lost;
}

std::vector<std::string> SeriesRecovery::LostRecoveryFiles() const {
  std::vector<std::string> lost;
  // Only listed files are counted here, while LostNamesOf also names indexes that are not listed.
  for (const auto& [place, piece] : recovery_)
    if (!piece.whole) lost.push_back(piece.path);
  return lost;
}

bool SeriesRecovery::Repairable() const {
  for (int64_t group = 1; group <= groups_; ++group) {
    int64_t lost = LostChunksOf(group);
    // Groups are judged one by one, since a spare recovery file of one group cannot stand in for a
    // missing one of another.
    if (lost > WholeRecoveryOf(group)) return false;
  }
  return true;
}

void SeriesRecovery::RefuseUnrepairable() const {
  for (int64_t group = 1; group <= groups_; ++group) {
    int64_t lost = LostChunksOf(group);
    int64_t whole = WholeRecoveryOf(group);
    if (lost <= whole) continue;
    // With F.002 and the only recovery file F.rec1 lost, the text reads "F.002 and F.rec1 are
    // missing or damaged: rebuilding 1 chunk takes 1 recovery file of the series, and 0 are
    // whole".
    std::vector<std::string> names = LostNamesOf(group);
    throw ESeriesError(Listing(names) + (names.size() == 1 ? " is" : " are") + " missing or damaged: rebuilding " +
                       Counted(lost, "chunk", "chunks") + " takes " + Counted(lost, "recovery file", "recovery files") +
                       " of " + (groups_ > 1 ? "group " + std::to_string(group) : "the series") + ", and " +
                       Counted(whole, "is", "are") + " whole");
  }
}

SeriesRecovery::Piece* SeriesRecovery::RecoveryPiece(int64_t group, int64_t index) {
  auto found = recovery_.find({group, index});
  return found == recovery_.end() ? nullptr : &found->second;
}

void SeriesRecovery::Rebuild(bool recoveryFilesToo, const MakeFile& make, ProgressSink& sink) {
  // Refusing comes before the first call of make, so a series with one hopeless group leaves no
  // half-done set of new files.
  RefuseUnrepairable();
  for (int64_t group = 1; group <= groups_; ++group) {
    bool recoveryLost = recoveryFilesToo && WholeRecoveryOf(group) < recoveryCount_;
    if (LostChunksOf(group) > 0 || recoveryLost) RebuildGroup(group, recoveryFilesToo, make, sink);
  }
}

void SeriesRecovery::RebuildGroup(int64_t group, bool recoveryFilesToo, const MakeFile& make, ProgressSink& sink) {
  sink.Step({ProgressStep::kRebuilding, group - 1, groups_, 0});
  GroupPieces pieces{*ShapeOf(group), {}, {}, Pacing(sink)};
  const RecoveryHeader& shape = pieces.shape;
  // The group's pieces in code order; a recovery file the checksum file does not list is none.
  std::vector<Piece*> all;
  for (uint32_t chunk = 0; chunk < shape.dataCount; ++chunk)
    all.push_back(&chunks_[static_cast<size_t>(shape.FirstChunk() + chunk)]);
  for (int64_t index = 1; index <= recoveryCount_; ++index) all.push_back(RecoveryPiece(group, index));
  std::vector<File> sources;
  sources.reserve(all.size());
  // The last whole piece in code order decides the mode. Sources are therefore gone through
  // completely before the loop that makes files; 0600 stays only when no piece is whole.
  mode_t mode = 0600;
  for (Piece* piece : all) {
    if (piece && piece->whole) mode = piece->mode;
    // A lost piece gets an empty File, so that positions in sources, targets and all keep
    // matching. The reserve above keeps the pointers to these elements valid.
    sources.push_back(piece && piece->whole ? OpenForReading(piece->path) : File());
    pieces.sources.push_back(sources.back().IsOpen() ? &sources.back() : nullptr);
  }
  std::vector<std::pair<Piece*, File*>> made;
  for (size_t at = 0; at < all.size(); ++at) {
    Piece* piece = all[at];
    bool wanted = piece && !piece->whole && (at < shape.dataCount || recoveryFilesToo);
    pieces.targets.push_back(nullptr);
    if (!wanted) continue;
    File& file = make(piece->path, mode);
    pieces.targets.back() = &file;
    made.push_back({piece, &file});
    // Only the address is kept, so the caller's File has to stay in place for as long as
    // OpenRebuilt may be called. It is noted before the digest check, and counts only once Rebuild
    // has returned without throwing.
    if (at < shape.dataCount) rebuiltChunks_[shape.FirstChunk() + static_cast<int64_t>(at)] = &file;
    rebuiltOrder_.push_back(piece->path);
  }
  RebuildPieces(pieces);
  for (auto& [piece, file] : made)
    if (DigestOfOpen(*file) != piece->digest)
      throw ESeriesError(piece->path + " rebuilt does not match its checksum in " + checksumPath_);
}

File SeriesRecovery::OpenRebuilt(int64_t position) const {
  auto found = rebuiltChunks_.find(position);
  return found == rebuiltChunks_.end() ? File() : ReadingFromStart(*found->second);
}

std::vector<std::string> SeriesRecovery::RebuiltNames() const {
  std::vector<std::string> chunks, others;
  // Files are noted group by group, so a recovery file of group 1 can stand before a chunk of
  // group 2. Sorting into two lists puts chunks first and keeps the order within each.
  for (const std::string& path : rebuiltOrder_) {
    bool chunk = std::any_of(chunks_.begin(), chunks_.end(), [&](const Piece& piece) { return piece.path == path; });
    (chunk ? chunks : others).push_back(path);
  }
  chunks.insert(chunks.end(), others.begin(), others.end());
  return chunks;
}

std::optional<std::string> RepairabilityOf(const std::string& basePath, int64_t firstNumber) {
  std::unique_ptr<SeriesRecovery> series = SeriesRecovery::For(basePath, firstNumber);
  if (!series) return std::nullopt;
  auto chunks = static_cast<int64_t>(series->LostChunks().size());
  auto recovery = static_cast<int64_t>(series->LostRecoveryFiles().size());
  // The chunk count is given even when it is 0, as in "repairable (0 chunks and 1 recovery file
  // lost)"; recovery files are mentioned only when some are lost.
  std::string lost = Counted(chunks, "chunk", "chunks");
  if (recovery > 0) lost += " and " + Counted(recovery, "recovery file", "recovery files");
  return (series->Repairable() ? "repairable (" : "not repairable (") + lost + " lost)";
}

NoticeText StaleRecoveryText(const std::vector<std::string>& paths) {
  return {
      Listing(paths) + (paths.size() == 1 ? " of an earlier series was removed" : " of an earlier series were removed"),
      "", paths};
}

NoticeText RebuiltText(const std::vector<std::string>& paths) {
  return {"Rebuilt " + Listing(paths) + " from the recovery files", "", paths};
}

}  // namespace varnop
