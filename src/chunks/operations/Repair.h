// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Rebuilding a series' lost chunks and recovery files in place.
#include <cstdint>
#include <string>

#include "chunks/rules/ProgressSink.h"

namespace varnop {

// What a repair is asked to do.
struct RepairRequest {
  std::string chunkPath;    // any chunk of the series
  int64_t firstNumber = 0;  // the number the series starts at
};

// Rebuilds in place every lost chunk and recovery file of the series that
// request.chunkPath belongs to, each checked and put in place whole; the sink
// hears which. ESeriesError when the checksum file lists no recovery files,
// or when more is lost than they can make up for (then nothing is written).
void RunRepair(const RepairRequest& request, ProgressSink& sink);

}  // namespace varnop
