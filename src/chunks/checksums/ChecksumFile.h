// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Checksum files in sha256sum's format, so that sha256sum -c checks what we
// write and we check what it writes.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/checksums/Sha256.h"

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

// Gathers, entry by entry, those that name basePath's file or the chunks of
// its series numbered from firstNumber; entries of other files are left aside.
class SeriesListing {
public:
  SeriesListing(std::string basePath, int64_t firstNumber, std::string checksumPath);
  // ESeriesError when the entry gives a file a second, different digest.
  void Take(const ChecksumEntry& entry);
  // The chunks listed must follow each other from firstNumber on, and a file
  // that lists chunks lists the whole file too, the line a slice writes last:
  // without it the file was cut short. ESeriesError otherwise.
  ListedChecksums Finish();

private:
  std::string basePath_;
  std::string baseName_;
  int64_t firstNumber_;
  std::string checksumPath_;
  std::map<int64_t, Sha256Digest> chunks_;
  std::optional<Sha256Digest> whole_;
};

// The entries of basePath's series, as SeriesListing takes them.
ListedChecksums ChecksumsOfSeries(const std::vector<ChecksumEntry>& entries, const std::string& basePath,
                                  int64_t firstNumber, const std::string& checksumPath);

// The longest line a checksum file may have: room for a name of the longest
// path the system takes, every byte of it escaped. A longer one is no line
// of sha256sum's.
inline constexpr size_t kLongestChecksumLine = 2 * 4096 + 128;

// Hands each entry of the checksum file at path to `take`, in order, reading
// it line by line, so that a file of any length costs the memory of one line;
// false, with nothing handed, when no file is there, or can be (a folder, a
// name too long for the system). EFOpenError when it cannot be opened,
// EReadError when any read of it fails, ESeriesError when it is not in the format.
bool ReadChecksumFile(const std::string& path, const std::function<void(ChecksumEntry&&)>& take);

// Every entry of the checksum file at path, as the call above reads them.
std::optional<std::vector<ChecksumEntry>> ReadChecksumFile(const std::string& path);

// What the checksum file at checksumPath says of basePath's series; nothing
// when no file is there. Errors as ReadChecksumFile and SeriesListing raise them.
std::optional<ListedChecksums> ReadSeriesChecksums(const std::string& checksumPath, const std::string& basePath,
                                                   int64_t firstNumber);

// Writes text as the file at path, which appears whole or not at all, as
// every output does (NewFile), flushed to stable storage first when `flush`.
// Gets the read and write bits of permissions (less the umask). EFCreateError
// or EWriteError naming path on failure.
void WriteChecksumFile(const std::string& path, const std::string& text, mode_t permissions, bool flush);

}  // namespace varnop
