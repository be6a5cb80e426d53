// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/SeriesFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/FileServices.h"
#include "chunks/files/NewFiles.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/SeriesChecks.h"

namespace varnop {
namespace {

void RaiseMissing(const std::string& basePath, int64_t number) { RaiseCannotOpen(ChunkName(basePath, number), ENOENT); }

}  // namespace

namespace {

// Hands the number of each chunk of basePath's series present above `above`
// to `take`, in the folder's order, until it answers false.
template <typename Take>
void ForEachChunkAbove(const std::string& basePath, int64_t above, Take take) {
  // One entry at a time: a folder of a million chunks needs no list of their
  // names. One that cannot be listed leaves a gap unknown, so the join stops
  // before it writes anything.
  std::string folder = FolderOf(basePath);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
  if (!directory) RaiseCannotOpen(folder, errno);
  std::string leaf = LeafOf(basePath);
  errno = 0;
  while (const dirent* entry = readdir(directory.get())) {
    std::optional<int64_t> number = ChunkNumberOf(leaf, entry->d_name);
    if (number && *number > above && FilePresent(ChunkName(basePath, *number)) && !take(*number)) return;
    errno = 0;
  }
  if (errno != 0) RaiseReadError(folder, errno);
}

}  // namespace

bool ChunkPresentAbove(const std::string& basePath, int64_t missing) {
  bool present = false;
  ForEachChunkAbove(basePath, missing, [&](int64_t) { return !(present = true); });
  return present;
}

std::optional<int64_t> HighestChunkAbove(const std::string& basePath, int64_t above, int64_t* count) {
  std::optional<int64_t> highest;
  int64_t found = 0;
  ForEachChunkAbove(basePath, above, [&](int64_t number) {
    highest = std::max(highest.value_or(number), number);
    ++found;
    return true;
  });
  if (count) *count = found;
  return highest;
}

std::optional<int64_t> LastPresentFrom(const std::string& basePath, int64_t number) {
  if (!FilePresent(ChunkName(basePath, number))) return std::nullopt;
  while (number < INT64_MAX && FilePresent(ChunkName(basePath, number + 1))) ++number;
  return number;
}

std::optional<NoticeText> FindCheckedSeries(const std::string& basePath, const SeriesRules& rules,
                                            const std::function<void(const struct stat&)>& found) {
  SeriesSizes sizes;
  // Only a regular file tells its size by its status; any other kind is
  // judged when it is opened.
  bool sized = true;
  int64_t number = rules.firstNumber;  // the first number not found
  // A chunk numbered with the largest count is the last a series can have.
  bool atTheLast = false;
  for (;; ++number) {
    if (rules.listedCount && number - rules.firstNumber == *rules.listedCount) break;
    struct stat status {};
    bool rebuilt = rules.rebuilt && rules.rebuilt(number, status);
    if (!rebuilt && !FilePresent(ChunkName(basePath, number), &status)) {
      if (rules.listedCount) RaiseMissing(basePath, number);
      break;
    }
    sized = sized && S_ISREG(status.st_mode);
    sizes.Add(status.st_size);
    found(status);
    atTheLast = number == INT64_MAX;
    if (atTheLast) break;
  }
  // Nothing found is an empty series, which the caller names.
  if (number == rules.firstNumber && !atTheLast) return {};
  if (!atTheLast && !rules.listedCount && ChunkPresentAbove(basePath, number)) RaiseMissing(basePath, number);
  if (std::optional<SizeBreak> broken = sizes.FirstBreak(); broken && sized && !rules.allowUnequalSizes)
    RaiseSizeBreak(*broken, basePath, rules.firstNumber);
  if (!rules.listedCount || atTheLast) return {};
  std::optional<int64_t> last = LastPresentFrom(basePath, number);
  if (!last) return {};
  return UnlistedChunksNotice(basePath, number, *last, rules.checksumPath);
}

void NoticeStaleChunks(const std::string& basePath, int64_t next, const std::string& checksumPath, ProgressSink& sink) {
  if (std::optional<int64_t> last = LastPresentFrom(basePath, next))
    sink.Notice(StaleChunksNotice(basePath, next, *last, checksumPath));
}

StaleChunks FindStaleChunks(const std::string& basePath, int64_t next) {
  StaleChunks stale;
  struct stat status {};
  for (int64_t number = next; FilePresent(ChunkName(basePath, number)); ++number) {
    // The name itself is judged: a symlink to a chunk is no chunk of ours to move.
    bool regular = lstat(ChunkName(basePath, number).c_str(), &status) == 0 && S_ISREG(status.st_mode);
    (regular ? stale.files : stale.others).push_back(number);
  }
  return stale;
}

std::vector<std::string> FindStaleRecoveryFiles(const std::string& checksumPath, const std::string& basePath,
                                                const std::vector<std::string>& written) {
  std::vector<std::string> stale;
  for (const std::string& path : ListedRecoveryFiles(checksumPath, basePath)) {
    struct stat status {};
    // As with the chunks, the name itself is judged: a symlink there is no file of ours to move.
    bool regular = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    if (regular && std::find(written.begin(), written.end(), path) == written.end()) stale.push_back(path);
  }
  return stale;
}

namespace {

// Calls named(first, last) for each run of consecutive numbers.
template <typename Named>
void ForEachRange(const std::vector<int64_t>& numbers, Named named) {
  for (size_t start = 0, end = 0; start < numbers.size(); start = end) {
    end = start + 1;
    while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
    named(numbers[start], numbers[end - 1]);
  }
}

}  // namespace

void NoticeStaleChunks(const std::string& basePath, const StaleChunks& stale, const std::string& checksumPath,
                       ProgressSink& sink) {
  ForEachRange(stale.files, [&](int64_t first, int64_t last) {
    sink.Notice(ChunkRangeNotice(
        basePath, first, last,
        first == last ? " of an earlier series was removed" : " of an earlier series were removed", ""));
  });
  ForEachRange(stale.others, [&](int64_t first, int64_t last) {
    sink.Notice(StaleChunksNotice(basePath, first, last, checksumPath));
  });
  if (!stale.recovery.empty()) sink.Notice(StaleRecoveryText(stale.recovery));
}

bool ListsChunks(const std::string& checksumPath, const std::string& basePath) {
  std::optional<std::vector<ChecksumEntry>> entries = ReadChecksumFile(checksumPath);
  if (!entries) return false;
  std::string leaf = LeafOf(basePath);
  for (const ChecksumEntry& entry : *entries)
    if (ChunkNumberOf(leaf, entry.name)) return true;
  return false;
}

}  // namespace varnop
