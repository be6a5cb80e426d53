// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <memory>

#include "chunks/files/CopyBytes.h"
#include "chunks/files/FileServices.h"

namespace varnop {

// Hands on the bytes of a stream (a pipe, a terminal, standard input) whose
// length is known only once it ends. Reads from a pipe come in pieces of any
// size; each copy is filled to its count across them, and only a read of 0
// bytes is the end. A byte read to learn whether more follows is kept for the
// next copy.
class StreamReader {
public:
  explicit StreamReader(File& stream);

  // Writes the next bytes of the stream to `to`, up to count of them; returns
  // how many, fewer only where the stream ended. progress hears between the
  // portions how many are written. A failed read raises EReadError naming the
  // stream, a failed or short write EWriteError naming `to`.
  int64_t CopyTo(File& to, int64_t count, const CopyProgress& progress);

  // True when the stream gives at least one more byte; waits for it.
  bool HasMore();

private:
  void Fill();

  File& stream_;
  std::unique_ptr<char[]> buffer_;
  int64_t start_ = 0;  // where the bytes not handed on yet begin in the buffer
  int64_t held_ = 0;   // how many of them there are
  bool ended_ = false;
};

}  // namespace varnop
