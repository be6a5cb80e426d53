// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "Unslice.h"

#include <new>
#include <vector>

#include "ChunkRules.h"
#include "CopyBytes.h"
#include "Errors.h"
#include "FileServices.h"
#include "Format.h"

namespace varnop {
namespace {

// The names of chunks 000, 001, … of the series, up to the first one missing.
std::vector<std::string> FindChunks(const std::string& basePath) {
  std::vector<std::string> chunks;
  try {
    for (int64_t index = 0;; ++index) {
      std::string name = ChunkName(basePath, index);
      if (!FilePresent(name)) return chunks;
      chunks.push_back(std::move(name));
    }
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

void AppendChunk(const std::string& name, File& joined) {
  File chunk = OpenForReading(name, Sharing::None);
  CopyBytes(chunk, joined, chunk.Size());
}

}  // namespace

void RunUnslice(const std::string& chunkPath, bool deleteChunks, ProgressSink& sink) {
  std::string basePath = BaseName(chunkPath);
  sink.StartProgress(FormatText("Unslicing file \"%s\"", basePath.c_str()));
  sink.SetProgress("Finding source files", 0);
  std::vector<std::string> chunks = FindChunks(basePath);
  // Nothing to join: leave any file of the joined name as it is.
  if (chunks.empty()) RaiseCannotOpen(ChunkName(basePath, 0));
  File joined = CreateForWriting(basePath);
  auto count = static_cast<int64_t>(chunks.size());
  for (int64_t number = 1; number <= count; ++number) {
    sink.SetProgress(FormatText("Reading chunk %lld of %lld", static_cast<long long>(number),
                                static_cast<long long>(count)),
                     ChunkPercent(number, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    AppendChunk(chunks[static_cast<size_t>(number - 1)], joined);
  }
  if (deleteChunks) {
    // The joined file must be safe on disk before its only other copy goes.
    joined.Flush();
    FlushDirectoryOf(basePath);
  }
  joined.Close();
  if (deleteChunks)
    for (const std::string& name : chunks) DeleteFile(name);  // a refused deletion is no error
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
