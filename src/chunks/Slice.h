// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <string>

#include "ProgressSink.h"

namespace varnop {

// Cuts the file at sourcePath into ChunkName(sourcePath, 0), (sourcePath, 1), …
// of chunkSize bytes each, the last holding the rest, and deletes the source
// afterwards when asked. Reports to sink and stops between chunks once
// sink.Cancelled() is true. Raises an Error on failure; nothing it wrote is
// removed, and the source is kept after an error or a cancel.
void RunSlice(const std::string& sourcePath, int32_t chunkSize, bool deleteSource, ProgressSink& sink);

}  // namespace varnop
