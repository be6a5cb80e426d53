// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The rules a found series must keep before it is joined, as functions of the
// names and sizes found: a series with a gap, or with chunks of sizes no slice
// writes, is not the file that was sliced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ProgressSink.h"

namespace varnop {

// How a chunk breaks the size rule: every chunk before the last has the first
// chunk's size, and the last is not larger, nor empty unless it is the only one.
struct SizeBreak {
  enum class Kind { Shorter, Longer, Empty };
  int64_t position = 0;  // counted from the series' first chunk
  Kind kind = Kind::Shorter;
  int64_t size = 0;      // the chunk's
  int64_t expected = 0;  // the first chunk's
};

// Takes the sizes of a series in order and keeps only what the rule needs, so
// that a series of any length costs the same.
class SeriesSizes {
public:
  void Add(int64_t size);
  // The first chunk that breaks the rule, once every chunk has been added.
  std::optional<SizeBreak> FirstBreak() const;

private:
  int64_t count_ = 0;
  int64_t first_ = 0;
  int64_t last_ = 0;
  std::optional<SizeBreak> beforeLast_;  // the first break among the chunks before the last
};

// Raises the break as an ESeriesError naming the chunk and why. The chunks of
// basePath's series are numbered from firstNumber.
[[noreturn]] void RaiseSizeBreak(const SizeBreak& broken, const std::string& basePath, int64_t firstNumber);

// The chunks numbered first to last of basePath's series, as one text: the
// name alone when they are one.
std::string ChunkRangeText(const std::string& basePath, int64_t first, int64_t last);

// A notice that starts with the chunks first to last, then text; it names
// those chunks and checksumPath (when not empty) as the files it speaks of.
NoticeText ChunkRangeNotice(const std::string& basePath, int64_t first, int64_t last, const std::string& text,
                            const std::string& checksumPath);

// What a slice says of the chunk names it found after its last chunk, first to
// last, left from an earlier, longer series. checksumPath is the checksum file
// it wrote, empty when none: a join then leaves them out instead of refusing.
NoticeText StaleChunksNotice(const std::string& basePath, int64_t first, int64_t last, const std::string& checksumPath);

// What a join says of chunk names found after the last one its checksum file lists.
NoticeText UnlistedChunksNotice(const std::string& basePath, int64_t first, int64_t last,
                                const std::string& checksumPath);

}  // namespace varnop
