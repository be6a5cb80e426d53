// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The series checks where they meet the disk: which chunk names a folder
// holds, and what a join takes as its series.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chunks/rules/ProgressSink.h"

namespace varnop {

// What a join takes as its series.
struct SeriesRules {
  int64_t firstNumber = 0;
  // How many chunks a checksum file lists; none: up to the first missing number.
  std::optional<int64_t> listedCount;
  std::string checksumPath;  // the file that lists them, for the notice of chunks it leaves out
  bool allowUnequalSizes = false;
  // A chunk the join has rebuilt in place of a missing or damaged one, by its
  // number: true with the rebuilt file's status, which then stands for it.
  std::function<bool(int64_t number, struct stat& status)> rebuilt;
};

// Finds the chunks of basePath's series and hands each one's status to
// `found`, in order. Before anything is written it refuses, naming the chunk:
// a listed chunk that is missing, a gap (a chunk numbered above the first
// missing one is present: EFOpenError for the missing one), and a chunk of a
// size no slice writes (ESeriesError) unless unequal sizes are allowed.
// Returns what the user should know of chunk names after the last listed
// one, if anything.
std::optional<NoticeText> FindCheckedSeries(const std::string& basePath, const SeriesRules& rules,
                                            const std::function<void(const struct stat&)>& found);

// True when the folder of basePath holds a chunk of its series numbered above
// `missing` (a non-directory under the name ChunkName gives it).
bool ChunkPresentAbove(const std::string& basePath, int64_t missing);

// The highest number of a chunk of basePath's series present above `above`;
// nothing when there is none; in *count, when asked, how many are present.
// Reads the folder as ChunkPresentAbove does.
std::optional<int64_t> HighestChunkAbove(const std::string& basePath, int64_t above, int64_t* count = nullptr);

// The number of the last chunk present from `number` on, up to the first
// missing one; nothing when `number` itself is missing.
std::optional<int64_t> LastPresentFrom(const std::string& basePath, int64_t number);

// After a slice wrote the chunks numbered firstNumber to next - 1, names on
// the sink those that follow them, left from an earlier, longer series.
// checksumPath is the checksum file the slice wrote, empty when none.
void NoticeStaleChunks(const std::string& basePath, int64_t next, const std::string& checksumPath, ProgressSink& sink);

// The chunk names that continue a new series, numbered from next up to the
// first missing one: left from an earlier, longer series.
struct StaleChunks {
  std::vector<int64_t> files;         // regular files, which go with the new series' commit
  std::vector<int64_t> others;        // names of another kind, which stay
  std::vector<std::string> recovery;  // recovery files of the earlier series, which go with them
};
StaleChunks FindStaleChunks(const std::string& basePath, int64_t next);

// The recovery files of an earlier series of basePath that a new slice
// leaves behind: those the earlier checksum file at checksumPath lists that
// are regular files and not among `written`, the paths the slice writes.
std::vector<std::string> FindStaleRecoveryFiles(const std::string& checksumPath, const std::string& basePath,
                                                const std::vector<std::string>& written);

// Names on the sink the stale chunks: those removed, and those that stayed;
// then the stale recovery files removed.
// checksumPath is the checksum file the slice wrote, empty when none.
void NoticeStaleChunks(const std::string& basePath, const StaleChunks& stale, const std::string& checksumPath,
                       ProgressSink& sink);

// True when the checksum file at path lists a chunk of basePath's series.
// Errors as ReadChecksumFile gives them.
bool ListsChunks(const std::string& checksumPath, const std::string& basePath);

}  // namespace varnop
