// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/ProcessSetup.h"

#include <csignal>

namespace varnop {

void SetUpProcess() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace varnop
