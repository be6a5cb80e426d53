// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// SIGINT, SIGTERM and Ctrl-C stop an operation at the next chunk boundary,
// never inside a chunk, and leave everything written so far.
//
// To catch the program inside a chunk, one file it writes is a named pipe
// that the test reads: the program blocks in the middle of that chunk until
// the test takes its bytes, so the signals arrive mid-chunk every time.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 1048576;  // --size 1; far more than a pipe holds
const std::string kSource = RandomBytes(5 * kChunk, 21);

std::string ChunkOf(size_t index) { return kSource.substr(index * kChunk, kChunk); }

enum class Stop { Interrupt, Terminate, CtrlC };

struct StopCase {
  const char* label;
  bool slice;  // else unslice
  Stop stop;
  int exitCode;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

// The read side of a named pipe, opened before anyone writes to it.
class PipeReader {
public:
  explicit PipeReader(const fs::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
  }
  ~PipeReader() { close(fd_); }

  // True once bytes wait in the pipe, within timeoutSeconds.
  bool WaitForBytes(int timeoutSeconds) {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, timeoutSeconds * 1000) == 1 && (entry.revents & POLLIN);
  }

  // Everything until the writer closes the pipe; between reads `idle` runs.
  template <typename Idle>
  std::string ReadToEnd(Idle idle) {
    std::string bytes;
    bool ended = WaitUntil([&] {
      idle();
      char buffer[65536];
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
      return got == 0;  // no writer left
    });
    EXPECT_TRUE(ended) << "the pipe was not closed";
    return bytes;
  }

private:
  int fd_ = -1;
};

class StopAtChunkBoundary : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAtChunkBoundary, FinishesTheChunkItIsInThenStopsAndKeepsEverything) {
  const StopCase& c = GetParam();
  Sandbox box;
  std::unique_ptr<PipeReader> pipe;
  std::vector<std::string> arguments;
  if (c.slice) {
    WriteFile(box / "src", kSource);
    WriteFile(box / "src.000", "an older chunk, rewritten");
    pipe = std::make_unique<PipeReader>(box / "src.002");  // the third chunk
    arguments = {"slice", "--size", "1", "--delete", "src"};
  } else {
    for (size_t index = 0; index < 5; ++index) WriteFile(box / ("base.00" + std::to_string(index)), ChunkOf(index));
    pipe = std::make_unique<PipeReader>(box / "base");  // the joined file
    arguments = {"unslice", "--delete", "base.000"};
  }
  std::optional<int> terminalColumns;
  if (c.stop == Stop::CtrlC) terminalColumns = 120;
  Child child(Cli(arguments), {box.Work(), {}, {}}, box.Root(), terminalColumns);
  auto keepTerminalRead = [&] {
    if (terminalColumns) child.ReadTerminal(0);
  };

  ASSERT_TRUE(pipe->WaitForBytes(30)) << "the program never reached the chunk";
  // Twice, as an impatient user does; neither may cut the chunk short.
  for (int time = 0; time < 2; ++time) {
    if (c.stop == Stop::CtrlC) child.Type("\x03");
    if (c.stop == Stop::Interrupt) kill(child.Pid(), SIGINT);
    if (c.stop == Stop::Terminate) kill(child.Pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(child.Running()) << "a signal ended the program inside a chunk";
  std::string piped = pipe->ReadToEnd(keepTerminalRead);
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.out, "");
  if (c.slice) {
    EXPECT_TRUE(piped == ChunkOf(2)) << "the chunk in the pipe holds " << piped.size() << " bytes";
    EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"src", "src.000", "src.001", "src.002"}));
    EXPECT_TRUE(ReadFile(box / "src") == kSource) << "the source changed";
    EXPECT_TRUE(ReadFile(box / "src.000") == ChunkOf(0));
    EXPECT_TRUE(ReadFile(box / "src.001") == ChunkOf(1));
  } else {
    EXPECT_TRUE(piped == ChunkOf(0)) << "the joined file holds " << piped.size() << " bytes";
    EXPECT_EQ(FilesIn(box.Work()).size(), 5u) << "a chunk was deleted";
    for (size_t index = 0; index < 5; ++index)
      EXPECT_TRUE(ReadFile(box / ("base.00" + std::to_string(index))) == ChunkOf(index)) << index;
  }
  if (c.stop == Stop::CtrlC) {
    EXPECT_EQ(outcome.err.back(), '\n') << "the progress line was left open";
  } else {
    EXPECT_EQ(outcome.err, "") << "stderr is no terminal: nothing to show";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtChunkBoundary,
                         ::testing::Values(StopCase{"SliceInterrupted", true, Stop::Interrupt, 130},
                                           StopCase{"SliceTerminated", true, Stop::Terminate, 143},
                                           StopCase{"SliceCtrlC", true, Stop::CtrlC, 130},
                                           StopCase{"UnsliceInterrupted", false, Stop::Interrupt, 130},
                                           StopCase{"UnsliceTerminated", false, Stop::Terminate, 143},
                                           StopCase{"UnsliceCtrlC", false, Stop::CtrlC, 130}),
                         LabelOf<StopCase>);

}  // namespace
}  // namespace varnop::clitest
