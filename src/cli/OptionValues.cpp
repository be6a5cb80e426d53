// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/OptionValues.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "cli/Quoting.h"

namespace varnop::cli {
namespace {

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// The leading decimal digits of text as a number, and where they end;
// nothing when there are none or they pass the 64-bit range.
std::optional<int64_t> LeadingNumber(const std::string& text, size_t& end) {
  int64_t value = 0;
  auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  end = static_cast<size_t>(rest - text.data());
  if (error != std::errc() || end == 0 || text[0] == '-') return std::nullopt;
  return value;
}

// What a unit multiplies by, as split -b has them: "b" for 512, a power of
// 1024 for K (or k), M (or m), G, T, P, E, also followed by "iB", a power of
// 1000 when followed by "B" or "D". 1 for none, 0 for one that is no unit,
// -1 for Z, Y, R and Q, which are units past every 64-bit size.
int64_t UnitFactor(const std::string& unit) {
  static const std::string kPrefixes = "KMGTPEZYRQ";
  if (unit.empty()) return 1;
  if (unit == "b") return 512;
  char letter = unit[0] == 'k' ? 'K' : unit[0] == 'm' ? 'M' : unit[0];
  size_t power = kPrefixes.find(letter) + 1;
  std::string rest = unit.substr(1);
  int64_t base = rest.empty() || rest == "iB" ? 1024 : rest == "B" || rest == "D" ? 1000 : 0;
  if (power == 0 || base == 0) return 0;
  if (power > 6) return -1;
  int64_t factor = 1;
  for (size_t i = 0; i < power; ++i) factor *= base;
  return factor;
}

// Where the number of a --bytes text begins: past leading white space and one '+'.
size_t NumberStart(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return text.size();
  return text[at] == '+' ? at + 1 : at;
}

}  // namespace

int64_t ChunkSizeOfBytes(const std::string& text) {
  size_t begin = NumberStart(text);
  size_t end = std::min(text.find_first_not_of("0123456789", begin), text.size());
  std::string digits = text.substr(begin, end - begin);
  int64_t factor = UnitFactor(text.substr(end));
  std::string named = "invalid chunk size " + InQuotes(text);
  if (factor == 0 || (digits.empty() && (begin != 0 || end == text.size())))
    throw OptionValueError(named +
                           " (--bytes takes a whole number and an optional unit as split -b does: b for "
                           "512, K, M, G, T, P, E for powers of 1024, KB, MB, GB, TB, PB, EB for powers "
                           "of 1000)");
  int64_t number = 1;  // a unit alone, as "K", is one of it (not " K" or "+K")
  bool fits = digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc();
  if (!fits || factor < 0 || number > kLargest / factor)
    throw OptionValueError(named + " (the chunk size must be less than 8 EiB)");
  return number * factor;
}

int64_t ChunkCountOf(const std::string& text) {
  size_t end = 0;
  std::optional<int64_t> number = LeadingNumber(text, end);
  if (!number || end != text.size() || *number < 1)
    throw OptionValueError("invalid number of chunks " + InQuotes(text) + " (--number takes a whole number from 1)");
  return *number;
}

int64_t ChunkSizeForCount(int64_t size, int64_t count) {
  return std::max<int64_t>(1, size / count + (size % count != 0 ? 1 : 0));
}

int64_t FirstNumberOf(const std::string& text) {
  size_t end = 0;
  std::optional<int64_t> number = LeadingNumber(text, end);
  if (!number || end != text.size())
    throw OptionValueError("invalid first number " + InQuotes(text) + " (--start takes a whole number from 0)");
  return *number;
}

int64_t RecoveryCountOf(const std::string& text) {
  size_t end = 0;
  std::optional<int64_t> number = LeadingNumber(text, end);
  if (!number || end != text.size() || *number < 1 || *number > 255)
    throw OptionValueError("invalid recovery file count " + InQuotes(text) +
                           " (--recovery takes a whole number from 1 to 255)");
  return *number;
}

}  // namespace varnop::cli
