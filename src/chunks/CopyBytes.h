// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>

#include "FileServices.h"

namespace varnop {

// The largest portion one read or write of a buffered copy moves.
inline constexpr int64_t kCopyBufferSize = 61440;

// Copies count bytes from the position of `from` to the position of `to`; both
// positions advance by count. A count of 0 copies the whole of `from` from its
// start. The kernel copies where the file systems allow it; otherwise one
// buffer of at most kCopyBufferSize bytes does. A short read raises EReadError,
// a short write EWriteError, whichever way the bytes went.
void CopyBytes(File& from, File& to, int64_t count);

}  // namespace varnop
