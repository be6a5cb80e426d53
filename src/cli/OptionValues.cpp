// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/OptionValues.h"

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

// What a unit multiplies by: 1 for none, 0 for one that is no unit.
int64_t UnitFactor(const std::string& unit) {
  static const std::string kPrefixes = "KMGTPE";
  if (unit.empty()) return 1;
  size_t power = kPrefixes.find(unit[0] == 'k' ? 'K' : unit[0]) + 1;
  if (power == 0) return 0;
  std::string rest = unit.substr(1);
  int64_t base = rest.empty() || rest == "iB" ? 1024 : rest == "B" ? 1000 : 0;
  int64_t factor = 1;
  for (size_t i = 0; i < power; ++i) factor *= base;
  return factor;
}

}  // namespace

int64_t ChunkSizeOfBytes(const std::string& text) {
  size_t end = 0;
  std::optional<int64_t> number = LeadingNumber(text, end);
  int64_t factor = UnitFactor(text.substr(end));
  std::string named = "invalid chunk size " + InQuotes(text);
  if (!number || factor == 0)
    throw OptionValueError(named +
                           " (--bytes takes a whole number of bytes and an optional unit: "
                           "K, M, G, T for powers of 1024, KB, MB, GB, TB for powers of 1000)");
  if (*number > kLargest / factor) throw OptionValueError(named + " (the chunk size must be less than 8 EiB)");
  return *number * factor;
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
