// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <memory>

#include "chunks/files/FileServices.h"

namespace varnop {

// Chunks up to this size are cut from memory: for a few bytes, setting up an
// in-kernel copy costs more than the copy, and one read serves many chunks.
inline constexpr int64_t kReadAheadChunkLimit = 64 * 1024;

// Reads a file ahead in large portions and hands its bytes on from memory, in
// order. The file's own position stays at the end of what was read. The
// blocks of zeros of a sparse file stay holes in a regular target that has no
// bytes yet where they go.
class ReadAhead {
public:
  ReadAhead();

  // Writes the next count bytes of `from`, from position on, to `to`; returns
  // how many, fewer only where `from` now ends. position is where the last
  // call left off (0 at first). A failed read raises EReadError naming
  // `from`, a failed or short write EWriteError naming `to`.
  int64_t CopyTo(File& from, File& to, int64_t position, int64_t count);

private:
  // Keeps what the buffer holds from position on and reads as much more as fits.
  void Fill(File& from, int64_t position);

  std::unique_ptr<char[]> buffer_;
  int64_t start_ = 0;  // the file's offset of the buffer's first byte
  int64_t held_ = 0;   // how many bytes the buffer holds
};

}  // namespace varnop
