// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once

namespace varnop::cli {

// From now on SIGINT and SIGTERM only record that a stop was asked for; the
// running operation sees it at its next chunk. Further signals change nothing,
// and interrupted system calls resume, so no chunk is left half-written.
void InstallStopHandlers();

// The first stop signal received, or 0.
int StopSignal();

}  // namespace varnop::cli
