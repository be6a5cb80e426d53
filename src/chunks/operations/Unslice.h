// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <optional>
#include <string>

#include "chunks/rules/ProgressSink.h"

namespace varnop {

// What a join is asked to do. A new option is a new field here, set by the
// front end that offers it.
struct UnsliceRequest {
  std::string chunkPath;  // any chunk of the series
  // The series' base, read from chunkPath by the chunk-name grammar; without
  // it chunkPath less its last four characters, as the window names it.
  std::optional<std::string> basePath;
  bool deleteChunks = false;       // delete the chunks once the joined file is whole
  std::string targetDirectory;     // where the joined file goes; empty: next to the chunks
  int64_t firstNumber = 0;         // the number the series starts at
  bool allowUnequalSizes = false;  // join chunks of sizes no slice writes as they are (never a gap)
  // Where the join's bytes go in order instead of the joined file (standard
  // output), named outputName in errors; -1: into the joined file. Nothing is
  // then written beside the series.
  int outputDescriptor = -1;
  std::string outputName;
};

// Joins the series of the base path (its chunks from the first number up to
// the first missing one) into the file named by the base path, and deletes
// the chunks afterwards when asked. Reports
// to sink and stops once sink.Cancelled() is true. Raises an Error on failure;
// no chunk is deleted after an error or a cancel.
void RunUnslice(const UnsliceRequest& request, ProgressSink& sink);

}  // namespace varnop
