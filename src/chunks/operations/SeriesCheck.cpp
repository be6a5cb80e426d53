// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/SeriesCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/HashQueue.h"
#include "chunks/files/FileServices.h"
#include "chunks/operations/SeriesFolder.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/SeriesChecks.h"

namespace varnop {
namespace {

// A name of the series as the check opens it: read only, never waiting on a
// pipe, never taking a terminal.
struct Opened {
  std::shared_ptr<const File> file;  // when it could be opened
  std::optional<CheckVerdict> verdict;
  std::string reason;
};

Opened OpenToCheck(const std::string& path) {
  File file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), path);
  // As FilePresent has it: only these say that nothing is there.
  if (!file.IsOpen() && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG))
    return {nullptr, CheckVerdict::Missing, {}};
  if (!file.IsOpen()) return {nullptr, CheckVerdict::Unreadable, Reason(errno)};
  if (int failed = file.Refresh()) return {nullptr, CheckVerdict::Unreadable, Reason(failed)};
  if (S_ISDIR(file.Mode())) return {nullptr, CheckVerdict::Missing, {}};
  if (!file.IsRegular()) return {nullptr, CheckVerdict::Unreadable, "not a regular file"};
  return {std::make_shared<const File>(std::move(file)), std::nullopt, {}};
}

// The digests of the names handed to it, several at once; each outcome goes
// to the name it belongs to once it is ready, in the order they were handed.
class Digests {
public:
  Digests() : queue_(ChunkHashingThreads()) {}

  // Opens the name and queues its bytes, or gives it its verdict now.
  void Hash(CheckedName& name, const Sha256Digest& expected) {
    Opened opened = OpenToCheck(name.path);
    if (!opened.file) {
      name.verdict = *opened.verdict;
      name.reason = opened.reason;
      return;
    }
    waiting_.push_back({&name, expected});
    queue_.Add(std::move(opened.file), 0, kToFileEnd, true);
    Judge(queue_.TakeReadyOutcomes());
  }

  void Finish() { Judge(queue_.FinishOutcomes()); }

private:
  struct Waiting {
    CheckedName* name;
    Sha256Digest expected;
  };

  void Judge(std::vector<HashQueue::Outcome> outcomes) {
    for (HashQueue::Outcome& outcome : outcomes) {
      CheckedName& name = *waiting_[judged_].name;
      if (outcome.digest) {
        name.verdict = *outcome.digest == waiting_[judged_].expected ? CheckVerdict::Sound : CheckVerdict::Damaged;
      } else {
        name.verdict = CheckVerdict::Unreadable;
        name.reason = ReasonOf(outcome.failure);
      }
      ++judged_;
    }
  }

  static std::string ReasonOf(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Error& error) {
      return error.ErrorNumber() != 0 ? Reason(error.ErrorNumber()) : "the file ended early";
    }
  }

  HashQueue queue_;
  std::vector<Waiting> waiting_;
  size_t judged_ = 0;
};

// The joined file, checked as well where it is there too and listed.
void CheckWhole(SeriesCheck& check, const std::optional<Sha256Digest>& listed, Digests& digests) {
  if (!listed || !FilePresent(check.basePath)) return;
  check.whole = CheckedName{check.basePath, 0, CheckVerdict::Present, {}};
  digests.Hash(*check.whole, *listed);
}

void AddUnlisted(SeriesCheck& check, int64_t next) {
  std::optional<int64_t> last = LastPresentFrom(check.basePath, next);
  for (int64_t number = next; last && number <= *last; ++number)
    check.chunks.push_back({ChunkName(check.basePath, number), number, CheckVerdict::Unlisted, {}});
}

void CheckAgainstList(SeriesCheck& check, const ListedChecksums& listed) {
  check.chunks.reserve(listed.chunks.size());
  for (size_t index = 0; index < listed.chunks.size(); ++index) {
    int64_t number = check.firstNumber + static_cast<int64_t>(index);
    check.chunks.push_back({ChunkName(check.basePath, number), number, CheckVerdict::Present, {}});
  }
  Digests digests;
  // The vector holds still from here on: the digests point into it.
  for (size_t index = 0; index < listed.chunks.size(); ++index) digests.Hash(check.chunks[index], listed.chunks[index]);
  CheckWhole(check, listed.whole, digests);
  digests.Finish();
  AddUnlisted(check, check.firstNumber + static_cast<int64_t>(listed.chunks.size()));
}

// Every chunk but the last has the first one's size; the last is not larger,
// nor empty unless it is the only one.
void JudgeSizes(SeriesCheck& check, const std::vector<int64_t>& sizes) {
  const CheckedName* first = nullptr;
  size_t firstIndex = 0, lastIndex = 0;
  for (size_t index = 0; index < check.chunks.size(); ++index) {
    if (check.chunks[index].verdict != CheckVerdict::Present) continue;
    if (!first) {
      first = &check.chunks[index];
      firstIndex = index;
    }
    lastIndex = index;
  }
  if (!first) return;
  int64_t expected = sizes[firstIndex];
  for (size_t index = firstIndex + 1; index < check.chunks.size(); ++index) {
    CheckedName& chunk = check.chunks[index];
    if (chunk.verdict != CheckVerdict::Present) continue;
    bool last = index == lastIndex;
    bool fits = last ? sizes[index] <= expected && sizes[index] > 0 : sizes[index] == expected;
    if (fits) continue;
    chunk.verdict = CheckVerdict::WrongSize;
    chunk.reason = std::to_string(sizes[index]) + " bytes, " + first->path + " has " + std::to_string(expected);
  }
}

