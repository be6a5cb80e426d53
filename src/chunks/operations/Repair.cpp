// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/Repair.h"

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/NewFiles.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop {
namespace {

// Rebuilds what is lost into the series' staging folder and puts it all in
// place in one commit, which a kill leaves for the next run to put back.
void Repair(const std::string& basePath, int64_t firstNumber, ProgressSink& sink) {
  // Held for the whole run, and taken before the series is read: a slice,
  // join or repair of it that is under way ends first.
  StagedSeries staged(basePath, ChunkName(basePath, firstNumber), sink, SeriesStaging::Use::Repair);
  std::unique_ptr<SeriesRecovery> series = SeriesRecovery::For(basePath, firstNumber);
  if (!series) throw ESeriesError(ChecksumPathOf(basePath) + " lists no recovery files of " + basePath);
  std::list<File> files;  // a list, so that each stays where the rebuild writes it
  auto staging = [&](const std::string& path, mode_t mode) -> File& {
    files.push_back(staged.Create(path, mode));
    return files.back();
  };
  series->Rebuild(true, staging, sink);
  if (StopRequested()) return;
  // Each on the disk before its name does: a crash never trades a lost file for an empty one.
  for (File& file : files) {
    file.Flush();
    file.CloseWritten();
  }
  std::vector<std::string> rebuilt = series->RebuiltNames();
  staged.Commit(static_cast<int64_t>(rebuilt.size()),
                [&](int64_t index) { return rebuilt[static_cast<size_t>(index)]; }, {});
  staged.Place().Flush();
  if (!rebuilt.empty()) sink.Notice(RebuiltText(rebuilt));
}

}  // namespace

void RunRepair(const RepairRequest& request, ProgressSink& sink) {
  // Read by the chunk-name grammar, as the join reads a series' chunks.
  std::optional<ChunkPathParts> parts = SplitChunkPath(request.chunkPath);
  std::string basePath = parts ? parts->basePath : PathLessLastFourCharacters(request.chunkPath);
  sink.StartProgress("Repairing file \"" + DisplayName(basePath) + "\"");
  sink.Step({ProgressStep::kCheckingSeries, 0, 0, 0});
  EndingQuietlyOnStop([&] {
    Repair(basePath, request.firstNumber, sink);
    if (StopRequested()) return;
    sink.Step({ProgressStep::kFinished, 0, 0, 100});
  });
}

}  // namespace varnop
