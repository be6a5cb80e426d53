// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/ChecksumFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "chunks/files/FileServices.h"
#include "chunks/files/NewFiles.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"
#include "chunks/rules/SeriesChecks.h"

namespace varnop {
namespace {

// Turns checksum text into entries and back, and picks out of it what concerns one chunk series.
// Text from a string or a descriptor passes through LineReader, which cuts it into lines that
// ParseLine makes into entries; a callback then collects them or feeds them to a SeriesListing. A
// listing checks for conflicting digests as entries arrive, but for gaps only in Finish, so its
// result holds only once every entry has been taken. In the other direction ChecksumLine builds
// single lines and WriteChecksumFile puts the finished text in place.
constexpr size_t kHexDigits = 64;
constexpr std::string_view kTag = "SHA256 (";
constexpr std::string_view kTagEnd = ") = ";

[[noreturn]] void RaiseNotInFormat(int64_t line, const std::string& checksumPath) {
  throw ESeriesError("Line " + std::to_string(line) + " of " + checksumPath + " is not in the format of sha256sum");
}

// The name of an escaped line as it is meant; nothing for an escape sha256sum does not write.
std::optional<std::string> Unescaped(std::string_view name) {
  std::string plain;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      plain += name[i];
      continue;
    }
    // Steps onto the character after the backslash. A name that ends in a lone backslash escapes
    // nothing, so the whole line is refused.
    if (++i == name.size()) return std::nullopt;
    switch (name[i]) {
      case '\\': plain += '\\'; break;
      case 'n': plain += '\n'; break;
      case 'r': plain += '\r'; break;
      default: return std::nullopt;
    }
  }
  return plain;
}

// Name and hex digits of one line, escapes still in the name.
std::optional<std::pair<std::string_view, std::string_view>> Fields(std::string_view line) {
  if (line.substr(0, kTag.size()) == kTag) {
    // Searched from the end, because a name may hold ") = " itself while the digits cannot:
    // "SHA256 (a) = b) = HEX" gives the name "a) = b".
    size_t end = line.rfind(kTagEnd);
    if (end == std::string_view::npos || end < kTag.size()) return std::nullopt;
    return std::pair{line.substr(kTag.size(), end - kTag.size()), line.substr(end + kTagEnd.size())};
  }
  // Asks for 66 characters, so that the one after the first blank, at index 65, can be read below.
  // Whether the first 64 are hex digits is left to ParseLine.
  if (line.size() < kHexDigits + 2 || line[kHexDigits] != ' ') return std::nullopt;
  // The second blank, or "*", marks the mode; sha256sum also reads one blank alone.
  size_t name = line[kHexDigits + 1] == ' ' || line[kHexDigits + 1] == '*' ? kHexDigits + 2 : kHexDigits + 1;
  // A line of 64 digits and two blanks has name at 66, its very end; substr then gives an empty
  // name, which ParseLine refuses.
  return std::pair{line.substr(name), line.substr(0, kHexDigits)};
}

std::optional<ChecksumEntry> ParseLine(std::string_view line, int64_t number) {
  bool escaped = !line.empty() && line[0] == '\\';
  // The mark belongs to the line, not to the name. It has to go before Fields, which counts the 64
  // digits from the start.
  if (escaped) line.remove_prefix(1);
  auto fields = Fields(line);
  if (!fields || fields->first.empty()) return std::nullopt;
  std::optional<Sha256Digest> digest = DigestFromHex(fields->second);
  // Without the mark a backslash in the name stands for itself, so only marked lines are
  // unescaped.
  std::optional<std::string> name = escaped ? Unescaped(fields->first) : std::string(fields->first);
  if (!digest || !name) return std::nullopt;
  return ChecksumEntry{*name, *digest, number};
}

// The inverse of Unescaped: the three characters escaped here must stay the three it accepts, or
// our own files could not be read back.
std::string Escaped(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '\\')
      text += "\\\\";
    else if (c == '\n')
      text += "\\n";
    else if (c == '\r')
      text += "\\r";
    else
      text += c;
  }
  return text;
}

