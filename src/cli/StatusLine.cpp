// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/StatusLine.h"

#include <algorithm>

namespace varnop::cli {
namespace {

// Composes the progress line as plain text, writing nothing itself and keeping no state between
// calls. FittedLine has Joined lay out the whole line, then switches off one part after another
// and joins again until the width is met. StepWords and SpokenDuration word what a caller puts
// into the fields beforehand, while ProgressBar is called during the joining.
constexpr int kBarWidth = 20;
const std::string kGap = "  ";

// The parts in the order they are dropped, the least useful first.
enum Part { kBar, kElapsed, kRate, kBytes, kLeft, kPercent, kParts };

std::string Joined(const StatusFields& fields, const bool (&shown)[kParts]) {
  std::string line = fields.step;
  auto add = [&](Part part, const std::string& text) {
    if (shown[part] && !text.empty()) line += kGap + text;
  };
  add(kPercent, fields.percent);
  // The bar's text is never empty, so it needs a flag of its own where the other parts are left
  // out by being empty.
  if (fields.bar) add(kBar, ProgressBar(fields.barPercent, kBarWidth));
  add(kBytes, fields.bytes);
  add(kRate, fields.rate);
  add(kElapsed, fields.elapsed);
  add(kLeft, fields.left);
  return line;
}

}  // namespace

std::string ProgressBar(int32_t percent, int width) {
  // The division rounds down: of 20 cells, 33 percent fills 6 and 99 percent 19, so the bar is
  // full only from 100.
  int filled = std::clamp(percent, 0, 100) * width / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
         "]";
}

std::string StepWords(const ProgressStep& step) {
  switch (step.kind) {
    case ProgressStep::kReadingSource: return "starting";
    case ProgressStep::kFindingChunks: return "finding chunks";
    case ProgressStep::kWritingChunk:
    case ProgressStep::kReadingChunk:
      // A stream's chunks are counted only once it ends.
      if (step.chunks <= 0) return "chunk " + std::to_string(step.chunk + 1);
      return "chunk " + std::to_string(step.chunk + 1) + " of " + std::to_string(step.chunks);
    case ProgressStep::kWritingRecovery: return "recovery files";
    case ProgressStep::kCheckingSeries: return "checking";
    case ProgressStep::kRebuilding: return "rebuilding";
    case ProgressStep::kWaiting: return "waiting for another run on this series";
    case ProgressStep::kFinished: break;
  }
  return StepText(step);
}

std::string SpokenDuration(int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  // 3725 seconds read "1 h 2 min": the 5 left over are dropped, not rounded.
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

std::string FittedLine(const StatusFields& fields, size_t width) {
  bool shown[kParts] = {true, true, true, true, true, true};
  std::string line = Joined(fields, shown);
  // The enum's values are the dropping order, so reordering them changes what a narrow terminal
  // loses first.
  for (int part = kBar; width > 0 && line.size() > width && part < kParts; ++part) {
    shown[part] = false;
    line = Joined(fields, shown);
  }
  if (width > 0 && line.size() > width) line.resize(width);
  return line;
}

}  // namespace varnop::cli
