// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// A stop asked for from outside the run (a signal), seen by the loops that
// retry an interrupted read, write or copy: once it is asked for they give up
// instead of retrying, so that a stop ends a blocked transfer at once.

#include <cerrno>

#include "chunks/rules/Errors.h"

namespace varnop {

// Safe to call from a signal handler.
void RequestStop() noexcept;
bool StopRequested() noexcept;

// Thrown where a run finds that it is to stop in the middle of its work; the
// run ends as by a cancel. It never leaves RunSlice or RunUnslice.
struct Stopped {};

// Runs work; a stop, found through the sink or by a signal that cut a
// transfer short, ends it quietly, as a cancel does.
template <typename Work>
void EndingQuietlyOnStop(Work work) {
  try {
    work();
  } catch (const Stopped&) {
  } catch (const Error& error) {
    if (error.ErrorNumber() != EINTR || !StopRequested()) throw;
  }
}

}  // namespace varnop
