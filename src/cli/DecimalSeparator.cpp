// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/DecimalSeparator.h"

#include <clocale>

#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop::cli {

char UserDecimalSeparator() {
  char separator = '.';
  if (std::setlocale(LC_NUMERIC, "") != nullptr) separator = DecimalSeparatorOf(std::localeconv()->decimal_point);
  // Only the chunk-size text is read in the user's format; nothing else may change.
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

// Scripts write '.' whatever the locale of the user who runs them. A text that
// reads as a number with the user's separator has no '.' in it (unless that
// is the separator), so the second reading never changes what the first gave.
int64_t ChunkSizeOfOption(const std::string& text, char userSeparator) {
  try {
    return ChunkSizeFromText(text, userSeparator);
  } catch (const EConvertError&) {
    if (userSeparator == '.' || text.find('.') == std::string::npos) throw;
    try {
      return ChunkSizeFromText(text, '.');
    } catch (const EConvertError&) {
    }
    throw;  // the first reading's error, left in flight by the inner handler
  }
}

}  // namespace varnop::cli
