// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "RoomReservation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace varnop {

bool SharesBlocks(uint32_t fileSystemType) {
  return fileSystemType == BTRFS_SUPER_MAGIC || fileSystemType == XFS_SUPER_MAGIC;
}

bool ReservationHelps(const CopyPlace& place, int64_t count) {
  if (count < kReserveFrom) return false;
  if (!place.sharesBlocks || place.blockSize <= 0) return true;
  return place.fromAt % place.blockSize != 0 || place.toAt % place.blockSize != 0;
}

// Reserving the target's blocks up front spares ext4 its allocation page by
// page during the copy (a quarter of the time of a large copy). On XFS, room
// reserved before a range the kernel shares makes that copy take five times as
// long, and on btrfs it gains nothing; for a range that cannot be shared, both
// gain a little from it.
bool ReserveRoom(const File& from, File& to, int64_t count) {
  if (count < kReserveFrom) return false;
  CopyPlace place;
  place.toAt = lseek(to.Descriptor(), 0, SEEK_CUR);  // pipes and sockets have no position and no room
  if (place.toAt < 0) return false;
  struct statfs system {};
  if (fstatfs(to.Descriptor(), &system) == 0 && SharesBlocks(static_cast<uint32_t>(system.f_type))) {
    place.sharesBlocks = true;
    place.blockSize = system.f_bsize;
    place.fromAt = lseek(from.Descriptor(), 0, SEEK_CUR);
  }
  return ReservationHelps(place, count) &&
         fallocate(to.Descriptor(), FALLOC_FL_KEEP_SIZE, place.toAt, count) == 0;
}

}  // namespace varnop
