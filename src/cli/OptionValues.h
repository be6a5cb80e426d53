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

// The chunk size of a --bytes text, read as split -b reads its size: a whole
// number of bytes and an optional unit, K, M, G, T, P, E (or KiB, MiB, ...)
// for powers of 1024, KB, MB, GB, TB, PB, EB for powers of 1000. "4G",
// "4095M" and "700MB" are sizes; a size past the signed 64-bit range is none.
int64_t ChunkSizeOfBytes(const std::string& text);

// The first chunk number of a --start text: a whole number from 0.
int64_t FirstNumberOf(const std::string& text);

// The recovery files per group of a --recovery text: a whole number from 1 to 255.
int64_t RecoveryCountOf(const std::string& text);

}  // namespace varnop::cli
