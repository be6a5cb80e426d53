// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/RoomReservation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace varnop {

Storage StorageOf(uint32_t fileSystemType) {
  switch (fileSystemType) {
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC: return Storage::SharedBlocks;
    case TMPFS_MAGIC: return Storage::Memory;
    default: return Storage::Blocks;
  }
}

bool ReservationHelps(const CopyPlace& place, int64_t count) {
  if (count < kReserveFrom) return false;
  switch (place.storage) {
    case Storage::Blocks: return true;
    case Storage::SharedBlocks:
      return place.blockSize <= 0 || place.fromAt % place.blockSize != 0 || place.toAt % place.blockSize != 0;
    case Storage::Memory: return false;
  }
  return true;
}

// Measured on 1 GiB in chunks of 100 MB and of 1.35 MB: reserving the room
// first saves ext4 a tenth to a quarter of the copy's time, which it spends
// allocating page by page otherwise. On XFS, room reserved before a range the
// kernel shares makes that copy take twice as long, and on btrfs it gains
// nothing there; for a range that cannot be shared it gains both a little. On
// tmpfs, taking the pages in a pass of their own costs 4 to 8 %.
bool ReserveRoom(const File& from, File& to, int64_t count) {
  if (count < kReserveFrom) return false;
  CopyPlace place;
  place.toAt = lseek(to.Descriptor(), 0, SEEK_CUR);  // pipes and sockets have no position and no room
  if (place.toAt < 0) return false;
  struct statfs system {};
  if (fstatfs(to.Descriptor(), &system) == 0) {
    place.storage = StorageOf(static_cast<uint32_t>(system.f_type));
    place.blockSize = system.f_bsize;
  }
  // Only where blocks may be shared does the source's position matter.
  if (place.storage == Storage::SharedBlocks) place.fromAt = lseek(from.Descriptor(), 0, SEEK_CUR);
  return ReservationHelps(place, count) && fallocate(to.Descriptor(), FALLOC_FL_KEEP_SIZE, place.toAt, count) == 0;
}

}  // namespace varnop
