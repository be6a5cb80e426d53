// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Checks a series without joining it: which chunks are there and sound, and
// which must be fetched again. Reads only; writes, creates and deletes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnop {

enum class CheckVerdict {
  Sound,       // its bytes match the checksum file
  Damaged,     // its bytes differ from the checksum file's
  Missing,     // listed, or below a chunk that is there, and not there
  Unreadable,  // there, but it cannot be opened or read
  Unlisted,    // there, after the last chunk the checksum file lists
  Present,     // there, with no checksum to check its bytes against
  WrongSize,   // there, with no checksum, of a size no slice writes
};

// One name of the series and what the check found of it.
struct CheckedName {
  std::string path;
  int64_t number = 0;  // the chunk's number; unused for the joined file
  CheckVerdict verdict = CheckVerdict::Present;
  std::string reason;  // Unreadable: the system's words; WrongSize: the sizes
};

struct SeriesCheck {
  std::string basePath;
  int64_t firstNumber = 0;
  // The checksum file that lists the chunks; empty when there is none, and
  // the bytes were then not verified.
  std::string checksumPath;
  // The chunks in order: those listed (or, without a checksum file, those up
  // to the highest number there), then those after them that are not listed.
  std::vector<CheckedName> chunks;
  // The joined file, when it is there and the checksum file lists it.
  std::optional<CheckedName> whole;

  bool Verified() const { return !checksumPath.empty(); }
  // The chunks of the series proper: listed ones, or those up to the highest there.
  int64_t SeriesCount() const;
  int64_t Counted(CheckVerdict verdict) const;
  // True when every chunk of the series is there and, where it can be told,
  // sound, and the joined file, where it is checked, too.
  bool Sound() const;
};

// Checks basePath's series, numbered from firstNumber, against the checksum
// file basePath.sha256 where it lists the chunks; the digests of several
// chunks at once, as many threads as ChunkHashingThreads gives, each holding
// one chunk open. Without a checksum file it checks what names and sizes tell.
// Raises what reading the checksum file raises (ESeriesError for a file cut
// short or not in the format, EReadError, EFOpenError), and EFOpenError
// naming the first chunk when nothing of the series is there at all.
SeriesCheck CheckSeries(const std::string& basePath, int64_t firstNumber);

// What is wrong with the series, group by group, each name as `shown` gives
// it; after the first of a group a chunk is named by its number alone:
// "movie.avi.047 damaged, movie.avi.048 and .050 missing". Empty when nothing is.
std::string ProblemsText(const SeriesCheck& check, const std::function<std::string(const std::string&)>& shown);

// The problems of the series as a checked join names them beside its error:
// "F.sha256 finds F.001 damaged, F.003 missing"; empty when it finds none, or
// when the series cannot be checked.
std::string DamageOfSeries(const std::string& basePath, int64_t firstNumber);

}  // namespace varnop
