// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Whether a copy reserves the target's room before it starts, and the
// reservation itself.
#include <cstdint>

#include "FileServices.h"

namespace varnop {

// Below this, reserving the room costs more than it saves.
inline constexpr int64_t kReserveFrom = int64_t{1} << 20;

// Where a copy goes, as far as the use of a reservation depends on it.
struct CopyPlace {
  bool sharesBlocks = false;  // the target's file system can share the source's blocks
  int64_t blockSize = 0;      // the target's file system's
  int64_t fromAt = 0;         // the positions the copy starts at in source and target
  int64_t toAt = 0;
};

// True for the file systems that share blocks between files: btrfs, XFS.
bool SharesBlocks(uint32_t fileSystemType);

// True when reserving room for count bytes spares the file system work. A file
// system that can share blocks shares a range that starts on a block boundary
// in both files instead of copying it: room reserved there is only taken and
// given back again.
bool ReservationHelps(const CopyPlace& place, int64_t count);

// Reserves room for count bytes at the target's position, where that helps,
// without changing the target's size; true when it did. A target without a
// position (a pipe) or a file system that cannot reserve gets none.
bool ReserveRoom(const File& from, File& to, int64_t count);

}  // namespace varnop
