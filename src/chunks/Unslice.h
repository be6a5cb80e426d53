// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <string>

#include "ProgressSink.h"

namespace varnop {

// Joins the series that chunkPath belongs to (chunks 000, 001, … of
// BaseName(chunkPath), up to the first missing number) into the file named
// BaseName(chunkPath), and deletes the chunks afterwards when asked. Reports
// to sink and stops between chunks once sink.Cancelled() is true. Raises an
// Error on failure; no chunk is deleted after an error or a cancel.
void RunUnslice(const std::string& chunkPath, bool deleteChunks, ProgressSink& sink);

}  // namespace varnop
