// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/RecoveryFormat.h"

#include <algorithm>
#include <cstring>

#include "chunks/checksums/Sha256.h"

namespace varnop {
namespace {

// Turns a recovery file's header into bytes and back, and does the arithmetic that places chunks
// in groups. HeaderBytes and ReadHeader must use the same offsets, so a change to one needs the
// same change in the other. Reading tests the marks and the digest before it decodes the fields,
// then recomputes the group's layout from the file and chunk sizes and refuses a header that
// differs.
constexpr char kMagic[8] = {'V', 'A', 'R', 'N', 'O', 'R', 'E', 'C'};
constexpr uint32_t kVersion = 1;
// 88 - 32 = 56, just where the last field ends, so the digest covers every byte before itself.
constexpr size_t kDigestAt = kRecoveryHeaderSize - sizeof(Sha256Digest);

// Fixed-width little-endian fields, whatever the processor's own order.
template <typename Number>
void Put(unsigned char* at, Number value) {
  for (size_t byte = 0; byte < sizeof(Number); ++byte) at[byte] = static_cast<unsigned char>(value >> (8 * byte));
}

template <typename Number>
Number Get(const unsigned char* at) {
  Number value = 0;
  // Goes from the highest byte down, shifting the earlier ones up; the test comes before the
  // decrement, so the unsigned index ends the loop at 0.
  for (size_t byte = sizeof(Number); byte-- > 0;) value = static_cast<Number>((value << 8) | at[byte]);
  return value;
}

Sha256Digest DigestOf(const unsigned char* bytes) {
  Sha256 hash;
  hash.Update(bytes, kDigestAt);
  return hash.Finish();
}

// The chunks a file of that size was cut into; 0 when the sizes cannot belong together.
uint64_t ChunksOf(uint64_t fileSize, uint64_t chunkSize) {
  // An empty file counts as one empty chunk, the only case where chunk size 0 is valid.
  if (chunkSize == 0) return fileSize == 0 ? 1 : 0;
  // Rounds up without a sum that could overflow: 10 bytes in chunks of 4 give 9 / 4 + 1 = 3.
  return fileSize == 0 ? 0 : (fileSize - 1) / chunkSize + 1;
}

// Whether the fields describe a group that a slice of fileSize bytes can have.
bool Agrees(const RecoveryHeader& header) {
  const uint64_t count = header.recoveryCount;
  // Keeps length below at least 1.
  if (count < 1 || count > kMostRecoveryFiles) return false;
  if (header.index < 1 || header.index > count || header.group < 1) return false;
  if (header.lastChunkSize > header.chunkSize) return false;
  uint64_t chunks = ChunksOf(header.fileSize, header.chunkSize);
  if (chunks == 0) return false;
  const uint64_t length = 256 - count;
  uint64_t first = (uint64_t{header.group} - 1) * length;
  if (first >= chunks) return false;
  // With 300 chunks and 2 recovery files, groups hold 254: group 2 starts at 254 and must have 46.
  if (header.dataCount != std::min(length, chunks - first)) return false;
  bool lastGroup = first + header.dataCount == chunks;
  // Only the series' last chunk may be short: 10 bytes in chunks of 4 leave 10 - 2 * 4 = 2.
  uint64_t lastSize = lastGroup ? header.fileSize - (chunks - 1) * header.chunkSize : header.chunkSize;
  return header.lastChunkSize == lastSize;
}

}  // namespace

int64_t GroupLength(int64_t recoveryCount) { return 256 - recoveryCount; }

int64_t GroupCount(int64_t chunkCount, int64_t recoveryCount) {
  int64_t length = GroupLength(recoveryCount);
  // Rounds up; recoveryCount must be below 256, or the divisor is 0 or negative.
  return (chunkCount + length - 1) / length;
}

int64_t RecoveryHeader::FirstChunk() const { return (int64_t{group} - 1) * GroupLength(recoveryCount); }

int64_t RecoveryHeader::ChunkLength(int64_t position) const {
  return static_cast<int64_t>(position + 1 == dataCount ? lastChunkSize : chunkSize);
}

RecoveryHeaderBytes HeaderBytes(const RecoveryHeader& header) {
  RecoveryHeaderBytes bytes{};
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  Put<uint32_t>(&bytes[8], kVersion);
  Put<uint32_t>(&bytes[12], header.group);
  Put<uint32_t>(&bytes[16], header.index);
  Put<uint32_t>(&bytes[20], header.dataCount);
  Put<uint32_t>(&bytes[24], header.recoveryCount);
  Put<uint32_t>(&bytes[28], 0);  // reserved
  Put<uint64_t>(&bytes[32], header.chunkSize);
  Put<uint64_t>(&bytes[40], header.lastChunkSize);
  Put<uint64_t>(&bytes[48], header.fileSize);
  // Must follow every Put, since it hashes the fields as they stand.
  Sha256Digest digest = DigestOf(bytes.data());
  std::copy(digest.begin(), digest.end(), bytes.begin() + kDigestAt);
  return bytes;
}

std::optional<RecoveryHeader> ReadHeader(const unsigned char* bytes, size_t count) {
  // The count is tested first, so that no byte past a short buffer is read; bytes after the header
  // are ignored.
  if (count < kRecoveryHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (Get<uint32_t>(&bytes[8]) != kVersion || Get<uint32_t>(&bytes[28]) != 0) return std::nullopt;
  Sha256Digest digest = DigestOf(bytes);
  if (!std::equal(digest.begin(), digest.end(), bytes + kDigestAt)) return std::nullopt;
  RecoveryHeader header;
  header.group = Get<uint32_t>(&bytes[12]);
  header.index = Get<uint32_t>(&bytes[16]);
  header.dataCount = Get<uint32_t>(&bytes[20]);
  header.recoveryCount = Get<uint32_t>(&bytes[24]);
  header.chunkSize = Get<uint64_t>(&bytes[32]);
  header.lastChunkSize = Get<uint64_t>(&bytes[40]);
  header.fileSize = Get<uint64_t>(&bytes[48]);
  // A matching digest shows only that the bytes are unchanged, not that the fields describe a
  // possible group.
  if (!Agrees(header)) return std::nullopt;
  return header;
}

std::string RecoveryName(const std::string& basePath, int64_t group, int64_t index, int64_t groupCount) {
  std::string name = basePath + ".";
  if (groupCount > 1) name += "g" + std::to_string(group) + ".";
  return name + "rec" + std::to_string(index);
}

}  // namespace varnop
