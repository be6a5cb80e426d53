// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Deleting an input only while it is the file that was read. Everything goes
// through a descriptor of the input's folder taken when the run started, so
// that a folder swapped for another (or for a symlink to one) since cannot
// make the run delete files it never read.
#include <sys/stat.h>

#include <string>

#include "chunks/files/FileServices.h"

namespace varnop {

// The folder that path's name lies in, held by a descriptor that serves only
// as a place to look up names (no permission to list it is needed).
// EFOpenError naming the folder when it cannot be had.
File HoldFolderOf(const std::string& path);

// What a run knows of an input it read: the entry's identity and stamp, as
// the folder showed them (a symlink is not followed) before the first byte.
struct ReadEntry {
  FileId id;
  Stamp stamp;
};

// The entry leaf of folder as it is now (a symlink is not followed), with its
// whole status in *status when asked for; 0, or the errno of the failure to look.
int EntryNow(int folder, const std::string& leaf, ReadEntry* entry, struct stat* status = nullptr);

struct Deletion {
  enum class Outcome { Deleted, Changed, Failed };
  Outcome outcome = Outcome::Failed;
  int error = 0;  // the system's reason where it failed
};

// Deletes the entry leaf of folder only while it is `read`, unchanged: after
// a check of its identity and whole stamp it is renamed to a hidden name of
// the run's own in the same folder, so that no one can put another file under
// the name between the check and the deletion, checked again and unlinked.
// An entry that is not the one read is put back under its name, and so is one
// claimed when a stop is asked for: Stopped is thrown then. The rename
// itself sets the time the status changed, so after it only the identity, the
// size and the time the contents changed are compared.
Deletion DeleteClaimed(int folder, const std::string& leaf, const ReadEntry& read);

}  // namespace varnop
