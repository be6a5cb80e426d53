// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <string>

namespace varnop::cli {

// The --version text: the name and version on the first line, then the
// copyright and licence lines as the GNU tools print them.
std::string VersionText();

}  // namespace varnop::cli
