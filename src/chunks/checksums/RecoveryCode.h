// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The erasure code of the recovery files: Reed–Solomon over GF(2^8) with a
// Cauchy matrix, through Intel's ISA-L. A group's pieces are its chunks, each
// padded with zeros to the chunk size, then its recovery files' coded bytes.
// Any dataCount of the pieces give back all the others.
#include <cstdint>
#include <functional>
#include <vector>

#include "chunks/checksums/RecoveryFormat.h"
#include "chunks/files/FileServices.h"

namespace varnop {

// The pieces of one group, in code order: its chunks, then its recovery files.
struct GroupPieces {
  RecoveryHeader shape;                        // the group's header, index aside
  std::vector<const File*> sources;            // dataCount + recoveryCount; null where the piece is lost
  std::vector<File*> targets;                  // the same; set where the piece is to be written
  std::function<void(int64_t done)> progress;  // coded bytes done of chunkSize, after each stripe
};

// Writes each target piece from dataCount of the sources, a stripe of each
// piece at a time (about 64 MiB in all), on several threads: a chunk gets
// exactly its length, a recovery file its header and then its coded bytes.
// Both kinds are written from the start of the file on. Too few sources is a
// fault of the caller (std::invalid_argument); EReadError or EWriteError
// naming the file that fails.
void RebuildPieces(const GroupPieces& pieces);

// How many of the group's pieces must be at hand to rebuild the others.
inline int64_t PiecesNeeded(const RecoveryHeader& shape) { return shape.dataCount; }

}  // namespace varnop
