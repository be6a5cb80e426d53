// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Real files for tests: reproducible random contents, written and read whole.
#include <cstdint>
#include <filesystem>
#include <string>

namespace varnop::test {

std::string RandomBytes(size_t count, uint32_t seed);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace varnop::test