// The most chunk numbers a check without checksums names as missing.
constexpr int64_t kMostMissingNamed = 100000;

// Without checksums: every number from the first to the highest there, each
// there or missing, and the sizes as a slice writes them.
void CheckNamesAndSizes(SeriesCheck& check) {
  int64_t presentCount = 0;
  std::optional<int64_t> highest = HighestChunkAbove(check.basePath, check.firstNumber - 1, &presentCount);
  if (!highest) RaiseCannotOpen(ChunkName(check.basePath, check.firstNumber), ENOENT);
  // A stray name far above the rest (F.000 beside F.999999999) would have
  // every number between them looked at and named.
  if (*highest - check.firstNumber + 1 - presentCount > kMostMissingNamed)
    throw ESeriesError(ChunkRangeText(check.basePath, check.firstNumber, *highest) + " lack more than " +
                       std::to_string(kMostMissingNamed) + " chunks: no series to check");
  std::vector<int64_t> sizes;
  for (int64_t number = check.firstNumber; number <= *highest; ++number) {
    std::string path = ChunkName(check.basePath, number);
    struct stat status {};
    bool present = FilePresent(path, &status);
    check.chunks.push_back({path, number, present ? CheckVerdict::Present : CheckVerdict::Missing, {}});
    sizes.push_back(present ? status.st_size : 0);
  }
  JudgeSizes(check, sizes);
}

// "a", "a and .b", "a, .b and .c".
std::string Listing(const std::vector<const CheckedName*>& names, const SeriesCheck& check,
                    const std::function<std::string(const std::string&)>& shown) {
  std::string text;
  for (size_t index = 0; index < names.size(); ++index) {
    if (index > 0) text += index + 1 == names.size() ? " and " : ", ";
    const std::string& path = names[index]->path;
    bool chunk = path.size() > check.basePath.size() && path.compare(0, check.basePath.size(), check.basePath) == 0;
    text += index > 0 && chunk ? shown(path.substr(check.basePath.size())) : shown(path);
  }
  return text;
}

// The names of one verdict with the word for them ("F.047 damaged"), or empty.
std::string Group(const SeriesCheck& check, CheckVerdict verdict, const std::string& word,
                  const std::function<std::string(const std::string&)>& shown) {
  std::vector<const CheckedName*> names;
  for (const CheckedName& chunk : check.chunks)
    if (chunk.verdict == verdict) names.push_back(&chunk);
  if (check.whole && check.whole->verdict == verdict) names.push_back(&*check.whole);
  return names.empty() ? std::string() : Listing(names, check, shown) + " " + word;
}

}  // namespace

std::string ProblemsText(const SeriesCheck& check, const std::function<std::string(const std::string&)>& shown) {
  const std::pair<CheckVerdict, const char*> kGroups[] = {{CheckVerdict::Damaged, "damaged"},
                                                          {CheckVerdict::Missing, "missing"},
                                                          {CheckVerdict::Unreadable, "unreadable"},
                                                          {CheckVerdict::WrongSize, "of a size no slice writes"},
                                                          {CheckVerdict::Unlisted, "not listed"}};
  std::string text;
  for (const auto& [verdict, word] : kGroups) {
    std::string group = Group(check, verdict, word, shown);
    if (group.empty()) continue;
    text += (text.empty() ? "" : ", ") + group;
  }
  return text;
}

std::string DamageOfSeries(const std::string& basePath, int64_t firstNumber) {
  try {
    SeriesCheck check = CheckSeries(basePath, firstNumber);
    if (!check.Verified() || check.Sound()) return {};
    return check.checksumPath + " finds " + ProblemsText(check, [](const std::string& name) { return name; });
  } catch (const std::exception&) {
    return {};  // the join's own error says what went wrong
  }
}

int64_t SeriesCheck::SeriesCount() const {
  return static_cast<int64_t>(chunks.size()) - Counted(CheckVerdict::Unlisted);
}

int64_t SeriesCheck::Counted(CheckVerdict verdict) const {
  return std::count_if(chunks.begin(), chunks.end(), [&](const CheckedName& name) { return name.verdict == verdict; });
}

bool SeriesCheck::Sound() const {
  bool chunksSound = std::all_of(chunks.begin(), chunks.end(), [](const CheckedName& name) {
    return name.verdict == CheckVerdict::Sound || name.verdict == CheckVerdict::Present ||
           name.verdict == CheckVerdict::Unlisted;
  });
  return chunksSound && (!whole || whole->verdict == CheckVerdict::Sound);
}

SeriesCheck CheckSeries(const std::string& basePath, int64_t firstNumber) {
  SeriesCheck check;
  check.basePath = basePath;
  check.firstNumber = firstNumber;
  std::string checksumPath = ChecksumPathOf(basePath);
  std::optional<ListedChecksums> listed = ReadSeriesChecksums(checksumPath, basePath, firstNumber);
  if (listed && !listed->chunks.empty()) {
    check.checksumPath = checksumPath;
    CheckAgainstList(check, *listed);
    return check;
  }
  CheckNamesAndSizes(check);
  if (listed) {
    Digests digests;
    CheckWhole(check, listed->whole, digests);
    digests.Finish();
  }
  return check;
}

}  // namespace varnop
