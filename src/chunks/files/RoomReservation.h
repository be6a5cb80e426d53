// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Whether a copy reserves the target's room before it starts, and the
// reservation itself.
#include <cstdint>

#include "chunks/files/FileServices.h"

namespace varnop {

// Below this, reserving the room costs more than it saves.
inline constexpr int64_t kReserveFrom = int64_t{1} << 20;

// How a file system keeps a file's bytes, as far as reserving room depends on it.
enum class Storage {
  Blocks,        // its own blocks per file (ext4)
  SharedBlocks,  // blocks that files can share (btrfs, XFS)
  Memory,        // pages of memory (tmpfs)
};

Storage StorageOf(uint32_t fileSystemType);

// Where a copy goes, as far as the use of a reservation depends on it.
struct CopyPlace {
  Storage storage = Storage::Blocks;  // the target's
  int64_t blockSize = 0;              // the target's file system's
  int64_t fromAt = 0;                 // the positions the copy starts at in source and target
  int64_t toAt = 0;
};

// True when reserving room for count bytes spares the file system work. A file
// system that can share blocks shares a range that starts on a block boundary
// in both files instead of copying it: room reserved there is only taken and
// given back again. Memory gains nothing from being taken in a pass of its own.
bool ReservationHelps(const CopyPlace& place, int64_t count);

// Reserves room for count bytes at the target's position, where that helps,
// without changing the target's size; true when it did. A target without a
// position (a pipe) or a file system that cannot reserve gets none.
bool ReserveRoom(const File& from, File& to, int64_t count);

}  // namespace varnop
