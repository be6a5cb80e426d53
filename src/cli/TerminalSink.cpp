// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/TerminalSink.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cli/Quoting.h"
#include "cli/StatusLine.h"

namespace varnop::cli {
namespace {

// COLUMNS as a positive whole number, or 0.
size_t ColumnsVariable() {
  const char* text = std::getenv("COLUMNS");
  if (text == nullptr || *text < '1' || *text > '9') return 0;
  char* end = nullptr;
  unsigned long columns = std::strtoul(text, &end, 10);
  return *end == '\0' && columns <= 100000 ? columns : 0;
}

// The terminal's own width; COLUMNS where it reports none (a serial line,
// some emulators report 0x0) or stderr is no terminal.
size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return ColumnsVariable();
}

bool IsChunkStep(const ProgressStep& step) {
  return step.kind == ProgressStep::kWritingChunk || step.kind == ProgressStep::kReadingChunk;
}

// Below 100 until the run has finished: the last bytes are not written yet.
int32_t ShownPercent(int64_t done, int64_t total, int32_t stepPercent) {
  if (total <= 0) return std::clamp(stepPercent, 0, 99);
  return static_cast<int32_t>(
      std::min<int64_t>(99, static_cast<int64_t>(static_cast<long double>(done) * 100 / total)));
}

// The time left at the average rate so far, once a second has told it.
std::string TimeLeft(const TransferMeter& meter, Tick elapsed) {
  if (meter.Done() <= 0 || meter.Done() >= meter.Total() || elapsed < 1000) return {};
  long double seconds = static_cast<long double>(meter.Total() - meter.Done()) * elapsed / meter.Done() / 1000;
  return SpokenDuration(std::max<int64_t>(1, static_cast<int64_t>(seconds + 0.5L))) + " left";
}

}  // namespace

TerminalSink::TerminalSink(int fd, bool draw, std::function<bool()> stopRequested, TickSource tick,
                           ColumnsSource columns)
    : fd_(fd),
      draw_(draw),
      stopRequested_(std::move(stopRequested)),
      tick_(std::move(tick)),
      columns_(columns ? std::move(columns) : ColumnsSource([fd] { return TerminalColumns(fd); })) {}

void TerminalSink::NameRun(const std::string& name, bool slice, bool repair) {
  repair_ = repair;
  name_ = name;
  slice_ = slice;
}

// Where nothing is drawn, the state is not kept either: forming its texts
// would be most of the work done per chunk besides the system calls.
void TerminalSink::StartProgress(const std::string& /*title*/) {
  if (!draw_) return;
  startedAt_ = tick_();
  meter_.Start(startedAt_);
  chunks_ = 0;
  drawnOnce_ = false;
  pending_ = false;
}

void TerminalSink::Step(const ProgressStep& step) {
  if (!draw_) return;
  Tick now = tick_();
  if (step.kind == ProgressStep::kFinished) return DrawSummary(now);
  step_ = step;
  if (IsChunkStep(step)) ++chunks_;
  pending_ = true;
  DrawIfDue(now);
}

void TerminalSink::BytesCopied(int64_t done, int64_t total) {
  if (!draw_) return;
  Tick now = tick_();
  meter_.Update(done, total, now);
  pending_ = true;
  DrawIfDue(now);
}

bool TerminalSink::Cancelled() const {
  if (stopRequested_()) stopped_ = true;
  return stopped_;
}

void TerminalSink::Notice(const NoticeText& notice) {
  if (lineOpen_) Put("\n");
  lineOpen_ = false;
  drawnWidth_ = 0;
  std::string line = "varnop-cli: " + WithNamesQuoted(notice.Line(), notice.names) + ".\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t put = write(fd_, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

void TerminalSink::EndLine() {
  if (draw_ && pending_ && drawnOnce_) Draw(tick_());
  if (lineOpen_) Put("\n");
  lineOpen_ = false;
  drawnWidth_ = 0;
}

void TerminalSink::DrawIfDue(Tick now) {
  if (!drawnOnce_ || static_cast<Tick>(now - drawnAt_) >= kRedrawInterval) Draw(now);
}

// The last column stays free: writing into it makes some terminals wrap.
size_t TerminalSink::Width() const {
  size_t columns = columns_();
  return columns > 1 ? columns - 1 : 0;
}

void TerminalSink::Draw(Tick now) {
  Show(FittedLine(StatusFieldsAt(now), Width()), false);
  drawnAt_ = now;
  drawnOnce_ = true;
  pending_ = false;
}

StatusFields TerminalSink::StatusFieldsAt(Tick now) const {
  StatusFields fields;
  fields.step = StepWords(step_);
  Tick elapsed = meter_.Elapsed(now);
  fields.elapsed = ElapsedText(elapsed);
  // A stream's length is known only once it ends: no share of it is done before.
  bool sized = !meter_.Known() || meter_.Total() != kTotalUnknown;
  if (sized) {
    int32_t percent = ShownPercent(meter_.Done(), meter_.Known() ? meter_.Total() : 0, step_.percent);
    fields.percent = std::to_string(percent) + "%";
    fields.barPercent = percent;
  }
  fields.bar = sized;
  if (!meter_.Known()) return fields;
  fields.bytes = BinarySize(meter_.Done()) + (sized ? " of " + BinarySize(meter_.Total()) : "");
  fields.rate = BinarySize(meter_.Rate(now)) + "/s";
  if (sized) fields.left = TimeLeft(meter_, elapsed);
  return fields;
}

// "sliced movie.avi: 3 chunks, 9.00 GiB in 0:00:21".
void TerminalSink::DrawSummary(Tick now) {
  if (repair_) {
    Show("repaired " + QuotedName(name_) + " in " + ElapsedText(meter_.Elapsed(now)), true);
    pending_ = false;
    return;
  }
  std::string summary = std::string(slice_ ? "sliced " : "joined ") + QuotedName(name_) + ": " +
                        std::to_string(chunks_) + (chunks_ == 1 ? " chunk, " : " chunks, ") +
                        BinarySize(meter_.Total()) + " in " + ElapsedText(meter_.Elapsed(now));
  // Not cut to the width: it is the line that stays, and may wrap.
  Show(summary, true);
  pending_ = false;
}

// Blanks, not an escape sequence, wipe what a longer previous line left.
void TerminalSink::Show(std::string line, bool ended) {
  size_t width = line.size();
  if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
  Put("\r" + line + (ended ? "\n" : ""));
  drawnWidth_ = ended ? 0 : width;
  lineOpen_ = !ended;
}

// Progress is a courtesy: a stream that takes no more output (a terminal
// gone, a pipe whose reader has left) ends the drawing, not the run.
void TerminalSink::Put(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd_, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      draw_ = false;
      lineOpen_ = false;
      return;
    }
    done += static_cast<size_t>(put);
  }
}

}  // namespace varnop::cli
