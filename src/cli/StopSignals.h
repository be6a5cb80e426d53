// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once

namespace varnop::cli {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT only record that a stop was
// asked for and tell the core so (varnop::RequestStop): the running operation
// ends at its next chunk, or between two portions of a long one, and a read
// or write that waits gives up. Further signals change nothing. A signal that
// was ignored when the program started stays ignored, so that nohup works.
void InstallStopHandlers();

// The first stop signal received, or 0.
int StopSignal();

// Ends the process by the stop signal received, with the signal's default
// action, so that a calling shell sees the death by the signal (and a loop
// in it stops too). No core is dumped: the stop was a clean one.
[[noreturn]] void EndByStopSignal();

// Ends the process by the signal with its default action, without a core.
[[noreturn]] void EndBySignal(int signal);

}  // namespace varnop::cli
