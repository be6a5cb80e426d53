// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/Quoting.h"

#include <algorithm>
#include <cstdio>

namespace varnop::cli {
namespace {

bool IsControl(char c) {
  auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7f;
}

// A control character as $'...' writes it: the C escapes where there is one,
// three octal digits otherwise.
std::string Escaped(char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: break;
  }
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return octal;
}

}  // namespace

std::string QuotedName(const std::string& name) {
  if (std::none_of(name.begin(), name.end(), IsControl)) return name;
  std::string quoted;
  bool inQuotes = false;
  for (char c : name) {
    if (IsControl(c) == inQuotes) {
      quoted += '\'';
      inQuotes = !inQuotes;
    }
    if (IsControl(c))
      quoted += "$'" + Escaped(c) + "'";
    else if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  if (inQuotes) quoted += '\'';
  return quoted;
}

std::string InQuotes(const std::string& name) {
  std::string quoted = QuotedName(name);
  return quoted == name ? "'" + name + "'" : quoted;
}

std::string WithNameQuoted(const std::string& text, const std::string& name) {
  std::string quoted = QuotedName(name);
  if (name.empty() || quoted == name) return text;
  std::string result;
  size_t from = 0;
  for (size_t at; (at = text.find(name, from)) != std::string::npos; from = at + name.size())
    result.append(text, from, at - from).append(quoted);
  return result.append(text, from, std::string::npos);
}

}  // namespace varnop::cli
