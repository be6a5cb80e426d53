// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/checksums/Sha256.h"

#include <openssl/evp.h>

#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// libcrypto fails here only when it cannot get memory.
void Check(int result) {
  // The EVP calls checked here return 1 for success, so every other result counts as failure.
  if (result != 1) RaiseOutOfMemory();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) RaiseOutOfMemory();
  // A destructor does not run for an object whose constructor threw, so the context has to be
  // freed here.
  try {
    Start();
  } catch (...) {
    EVP_MD_CTX_free(context_);
    throw;
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::Start() { Check(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr)); }

void Sha256::Update(const void* bytes, size_t count) { Check(EVP_DigestUpdate(context_, bytes, count)); }

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  Check(EVP_DigestFinal_ex(context_, digest.data(), nullptr));
  // A finished context takes no more data until it is initialised again; doing so here lets one
  // Sha256 hash file after file.
  Start();
  return digest;
}

std::string HexOf(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (unsigned char byte : digest) {
    // The high half comes first: 0xa7 gives "a", then "7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

std::optional<Sha256Digest> DigestFromHex(std::string_view hex) {
  Sha256Digest digest{};
  // The length is checked first, so the loop can read two digits per byte without passing the end.
  // "a7" becomes 10 << 4 | 7 = 167.
  if (hex.size() != 2 * digest.size()) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return digest;
}

}  // namespace varnop
