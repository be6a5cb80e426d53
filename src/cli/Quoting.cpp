// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/Quoting.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>

namespace varnop::cli {
namespace {

// A byte as $'...' writes it: the C escapes where there is one, three octal
// digits otherwise.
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

// One character of a name: its bytes, and whether the terminal shows it as
// itself in the locale's encoding (LC_CTYPE). A byte that begins no valid
// character is one unprintable character of its own.
struct Character {
  size_t length = 1;
  bool printable = false;
};

Character CharacterAt(const std::string& name, size_t at, std::mbstate_t& state) {
  auto byte = static_cast<unsigned char>(name[at]);
  if (MB_CUR_MAX == 1) return {1, std::isprint(byte) != 0};
  wchar_t wide = 0;
  size_t length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
    state = std::mbstate_t{};
    return {1, false};
  }
  return {length, std::iswprint(static_cast<wint_t>(wide)) != 0};
}

bool AllPrintable(const std::string& name) {
  std::mbstate_t state{};
  for (size_t at = 0; at < name.size();) {
    Character character = CharacterAt(name, at, state);
    if (!character.printable) return false;
    at += character.length;
  }
  return true;
}

}  // namespace

// Between single quotes, where a quote is '\'' and a run of unprintable
// bytes leaves the quotes for one $'...' of escapes, as coreutils writes it.
std::string QuotedName(const std::string& name) {
  if (AllPrintable(name)) return name;
  std::string quoted = "'";
  bool escaping = false;
  std::mbstate_t state{};
  for (size_t at = 0; at < name.size();) {
    Character character = CharacterAt(name, at, state);
    if (!character.printable) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      for (size_t i = 0; i < character.length; ++i) quoted += Escaped(name[at + i]);
    } else if (name[at] == '\'') {
      quoted += "'\\''";
      escaping = false;
    } else {
      if (escaping) quoted += "''";
      escaping = false;
      quoted.append(name, at, character.length);
    }
    at += character.length;
  }
  return quoted + "'";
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

std::string WithNamesQuoted(const std::string& text, std::vector<std::string> names) {
  std::ranges::stable_sort(names, std::ranges::greater{}, &std::string::size);
  std::string quoted = text;
  for (const std::string& name : names) quoted = WithNameQuoted(quoted, name);
  return quoted;
}

}  // namespace varnop::cli
