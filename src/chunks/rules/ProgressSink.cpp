// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/ProgressSink.h"

namespace varnop {
namespace {

// Turns a progress step into the words that ProgressSink::Step passes to SetProgress by default.
// OfCount prints the number it is given, so a shift from the 0-based chunk to a count from 1 is
// made at the call.
std::string OfCount(const char* doing, int64_t number, int64_t count) {
  return std::string(doing) + std::to_string(number) + " of " + std::to_string(count);
}

}  // namespace

std::string StepText(const ProgressStep& step) {
  switch (step.kind) {
    case ProgressStep::kReadingSource: return "Reading source file";
    case ProgressStep::kFindingChunks: return "Finding source files";
    case ProgressStep::kWritingChunk: return OfCount("Writing chunk ", step.chunk, step.chunks);
    case ProgressStep::kReadingChunk: return OfCount("Reading chunk ", step.chunk + 1, step.chunks);
    case ProgressStep::kWritingRecovery: return "Writing recovery files";
    case ProgressStep::kCheckingSeries: return "Checking chunks and recovery files";
    case ProgressStep::kRebuilding: return "Rebuilding lost chunks";
    case ProgressStep::kFinished: return "Finished";
    case ProgressStep::kWaiting: return "Waiting for another run on this series";
  }
  // Reached only by a value that is no enumerator; without a default label, compilers can warn of
  // a kind left out.
  return {};
}

}  // namespace varnop
