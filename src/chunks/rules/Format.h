// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// printf-style formatting of texts that are shown or used as names. A result
// longer than 4096 characters is refused with EConvertError.
#include <string>

namespace varnop {

inline constexpr size_t kMaxFormatted = 4096;

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace varnop
