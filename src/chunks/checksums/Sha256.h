// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA
// instructions where it has them.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace varnop {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
  Sha256();  // EOutOfMemory when libcrypto cannot set up a context
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* bytes, size_t count);
  // The digest of everything given since the last Finish; starts afresh.
  Sha256Digest Finish();

private:
  void Start();
  evp_md_ctx_st* context_;
};

// 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string HexOf(const Sha256Digest& digest);
// The digest that 64 hexadecimal digits of either case stand for; nothing for any other text.
std::optional<Sha256Digest> DigestFromHex(std::string_view hex);

}  // namespace varnop
