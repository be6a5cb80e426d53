// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <string>

namespace varnop::cli {

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC,
// LANG) as DecimalSeparatorOf reads its decimal point; '.' when the locale is
// not installed. The process stays in the "C" numeric locale.
char UserDecimalSeparator();

// The chunk size of a --size text: read with the user's separator as the
// window reads it, and, where that finds no number in a text holding '.',
// read again with '.'. A text that is no number either way raises the
// error of the first reading; a size out of range, the error of the reading
// that found the number.
int64_t ChunkSizeOfOption(const std::string& text, char userSeparator);

}  // namespace varnop::cli
