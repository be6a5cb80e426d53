// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/ChecksumRun.h"

#include <utility>

#include "chunks/files/NewFiles.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Computes the digests a slice lists in its checksum file, and compares those of a join with the
// ones listed. Both classes feed the same bytes to two hashers, one ending a digest with each
// chunk, the other running on through the chunks to a single digest. A join has to call Start or
// StartAhead first, then pass its chunks in order, and call Finish last; a digest that differs
// raises an ESeriesError.
[[noreturn]] void RaiseMismatch(const std::string& path, const std::string& checksumPath) {
  throw ESeriesError(path + " does not match its checksum in " + checksumPath);
}

}  // namespace

SliceChecksums::SliceChecksums(std::string checksumPath, std::string wholeName)
    : checksumPath_(std::move(checksumPath)), wholeName_(std::move(wholeName)), chunks_(ChunkHashingThreads()) {}

void SliceChecksums::Written(const File& chunk, const std::string& chunkName, int64_t length) {
  std::shared_ptr<const File> shared = SharedForHashing(chunk);
  names_.push_back(LeafOf(chunkName));
  chunks_.Add(shared, 0, length, true);
  // False keeps the digest of the whole file open for the next chunk; Write closes it.
  whole_.Add(shared, 0, length, false);
  for (const Sha256Digest& digest : chunks_.TakeReady()) digests_.push_back(digest);
}

void SliceChecksums::Beside(const File& file, const std::string& name, int64_t length) {
  names_.push_back(LeafOf(name));
  // Hashed by itself and kept out of whole_: the file gets a line of its own, but its bytes are no
  // part of the joined file.
  chunks_.Add(SharedForHashing(file), 0, length, true);
}

void SliceChecksums::Write(mode_t permissions, bool flush) {
  // An empty last piece closes the digest, since Written is not told which chunk is the last.
  whole_.Add(nullptr, 0, 0, true);
  for (const Sha256Digest& digest : chunks_.Finish()) digests_.push_back(digest);
  std::vector<Sha256Digest> whole = whole_.Finish();
  std::string text;
  // Pairs by index: each name was added along with its piece, so digests must be gathered in that
  // same order.
  for (size_t index = 0; index < names_.size(); ++index) text += ChecksumLine(digests_[index], names_[index]);
  text += ChecksumLine(whole.front(), wholeName_);
  WriteChecksumFile(checksumPath_, text, permissions, flush);
}

std::unique_ptr<JoinChecksums> JoinChecksums::For(const std::string& basePath, int64_t firstNumber) {
  std::string checksumPath = ChecksumPathOf(basePath);
  std::optional<ListedChecksums> listed = ReadSeriesChecksums(checksumPath, basePath, firstNumber);
  if (!listed || listed->Empty()) return nullptr;  // about other files: not ours to judge
  return std::unique_ptr<JoinChecksums>(
      new JoinChecksums(basePath, firstNumber, std::move(checksumPath), std::move(*listed)));
}

JoinChecksums::JoinChecksums(std::string basePath, int64_t firstNumber, std::string checksumPath,
                             ListedChecksums listed)
    : basePath_(std::move(basePath)),
      firstNumber_(firstNumber),
      checksumPath_(std::move(checksumPath)),
      listed_(std::move(listed)) {}

std::optional<int64_t> JoinChecksums::ListedCount() const {
  if (listed_.chunks.empty()) return std::nullopt;
  return static_cast<int64_t>(listed_.chunks.size());
}

void JoinChecksums::Start(const File& joined, int64_t count) {
  // Kept because Appended hashes the bytes from the joined file, not from the chunks.
  joined_ = SharedForHashing(joined);
  count_ = count;
  if (!listed_.chunks.empty()) chunks_.emplace(ChunkHashingThreads());
  if (listed_.whole) whole_.emplace();
}

void JoinChecksums::StartAhead(int64_t count) {
  count_ = count;
  if (!listed_.chunks.empty()) chunks_.emplace(ChunkHashingThreads());
  if (listed_.whole) whole_.emplace();
}

void JoinChecksums::HashAhead(const File& chunk, int64_t position, int64_t length) {
  std::shared_ptr<const File> shared = SharedForHashing(chunk);
  if (chunks_) chunks_->Add(shared, 0, length, true);
  if (whole_) whole_->Add(shared, 0, length, position == count_ - 1);
}

void JoinChecksums::CheckNext() {
  if (chunks_) Compare({chunks_->Next()});
}

void JoinChecksums::Appended(int64_t position, int64_t offset, int64_t length) {
  if (chunks_) chunks_->Add(joined_, offset, length, true);
  // The last chunk closes the whole digest: with a count of 3 that is position 2.
  if (whole_) whole_->Add(joined_, offset, length, position == count_ - 1);
}

void JoinChecksums::Compare(const std::vector<Sha256Digest>& digests) {
  for (const Sha256Digest& digest : digests) {
    // checked_ runs on from call to call, so digests must come in chunk order. With firstNumber 1,
    // the third is compared with chunks[2] and named as chunk 3.
    if (digest != listed_.chunks[checked_])
      RaiseMismatch(ChunkName(basePath_, firstNumber_ + static_cast<int64_t>(checked_)), checksumPath_);
    ++checked_;
  }
}

void JoinChecksums::CheckSoFar() {
  if (chunks_) Compare(chunks_->TakeReady());
}

void JoinChecksums::Finish(const std::string& joinedPath) {
  // Chunks go first, so that damage is reported by the chunk's name before the joined file's.
  if (chunks_) Compare(chunks_->Finish());
  if (!whole_) return;
  std::vector<Sha256Digest> whole = whole_->Finish();
  if (whole.empty() || whole.front() != *listed_.whole) RaiseMismatch(joinedPath, checksumPath_);
}

}  // namespace varnop
