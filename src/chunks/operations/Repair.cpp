// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/operations/Repair.h"

#include <memory>
#include <optional>
#include <vector>

#include "chunks/checksums/ChecksumFile.h"
#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/Stop.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/Errors.h"

namespace varnop {

void RunRepair(const RepairRequest& request, ProgressSink& sink) {
  // Read by the chunk-name grammar, as the join reads a series' chunks.
  std::optional<ChunkPathParts> parts = SplitChunkPath(request.chunkPath);
  std::string basePath = parts ? parts->basePath : PathLessLastFourCharacters(request.chunkPath);
  sink.StartProgress("Repairing file \"" + DisplayName(basePath) + "\"");
  sink.Step({ProgressStep::kCheckingSeries, 0, 0, 0});
  std::unique_ptr<SeriesRecovery> series = SeriesRecovery::For(basePath, request.firstNumber);
  if (!series) throw ESeriesError(ChecksumPathOf(basePath) + " lists no recovery files of " + basePath);
  EndingQuietlyOnStop([&] {
    series->Rebuild(
        true, [](const std::string& path) { return path; }, sink);
    if (StopRequested()) return;
    series->CommitRebuilt();
    std::vector<std::string> rebuilt = series->RebuiltNames();
    if (!rebuilt.empty()) sink.Notice(RebuiltText(rebuilt));
    sink.Step({ProgressStep::kFinished, 0, 0, 100});
  });
}

}  // namespace varnop
