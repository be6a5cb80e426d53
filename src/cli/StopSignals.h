// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once

namespace varnop::cli {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT only record that a stop was
// asked for; the running operation sees it at its next chunk. Further signals
// change nothing. Interrupted reads and writes resume, so no chunk is left
// half-written; an open that waits is cut short, and the operation ends there.
void InstallStopHandlers();

// The first stop signal received, or 0.
int StopSignal();

}  // namespace varnop::cli
