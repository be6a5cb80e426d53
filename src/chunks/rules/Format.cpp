// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/Format.h"

#include <cstdarg>
#include <cstdio>

#include "chunks/rules/Errors.h"

namespace varnop {

// Formats into a fixed stack buffer and gives the text back whole or raises, never cut short.
std::string FormatText(const char* format, ...) {
  char buffer[kMaxFormatted + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length before any cut: 4096 fits beside the terminator, 4097 is refused.
  if (length < 0 || static_cast<size_t>(length) > kMaxFormatted) RaiseFormatTooLong();
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace varnop
