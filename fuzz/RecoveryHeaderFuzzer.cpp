// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// libFuzzer target for the recovery file header reader. Any bytes give a
// header or nothing, never a crash; a header read is one that writes back as
// the same bytes, and whose fields keep the rules of the code. The input is
// read as it is, and once more with its digest made to match, so that the
// checks of the fields behind the digest are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chunks/checksums/RecoveryFormat.h"
#include "chunks/checksums/Sha256.h"

namespace {

void Check(const unsigned char* bytes, size_t size) {
  std::optional<varnop::RecoveryHeader> header = varnop::ReadHeader(bytes, size);
  if (!header) return;
  varnop::RecoveryHeaderBytes again = varnop::HeaderBytes(*header);
  if (!std::equal(again.begin(), again.end(), bytes)) std::abort();
  if (header->index < 1 || header->index > header->recoveryCount) std::abort();
  if (header->dataCount < 1 || header->dataCount + header->recoveryCount > 256) std::abort();
  if (header->lastChunkSize > header->chunkSize || header->fileSize < header->lastChunkSize) std::abort();
}

// The bytes with the digest at the header's end made to fit what comes before it.
std::vector<unsigned char> Signed(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  constexpr size_t kDigestAt = varnop::kRecoveryHeaderSize - sizeof(varnop::Sha256Digest);
  if (bytes.size() < varnop::kRecoveryHeaderSize) return bytes;
  varnop::Sha256 hash;
  hash.Update(bytes.data(), kDigestAt);
  varnop::Sha256Digest digest = hash.Finish();
  std::copy(digest.begin(), digest.end(), bytes.begin() + kDigestAt);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  std::vector<unsigned char> bytes = Signed(data, size);
  Check(bytes.data(), bytes.size());
  return 0;
}
