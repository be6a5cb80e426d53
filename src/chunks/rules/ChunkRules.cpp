// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/ChunkRules.h"

#include <linux/magic.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "chunks/rules/Errors.h"
#include "chunks/rules/Extended.h"
#include "chunks/rules/Format.h"

namespace varnop {
namespace {

// Reading of the exponent stops once it has reached this value.
constexpr int kExponentStop = 500;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value is digits times 10^(exponent - fractionDigits), sign aside: "1.35" becomes digits
// "135" with fractionDigits 2, so the separator's place survives only in that count.
struct DecimalText {
  bool negative = false;
  std::string digits;  // integer digits, then fraction digits
  int64_t fractionDigits = 0;
  int64_t exponent = 0;
};

// Splits the text into sign, digits and exponent; nothing when it is not a number.
std::optional<DecimalText> ParseDecimal(const std::string& text, char separator) {
  DecimalText parsed;
  size_t i = 0, n = text.size();
  // Only spaces are skipped, before the sign and after the number; a tab or a blank inside the
  // number makes the text no number.
  auto skipBlanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  auto readDigits = [&] {
    size_t start = i;
    while (i < n && IsDigit(text[i])) parsed.digits += text[i++];
    return i - start;
  };
  skipBlanks();
  if (i < n && (text[i] == '+' || text[i] == '-')) parsed.negative = text[i++] == '-';
  bool anyDigit = readDigits() > 0;
  bool separatorSeen = i < n && text[i] == separator;
  if (separatorSeen) {
    ++i;
    size_t fraction = readDigits();
    parsed.fractionDigits = static_cast<int64_t>(fraction);
  }
  // A separator alone is enough: "." has no digits and reads as zero, while an empty text or a
  // bare sign is refused.
  if (!anyDigit && !separatorSeen) return std::nullopt;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    // The check comes before each digit, so 499 may still grow to 4999 but 500 takes no more.
    // Digits left unread, as in "1E5000", then fail the end-of-text check below. This also keeps
    // the exponent from overflowing.
    while (i < n && IsDigit(text[i]) && parsed.exponent < kExponentStop)
      parsed.exponent = parsed.exponent * 10 + (text[i++] - '0');
    if (negativeExponent) parsed.exponent = -parsed.exponent;
  }
  skipBlanks();
  if (i != n) return std::nullopt;
  return parsed;
}

// Scales m by 10^d in the three rounded steps of the decimal reader.
Extended ScaleByPowerOfTen(Extended m, int64_t d) {
  // The exponent is split into its parts below 32, in 32s and in 512s: 1000 is 8 + 15 * 32 + 1 *
  // 512. A negative d divides by the same powers, so "1.35" is 135 / 100.
  int64_t magnitude = d < 0 ? -d : d;
  auto apply = [&](Extended factor) { m = d > 0 ? m * factor : m / factor; };
  if (magnitude % 32 != 0) apply(PowerOfTen(static_cast<int>(magnitude % 32)));
  if ((magnitude / 32) % 16 != 0) apply(PowerOfTen32(static_cast<int>((magnitude / 32) % 16)));
  int64_t high = magnitude / 512;
  if (high > 9) return d > 0 ? HUGE_VALL : 0.0L;  // 10^(512 high) lies beyond the range
  if (high != 0) apply(PowerOfTen512(static_cast<int>(high)));
  return m;
}

// The value of the text, or nothing when it is not a number (overflow included).
std::optional<Extended> ReadDecimal(const std::string& text, char separator) {
  auto parsed = ParseDecimal(text, separator);
  if (!parsed) return std::nullopt;
  Extended m = 0;
  for (char c : parsed->digits) {
    // One rounding per digit: with two, a long text can miss the half it stands for.
    m = std::fma(m, 10.0L, static_cast<Extended>(c - '0'));
    // Too many digits are refused here, even where a negative exponent would have brought the
    // value back into range.
    if (std::isinf(m)) return std::nullopt;
  }
  Extended value = ScaleByPowerOfTen(m, parsed->exponent - parsed->fractionDigits);
  if (std::isinf(value) || std::isnan(value)) return std::nullopt;
  return parsed->negative ? -value : value;
}

}  // namespace

// The text counts mebibytes: "1.35" is 1.35 * 1024 * 1024 = 1415577.6 before ExtToInt64 makes it
// whole. Zero and negative values are not refused here.
int64_t ChunkSizeFromText(const std::string& text, char decimalSeparator) {
  auto value = ReadDecimal(text, decimalSeparator);
  if (!value) RaiseNotAFloat(text);
  Extended bytes = ExtMul(ExtMul(*value, 1024), 1024);
  return ExtToInt64(bytes);
}

// Divides rounding up, so a partial last chunk counts: 10 bytes in chunks of 4 give 2, rest 2,
// hence 3. An empty file gives 0.
int64_t ChunkCount(int64_t size, int64_t chunkSize) {
  if (chunkSize == 0) {
    if (size == 0) RaiseInvalidOp();
    RaiseZeroDivide();
  }
  int64_t count = size / chunkSize;
  int64_t rest = size % chunkSize;
  // Integer division drops the fraction, which already rounds up when the signs differ; only a
  // positive quotient needs the extra one.
  if (rest != 0 && (size > 0) == (chunkSize > 0)) ++count;
  return count;
}

