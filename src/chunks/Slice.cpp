// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "Slice.h"

#include <algorithm>

#include "ChunkRules.h"
#include "CopyBytes.h"
#include "Errors.h"
#include "FileServices.h"
#include "Format.h"

namespace varnop {
namespace {

// Writes the next chunk of the source under name; flushed to disk when the
// source is to be deleted afterwards, so that a crash cannot lose both.
void WriteChunk(File& source, const std::string& name, int32_t chunkSize, bool flush) {
  File chunk = CreateForWriting(name);
  int64_t left = source.Size() - source.Position();
  // A source cut below what was already read cannot give its bytes any more.
  if (left < 0) RaiseReadError();
  int64_t count = std::min<int64_t>(chunkSize, left);
  if (count > 0) CopyBytes(source, chunk, count);
  if (flush) chunk.Flush();
}

}  // namespace

void RunSlice(const std::string& sourcePath, int32_t chunkSize, bool deleteSource, ProgressSink& sink) {
  if (chunkSize < 0) throw EConvertError("Chunk size must not be negative");
  sink.StartProgress(FormatText("Slicing file \"%s\"", DisplayName(sourcePath).c_str()));
  sink.SetProgress("Reading source file", 0);
  File source = OpenForReading(sourcePath, Sharing::ReadWrite);
  // An empty source still gets one empty chunk, so that its series joins back.
  int64_t count = std::max<int64_t>(ChunkCount(source.Size(), chunkSize), 1);
  for (int64_t index = 0;; ++index) {
    sink.SetProgress(FormatText("Writing chunk %lld of %lld", static_cast<long long>(index),
                                static_cast<long long>(count)),
                     ChunkPercent(index, count));
    sink.PumpEvents();
    if (sink.Cancelled()) return;
    WriteChunk(source, ChunkName(sourcePath, index), chunkSize, deleteSource);
    if (source.Position() == source.Size()) break;
  }
  source.Close();
  if (deleteSource) {
    FlushDirectoryOf(sourcePath);
    DeleteFile(sourcePath);  // a refused deletion leaves the source, and is no error
  }
  sink.SetProgress("Finished", 100);
}

}  // namespace varnop
