// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Checksums while a run copies: a slice hashes each chunk it wrote and the
// whole series for its checksum file; a join checks what it wrote against
// the checksum file beside the series. The hashing runs beside the copy: the
// chunks' digests on several threads, the whole file's on one of its own.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/HashQueue.h"
#include "chunks/files/FileServices.h"

namespace varnop {

class SliceChecksums {
public:
  // For a checksum file at checksumPath; the line of the whole names it wholeName.
  SliceChecksums(std::string checksumPath, std::string wholeName);

  const std::string& Path() const { return checksumPath_; }
  // After chunk's bytes are written, length of them, and before it is closed:
  // its line names it chunkName.
  void Written(const File& chunk, const std::string& chunkName, int64_t length);
  // The same for a file beside the chunks that is no part of the whole.
  void Beside(const File& file, const std::string& name, int64_t length);
  // Waits for the hashes and writes the checksum file: a line per chunk in
  // order, then one for the whole.
  void Write(mode_t permissions, bool flush);

private:
  std::string checksumPath_;
  std::string wholeName_;
  std::vector<std::string> names_;
  std::vector<Sha256Digest> digests_;  // of the chunks hashed so far, in order
  HashQueue chunks_;
  HashQueue whole_;
};

class JoinChecksums {
public:
  // What the checksum file of basePath's series says of it; nothing when no
  // such file is there or it names neither the file nor its chunks.
  static std::unique_ptr<JoinChecksums> For(const std::string& basePath, int64_t firstNumber);

  const std::string& Path() const { return checksumPath_; }
  // How many chunks the file lists: then exactly the series; none when it lists only the whole.
  std::optional<int64_t> ListedCount() const;
  // Before the first chunk is appended to joined, the series being count chunks.
  void Start(const File& joined, int64_t count);
  // After the chunk at position (from the series' first) is appended, at
  // offset in the joined file, length bytes.
  void Appended(int64_t position, int64_t offset, int64_t length);
  // ESeriesError naming the first chunk known by now not to match.
  void CheckSoFar();
  // Waits for the hashes: ESeriesError naming the first chunk that does not
  // match, or joinedPath when the whole does not.
  void Finish(const std::string& joinedPath);

  // A join into a stream, which cannot be read back, hashes the chunks from
  // their own files instead, each before its bytes are written out.
  // Before the first chunk is hashed, the series being count chunks.
  void StartAhead(int64_t count);
  // Hashes the chunk at position from its start, length bytes, beside the
  // run, for its own digest and the whole's; the chunks come in order.
  void HashAhead(const File& chunk, int64_t position, int64_t length);
  // Waits for the next chunk's digest: ESeriesError naming it when it does not match.
  void CheckNext();

private:
  JoinChecksums(std::string basePath, int64_t firstNumber, std::string checksumPath, ListedChecksums listed);
  void Compare(const std::vector<Sha256Digest>& digests);

  std::string basePath_;
  int64_t firstNumber_;
  std::string checksumPath_;
  ListedChecksums listed_;
  int64_t count_ = 0;
  size_t checked_ = 0;  // chunks compared so far
  std::shared_ptr<const File> joined_;
  std::optional<HashQueue> chunks_;
  std::optional<HashQueue> whole_;
};

}  // namespace varnop
