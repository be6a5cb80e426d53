// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/TerminalSink.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace varnop::cli {
namespace {

constexpr int kBarWidth = 20;

// 0 when the width is not known.
size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

std::string ProgressBar(int32_t percent, int width) {
  int filled = std::clamp(percent, 0, 100) * width / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
         "]";
}

std::string ProgressLine(const ProgressState& state, const std::string& figures) {
  std::string line = state.StepText() + "  " + state.PercentText() + "  " + ProgressBar(state.Percent(), kBarWidth);
  if (!figures.empty()) line += "  " + figures;
  return line + "  " + state.TimeText();
}

TerminalSink::TerminalSink(int fd, bool draw, std::function<bool()> stopRequested, TickSource tick)
    : fd_(fd), draw_(draw), stopRequested_(std::move(stopRequested)), tick_(tick), state_(std::move(tick)) {}

// Where nothing is drawn, the state is not kept either: forming its texts
// would be most of the work done per chunk besides the system calls.
void TerminalSink::StartProgress(const std::string& title) {
  if (!draw_) return;
  state_.StartProgress(title);
  meter_.Start(state_.StartTick());
  Put(title + "\n");
}

void TerminalSink::SetProgress(const std::string& text, int32_t percent) {
  if (text == "Finished" && percent == 100) finished_ = true;
  if (!draw_) return;
  state_.SetProgress(text, percent);
  Draw(tick_());
}

// Between steps only the figures change: the clock decides whether they are drawn.
void TerminalSink::BytesCopied(int64_t done, int64_t total) {
  if (!draw_) return;
  Tick now = tick_();
  meter_.Update(done, total, now);
  if (static_cast<Tick>(now - drawnAt_) >= kRedrawInterval) Draw(now);
}

bool TerminalSink::Cancelled() const {
  if (stopRequested_()) stopped_ = true;
  return stopped_;
}

void TerminalSink::Notice(const std::string& text) {
  EndLine();
  Put("varnop-cli: " + text + ".\n");
}

void TerminalSink::EndLine() {
  if (lineOpen_) Put("\n");
  lineOpen_ = false;
}

void TerminalSink::Draw(Tick now) {
  std::string figures = meter_.Known() ? meter_.Text(now) : "";
  std::string line = ProgressLine(state_, figures);
  // The last column stays free: writing into it makes some terminals wrap.
  size_t columns = TerminalColumns(fd_);
  if (columns > 0) line.resize(std::min(line.size(), columns - 1));
  size_t width = line.size();
  // Blanks, not an escape sequence, wipe what a longer previous line left.
  if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
  Put("\r" + line);
  drawnWidth_ = width;
  drawnAt_ = now;
  lineOpen_ = true;
}

// Progress is a courtesy: a terminal that takes no more output stops nothing.
void TerminalSink::Put(const std::string& text) const {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd_, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace varnop::cli