std::string ChunkName(const std::string& basePath, int64_t index) {
  // Formed once or twice per chunk: put together by hand, as FormatText's
  // "%s.%.3lld" would, and within its limit.
  char digits[24];
  // A 64-bit number takes at most 20 characters with its sign, so the buffer suffices and the
  // result needs no error check.
  char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  auto length = static_cast<size_t>(end - digits);
  // Pads to three digits and never shortens: 7 gives ".007", 1000 gives ".1000". NumberOfEnding
  // reads just these forms back, so the two must change together.
  size_t zeros = length < 3 ? 3 - length : 0;
  if (basePath.size() + 1 + zeros + length > kMaxFormatted) RaiseFormatTooLong();
  std::string name;
  name.reserve(basePath.size() + 1 + zeros + length);
  name.append(basePath).append(1, '.').append(zeros, '0').append(digits, length);
  return name;
}

std::string DisplayName(const std::string& path) {
  constexpr size_t kLongest = 255;
  size_t separator = path.find_last_of(":\\/");
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  return name.substr(0, kLongest);
}

namespace {

// The number that an ending ".007" or ".1000" gives; nothing for any other.
std::optional<int64_t> NumberOfEnding(std::string_view ending) {
  if (ending.size() < 4 || ending[0] != '.') return std::nullopt;
  std::string_view digits = ending.substr(1);
  // Three digits with leading zeros, or more without: the forms ChunkName writes.
  if (digits.size() > 3 && digits[0] == '0') return std::nullopt;
  // Needed although from_chars parses next: that would take a minus sign, and ".-12" would pass as
  // a number.
  if (!std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits too many for 64 bits end here as no chunk number.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

std::optional<int64_t> ChunkNumberOf(std::string_view baseName, std::string_view name) {
  // What follows the base must itself start with the dot: for base "movie.avi", "movie.avi.007"
  // gives 7 but "movie.avi2.007" gives nothing.
  if (name.size() <= baseName.size() || name.substr(0, baseName.size()) != baseName) return std::nullopt;
  return NumberOfEnding(name.substr(baseName.size()));
}

std::optional<int64_t> ChunkNumberInSeries(std::string_view baseName, std::string_view name, int64_t firstNumber) {
  std::optional<int64_t> number = ChunkNumberOf(baseName, name);
  if (number && *number < firstNumber) return std::nullopt;
  return number;
}

std::optional<ChunkPathParts> SplitChunkPath(std::string_view path) {
  size_t dot = path.find_last_of('.');
  // A base with an empty file name is refused, so ".007" and "dir/.007" are no chunks.
  if (dot == std::string_view::npos || dot == 0 || path[dot - 1] == '/') return std::nullopt;
  std::optional<int64_t> number = NumberOfEnding(path.substr(dot));
  if (!number) return std::nullopt;
  return ChunkPathParts{std::string(path.substr(0, dot)), *number};
}

std::string PathLessLastFourCharacters(const std::string& chunkPath) {
  constexpr size_t kSuffix = 4;
  // Cuts four characters whatever they are, unlike SplitChunkPath; a path of four or fewer gives
  // an empty base.
  return chunkPath.size() <= kSuffix ? std::string() : chunkPath.substr(0, chunkPath.size() - kSuffix);
}

// The reader compares single chars, so an empty or multibyte decimal point falls back to a dot.
char DecimalSeparatorOf(std::string_view decimalPoint) { return decimalPoint.size() == 1 ? decimalPoint.front() : '.'; }

std::string InitialChunkSizeText(char decimalSeparator) { return std::string("1") + decimalSeparator + "35"; }

int32_t ChunkPercent(int64_t done, int64_t count) {
  constexpr int32_t kLastBeforeTheEnd = 99;
  int32_t share = ExtToInt32(ExtMul(ExtDiv(static_cast<Extended>(done), static_cast<Extended>(count)), 100));
  // The last chunk, done equal to count, would give 100; it shows 99, since the join reports 100
  // itself once finished. The count must not be zero.
  return std::min(share, kLastBeforeTheEnd);
}

std::optional<int64_t> LargestFileOn(uint64_t fileSystemType) {
  // FAT keeps a file's size in 32 bits, so the largest is one byte short of 4 GiB.
  if (fileSystemType == MSDOS_SUPER_MAGIC) return int64_t{0xFFFFFFFF};
  return std::nullopt;
}

bool ChunkTooLargeFor(uint64_t fileSystemType, int64_t chunkSize, std::optional<int64_t> sourceSize) {
  std::optional<int64_t> largest = LargestFileOn(fileSystemType);
  if (!largest) return false;
  // No chunk outgrows its source: a 5 GiB chunk size is fine for a 1 GiB file. With the source's
  // size unknown, the chunk size alone decides.
  int64_t chunk = sourceSize ? std::min(chunkSize, *sourceSize) : chunkSize;
  return chunk > *largest;
}

}  // namespace varnop
