// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <cstdint>
#include <string>

#include "chunks/rules/ProgressSink.h"

namespace varnop {

// What a slice is asked to do. A new option is a new field here, set by the
// front end that offers it.
struct SliceRequest {
  std::string sourcePath;       // the file to cut, and the base of the chunk names
  int64_t chunkSize = 0;        // bytes per chunk, the last holding the rest
  bool deleteSource = false;    // delete the source once every chunk is written
  std::string targetDirectory;  // where the chunks go; empty: next to the source
  int64_t firstNumber = 0;      // the number of the first chunk
  bool writeChecksums = false;  // write BASE.sha256 beside the chunks, in sha256sum's format
  int64_t recoveryCount = 0;    // recovery files per group of chunks, with BASE.sha256; 0: none
  // The series' name (a name without a folder) in place of the source's: its
  // chunks go into targetDirectory, or the current folder. With it, a source
  // that is a named pipe or a character device is read as a stream.
  std::string seriesName;
  int streamDescriptor = -1;  // a stream already open (standard input) to read in place of sourcePath
};

// Cuts the file at request.sourcePath into ChunkName(sourcePath, 0),
// (sourcePath, 1), … and deletes the source afterwards when asked. Reports to
// sink and stops once sink.Cancelled() is true. Raises an Error on failure;
// the source is kept after an error or a cancel. A stream is read to its end,
// in chunks until it ends, and never deleted.
void RunSlice(const SliceRequest& request, ProgressSink& sink);

}  // namespace varnop
