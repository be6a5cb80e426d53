// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The values of the options that take a whole number.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnop::cli {

// A value an option cannot take; what() names it and says what it can take.
// It is an error of the run, not of its usage, as coreutils has it.
class OptionValueError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The chunk size of a --bytes text, read as split -b reads its size: leading
// white space and a '+' allowed, a whole number of bytes (1 when only a unit
// is given) and an optional unit: b for 512, K or k, M or m, G, T, P, E for
// powers of 1024 (also KiB, MiB, ...), KB, MB, ... (or KD, MD, ...) for
// powers of 1000. "4G", "4095m", "2b" and "700MB" are sizes; one past the
// signed 64-bit range is none. 0 is returned as it is, for the run to refuse.
int64_t ChunkSizeOfBytes(const std::string& text);

// The number of chunks of a --number text: a whole number from 1.
int64_t ChunkCountOf(const std::string& text);

// The chunk size that cuts `size` bytes into at most `count` chunks: the
// size divided by count, rounded up, so that only the last chunk is
// smaller; 1 for an empty file, which is one empty chunk.
int64_t ChunkSizeForCount(int64_t size, int64_t count);

// The first chunk number of a --start text: a whole number from 0.
int64_t FirstNumberOf(const std::string& text);

// The recovery files per group of a --recovery text: a whole number from 1 to 255.
int64_t RecoveryCountOf(const std::string& text);

}  // namespace varnop::cli
