#include "TerminalSink.h"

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

std::string ProgressLine(const ProgressState& state) {
  return state.StepText() + "  " + state.PercentText() + "  " + ProgressBar(state.Percent(), kBarWidth) + "  " +
         state.TimeText();
}

TerminalSink::TerminalSink(int fd, std::function<bool()> stopRequested, TickSource tick)
    : fd_(fd), terminal_(isatty(fd) == 1), stopRequested_(std::move(stopRequested)), state_(std::move(tick)) {}

// Where nothing is drawn, the state is not kept either: forming its texts
// would be most of the work done per chunk besides the system calls.
void TerminalSink::StartProgress(const std::string& title) {
  if (!terminal_) return;
  state_.StartProgress(title);
  Put(title + "\n");
}

void TerminalSink::SetProgress(const std::string& text, int32_t percent) {
  if (!terminal_) return;
  state_.SetProgress(text, percent);
  Draw();
}

bool TerminalSink::Cancelled() const {
  if (stopRequested_()) stopped_ = true;
  return stopped_;
}

void TerminalSink::EndLine() {
  if (lineOpen_) Put("\n");
  lineOpen_ = false;
}

void TerminalSink::Draw() {
  std::string line = ProgressLine(state_);
  // The last column stays free: writing into it makes some terminals wrap.
  size_t columns = TerminalColumns(fd_);
  if (columns > 0) line.resize(std::min(line.size(), columns - 1));
  size_t width = line.size();
  // Blanks, not an escape sequence, wipe what a longer previous line left.
  if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
  Put("\r" + line);
  drawnWidth_ = width;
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