// Keeps the first digest given to a file; a second, different one is an error.
void Keep(std::optional<Sha256Digest>& kept, const ChecksumEntry& entry, const std::string& checksumPath) {
  // The same digest given twice passes, so a repeated line does no harm.
  if (kept && *kept != entry.digest)
    throw ESeriesError("Line " + std::to_string(entry.line) + " of " + checksumPath + " gives " + entry.name +
                       " a second, different checksum");
  kept = entry.digest;
}

// Cuts text, handed over in pieces of any length, into lines and hands each
// entry on; a line longer than any sha256sum writes is refused as soon as it
// is, so that no line grows without bound.
class LineReader {
public:
  LineReader(const std::string& checksumPath, const std::function<void(ChecksumEntry&&)>& take)
      : checksumPath_(checksumPath), take_(take) {}

  void Take(std::string_view text) {
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view piece = text.substr(0, end);
      // Checked before the piece is added, so line_ never outgrows the limit. number_ counts
      // finished lines, hence the line still being gathered is number_ + 1.
      if (line_.size() + piece.size() > kLongestChecksumLine) RaiseNotInFormat(number_ + 1, checksumPath_);
      line_.append(piece);
      // The start of a line waits in line_ for the next call: "ab" followed by "c\n" ends as the
      // one line "abc".
      if (end == std::string_view::npos) return;
      text.remove_prefix(end + 1);
      EndLine();
    }
  }

  // The last line needs no newline.
  void End() {
    // Text that ends in a newline leaves line_ empty here, and no further line is counted.
    if (!line_.empty()) EndLine();
  }

private:
  void EndLine() {
    // Empty lines count too, so that the numbers in errors and entries agree with the file.
    ++number_;
    std::string_view line = line_;
    // As sha256sum does: a line may end as a Windows line does, and may be empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      std::optional<ChecksumEntry> entry = ParseLine(line, number_);
      if (!entry) RaiseNotInFormat(number_, checksumPath_);
      take_(std::move(*entry));
    }
    // The view above points into line_, so it is emptied only after the entry, which has its own
    // copy of the name, was handed on.
    line_.clear();
  }

  // Held by reference: the path must outlive the reader.
  const std::string& checksumPath_;
  std::function<void(ChecksumEntry&&)> take_;
  std::string line_;
  int64_t number_ = 0;
};

void WriteAll(File& file, const std::string& text, const std::string& path) {
  if (file.Write(text.data(), static_cast<int64_t>(text.size())) != static_cast<int64_t>(text.size()))
    RaiseWriteError(path, errno);
}

}  // namespace

std::vector<ChecksumEntry> ParseChecksums(std::string_view text, const std::string& checksumPath) {
  std::vector<ChecksumEntry> entries;
  LineReader lines(checksumPath, [&](ChecksumEntry&& entry) { entries.push_back(std::move(entry)); });
  lines.Take(text);
  lines.End();
  return entries;
}

std::string ChecksumLine(const Sha256Digest& digest, const std::string& name) {
  // Only a name with one of these characters gets the escaped form: a\b is written as \HEX, two
  // blanks and a\\b.
  bool escape = name.find_first_of("\\\n\r") != std::string::npos;
  return (escape ? "\\" : "") + HexOf(digest) + "  " + (escape ? Escaped(name) : name) + "\n";
}

std::string ChecksumPathOf(const std::string& basePath) { return basePath + ".sha256"; }

// baseName_ is taken from the member basePath_, as the parameter has been moved from by then. This
// relies on basePath_ being declared before baseName_.
SeriesListing::SeriesListing(std::string basePath, int64_t firstNumber, std::string checksumPath)
    : basePath_(std::move(basePath)),
      baseName_(LeafOf(basePath_)),
      firstNumber_(firstNumber),
      checksumPath_(std::move(checksumPath)) {}

