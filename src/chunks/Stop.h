// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// A stop asked for from outside the run (a signal), seen by the loops that
// retry an interrupted read, write or copy: once it is asked for they give up
// instead of retrying, so that a stop ends a blocked transfer at once.

namespace varnop {

// Safe to call from a signal handler.
void RequestStop() noexcept;
bool StopRequested() noexcept;

}  // namespace varnop
