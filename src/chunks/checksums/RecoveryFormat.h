// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The recovery files of a series: what their header says and how they are
// named. A series of chunks is coded in groups of consecutive chunks, each
// group with its own recoveryCount recovery files, so that any recoveryCount
// chunks of a group can be rebuilt from the rest of the group and its
// recovery files. A code over bytes allows 256 pieces, chunks and recovery
// files together: a group holds up to 256 - recoveryCount chunks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace varnop {

// The most recovery files a group can have: it still holds one chunk.
constexpr int64_t kMostRecoveryFiles = 255;

// How many chunks a group holds at most with that many recovery files.
int64_t GroupLength(int64_t recoveryCount);
// How many groups a series of chunkCount chunks is coded in.
int64_t GroupCount(int64_t chunkCount, int64_t recoveryCount);

// What the header of one recovery file says. Groups and indexes count from 1;
// the group's chunks are those from (group - 1) * GroupLength(recoveryCount)
// on, counted from the series' first chunk.
struct RecoveryHeader {
  uint32_t group = 1;
  uint32_t index = 1;          // which of the group's recovery files, 1 … recoveryCount
  uint32_t dataCount = 1;      // the chunks of the group
  uint32_t recoveryCount = 1;  // the recovery files of every group
  uint64_t chunkSize = 0;      // every chunk but the series' last has it; so many coded bytes follow
  uint64_t lastChunkSize = 0;  // the group's last chunk, padded with zeros to chunkSize for the code
  uint64_t fileSize = 0;       // the sliced file's
  bool operator==(const RecoveryHeader&) const = default;

  // The position of the group's first chunk, counted from the series' first.
  int64_t FirstChunk() const;
  // The length of the group's chunk at position (from the group's first).
  int64_t ChunkLength(int64_t position) const;
};

constexpr size_t kRecoveryHeaderSize = 88;
using RecoveryHeaderBytes = std::array<unsigned char, kRecoveryHeaderSize>;

// The header as it is written: the magic text, the format version and the
// fields in fixed-width little-endian order, then the SHA-256 of all that.
RecoveryHeaderBytes HeaderBytes(const RecoveryHeader& header);
// The header those bytes hold; nothing when they are not a whole header of
// this format whose digest matches and whose fields agree with each other.
std::optional<RecoveryHeader> ReadHeader(const unsigned char* bytes, size_t count);

// The name of a recovery file of the series of basePath: basePath.recI when
// the series has one group, basePath.gG.recI when it has several. Neither is
// a chunk's name nor taken by a glob of the chunks (basePath.[0-9]*).
std::string RecoveryName(const std::string& basePath, int64_t group, int64_t index, int64_t groupCount);

}  // namespace varnop
