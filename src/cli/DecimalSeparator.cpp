// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "DecimalSeparator.h"

#include <clocale>

namespace varnop::cli {

char UserDecimalSeparator() {
  char separator = '.';
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '\0') separator = point[0];
  }
  // Only the chunk-size text is read in the user's format; nothing else may change.
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

}  // namespace varnop::cli