void SeriesListing::Take(const ChecksumEntry& entry) {
  if (entry.name == baseName_) return Keep(whole_, entry, checksumPath_);
  std::optional<int64_t> number = ChunkNumberInSeries(baseName_, entry.name, firstNumber_);
  if (!number) return;
  // Keep works on a copy, so a conflicting digest raises its error before chunks_ is touched.
  std::optional<Sha256Digest> kept;
  if (auto found = chunks_.find(*number); found != chunks_.end()) kept = found->second;
  Keep(kept, entry, checksumPath_);
  chunks_[*number] = *kept;
}

ListedChecksums SeriesListing::Finish() {
  ListedChecksums listed;
  listed.whole = whole_;
  int64_t expected = firstNumber_;
  // The map yields the numbers in rising order, so the order of the lines in the file does not
  // matter. With chunks 0, 1 and 3 listed from 0 on, the loop meets 3 while expecting 2 and names
  // both.
  for (const auto& [number, digest] : chunks_) {
    if (number != expected)
      throw ESeriesError(checksumPath_ + " lists " + ChunkName(basePath_, number) + " but not " +
                         ChunkName(basePath_, expected));
    listed.chunks.push_back(digest);
    ++expected;
  }
  // The whole file listed alone is accepted, and so is nothing at all, which leaves the result
  // Empty().
  if (!listed.chunks.empty() && !listed.whole)
    throw ESeriesError(checksumPath_ + " lists " + ChunkRangeText(basePath_, firstNumber_, expected - 1) + " but not " +
                       basePath_ + ": it is incomplete");
  return listed;
}

ListedChecksums ChecksumsOfSeries(const std::vector<ChecksumEntry>& entries, const std::string& basePath,
                                  int64_t firstNumber, const std::string& checksumPath) {
  SeriesListing listing(basePath, firstNumber, checksumPath);
  for (const ChecksumEntry& entry : entries) listing.Take(entry);
  return listing.Finish();
}

bool ReadChecksumFile(const std::string& path, const std::function<void(ChecksumEntry&&)>& take) {
  // Not blocking: a pipe of that name must not hold the join up.
  File file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
  if (!file.IsOpen()) {
    // A name too long for the system cannot be there either.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
    RaiseCannotOpen(path, errno);
  }
  if (int failed = file.Refresh(); failed != 0) RaiseCannotOpen(path, failed);
  if (S_ISDIR(file.Mode())) return false;  // a folder is no checksum file
  // Opened without blocking, a pipe gets this far at once and is refused before anything is read
  // from it.
  if (!file.IsRegular()) RaiseCannotOpen(path);
  LineReader lines(path, take);
  char buffer[65536];
  for (;;) {
    ssize_t got = read(file.Descriptor(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Entries from earlier pieces have been handed on by now, so a caller must drop what it
    // gathered when this raises.
    if (got < 0) RaiseReadError(path, errno);
    if (got == 0) break;
    lines.Take(std::string_view(buffer, static_cast<size_t>(got)));
  }
  lines.End();
  return true;
}

std::optional<std::vector<ChecksumEntry>> ReadChecksumFile(const std::string& path) {
  std::vector<ChecksumEntry> entries;
  if (!ReadChecksumFile(path, [&](ChecksumEntry&& entry) { entries.push_back(std::move(entry)); })) return std::nullopt;
  return entries;
}

std::optional<ListedChecksums> ReadSeriesChecksums(const std::string& checksumPath, const std::string& basePath,
                                                   int64_t firstNumber) {
  SeriesListing listing(basePath, firstNumber, checksumPath);
  // No file gives nothing, while a file that names nothing of this series gives an empty listing;
  // callers can tell the two apart.
  if (!ReadChecksumFile(checksumPath, [&](ChecksumEntry&& entry) { listing.Take(entry); })) return std::nullopt;
  return listing.Finish();
}

void WriteChecksumFile(const std::string& path, const std::string& text, mode_t permissions, bool flush) {
  // The mask drops the execute and set-id bits a source file may carry: 0755 becomes 0644.
  NewFile file(path, permissions & 0666);
  WriteAll(file.Contents(), text, path);
  file.Commit(flush);
  if (flush) file.Place().Flush();
}

}  // namespace varnop
