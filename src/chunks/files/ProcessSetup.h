// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// What every program that runs the operations sets up first, the window and
// the terminal front end alike.

namespace varnop {

// A write past the file-size limit (RLIMIT_FSIZE) then fails as the "Stream
// write error" it is, instead of ending the process by SIGXFSZ.
void SetUpProcess();

}  // namespace varnop
