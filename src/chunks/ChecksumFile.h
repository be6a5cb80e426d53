// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Checksum files in sha256sum's format, so that sha256sum -c checks what we
// write and we check what it writes.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/Sha256.h"

namespace varnop {

// One line: the file it names, relative to the checksum file's folder, and
// the digest it gives that file.
struct ChecksumEntry {
  std::string name;
  Sha256Digest digest{};
  int64_t line = 0;  // counted from 1
};

// The lines of a checksum file: "HEX  NAME" ("HEX *NAME" in binary mode) or
// the tagged "SHA256 (NAME) = HEX". A line that begins with "\" has its name
// escaped, "\\" for a backslash, "\n" for a newline and "\r" for a carriage
// return. As sha256sum does, empty lines are passed over and a line may end
// in a carriage return. ESeriesError naming the checksum file and the first
// line that is none of these.
std::vector<ChecksumEntry> ParseChecksums(std::string_view text, const std::string& checksumPath);

// The line sha256sum writes for a file of that name, with its newline.
std::string ChecksumLine(const Sha256Digest& digest, const std::string& name);

// The checksum file of a series: basePath.sha256, beside the chunks.
std::string ChecksumPathOf(const std::string& basePath);

// What a checksum file says of one series.
struct ListedChecksums {
  std::vector<Sha256Digest> chunks;   // chunks[k] is the series' chunk firstNumber + k
  std::optional<Sha256Digest> whole;  // the joined file's
  bool Empty() const { return chunks.empty() && !whole; }
};

// The entries that name basePath's file or the chunks of its series, numbered
// from firstNumber; entries of other files are left aside. The chunks listed
// must follow each other from firstNumber on, and no file may be given two
// different digests: ESeriesError otherwise.
ListedChecksums ChecksumsOfSeries(const std::vector<ChecksumEntry>& entries, const std::string& basePath,
                                  int64_t firstNumber, const std::string& checksumPath);

// The entries of the checksum file at path; nothing when no file is there,
// or can be (a folder, a name too long for the system).
// EFOpenError when it cannot be opened, EReadError when it cannot be read,
// ESeriesError when it is not in the format.
std::optional<std::vector<ChecksumEntry>> ReadChecksumFile(const std::string& path);

// Writes text as the file at path, which appears whole or not at all, as
// every output does (NewFile), flushed to stable storage first when `flush`.
// Gets the read and write bits of permissions (less the umask). EFCreateError
// or EWriteError naming path on failure.
void WriteChecksumFile(const std::string& path, const std::string& text, mode_t permissions, bool flush);

}  // namespace varnop
