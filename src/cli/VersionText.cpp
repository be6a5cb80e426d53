// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/VersionText.h"

#include "VarnopConfig.h"

namespace varnop::cli {

// Adjacent string literals are joined into one at compile time, so VARNOP_VERSION has to be a
// macro that expands to a string literal, not a variable.
std::string VersionText() {
  return "varnop-cli " VARNOP_VERSION
         "\n"
         "Copyright (C) 2026 the Varnop authors.\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace varnop::cli
