// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/SeriesChecks.h"

#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop {

// Checks the sizes of a chunk series in one pass and words what is found. Add takes the sizes in
// series order, and FirstBreak treats the latest as the last chunk, so its answer holds only after
// the final Add. RaiseSizeBreak turns that answer into an error, while the notice functions join a
// chunk range to a text.
void SeriesSizes::Add(int64_t size) {
  if (count_ == 0) first_ = size;
  // The chunk added before is not the last one any more.
  if (count_ >= 2 && !beforeLast_ && last_ != first_)
    beforeLast_ =
        SizeBreak{count_ - 1, last_ < first_ ? SizeBreak::Kind::Shorter : SizeBreak::Kind::Longer, last_, first_};
  // Not judged yet, since a shorter chunk is allowed at the end: 5, 5, 3 passes, but a further 5
  // makes the 3 a Shorter break at position 2.
  last_ = size;
  ++count_;
}

std::optional<SizeBreak> SeriesSizes::FirstBreak() const {
  if (beforeLast_) return beforeLast_;
  // A lone chunk may have any size, even 0.
  if (count_ < 2) return std::nullopt;
  if (last_ > first_) return SizeBreak{count_ - 1, SizeBreak::Kind::Longer, last_, first_};
  if (last_ == 0) return SizeBreak{count_ - 1, SizeBreak::Kind::Empty, last_, first_};
  return std::nullopt;
}

void RaiseSizeBreak(const SizeBreak& broken, const std::string& basePath, int64_t firstNumber) {
  // position counts from 0: in a series numbered from 1, position 2 is chunk ".003".
  std::string chunk = ChunkName(basePath, firstNumber + broken.position);
  std::string first = ChunkName(basePath, firstNumber);
  std::string sizes = " (" + std::to_string(broken.size) + " bytes against " + std::to_string(broken.expected) + ")";
  switch (broken.kind) {
    case SizeBreak::Kind::Shorter: throw ESeriesError("Chunk " + chunk + " is shorter than " + first + sizes);
    case SizeBreak::Kind::Longer: throw ESeriesError("Chunk " + chunk + " is longer than " + first + sizes);
    // Leaves the switch for the throw below it, so that no path returns from a [[noreturn]]
    // function.
    case SizeBreak::Kind::Empty: break;
  }
  throw ESeriesError("Chunk " + chunk + " is empty");
}

std::string ChunkRangeText(const std::string& basePath, int64_t first, int64_t last) {
  if (first == last) return ChunkName(basePath, first);
  return ChunkName(basePath, first) + " to " + ChunkName(basePath, last);
}

NoticeText ChunkRangeNotice(const std::string& basePath, int64_t first, int64_t last, const std::string& text,
                            const std::string& checksumPath) {
  std::vector<std::string> names{ChunkName(basePath, first)};
  if (last != first) names.push_back(ChunkName(basePath, last));
  if (!checksumPath.empty()) names.push_back(checksumPath);
  // The empty reason makes Line() give the text without brackets.
  return {ChunkRangeText(basePath, first, last) + text, "", std::move(names)};
}

NoticeText StaleChunksNotice(const std::string& basePath, int64_t first, int64_t last,
                             const std::string& checksumPath) {
  // Picks singular or plural wording; each text starts with a space because the chunk names go
  // directly before it.
  bool one = first == last;
  std::string text = std::string(one ? " remains" : " remain") + " from an earlier series: ";
  if (!checksumPath.empty())
    text += std::string("a join leaves ") + (one ? "it" : "them") + " out, as " + checksumPath + " lists the series";
  else
    text += std::string("a join refuses the series until ") + (one ? "it is" : "they are") + " removed";
  return ChunkRangeNotice(basePath, first, last, text, checksumPath);
}

NoticeText UnlistedChunksNotice(const std::string& basePath, int64_t first, int64_t last,
                                const std::string& checksumPath) {
  std::string text =
      std::string(first == last ? " is" : " are") + " not listed in " + checksumPath + ": left out of the join";
  return ChunkRangeNotice(basePath, first, last, text, checksumPath);
}

}  // namespace varnop
