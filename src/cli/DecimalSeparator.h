// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once

namespace varnop::cli {

// The first character of the decimal point of the user's numeric locale
// (LC_ALL, LC_NUMERIC, LANG), or '.' when it names none or is not installed.
// The process stays in the "C" numeric locale.
char UserDecimalSeparator();

}  // namespace varnop::cli
