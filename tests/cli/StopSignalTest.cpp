// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and Ctrl-C stop an operation and leave
// everything written before; an open that waits is cut short at once. After
// the clean stop the program ends by the same signal, as a calling shell
// expects.
//
// To catch the program inside a chunk, one file it writes is a named pipe
// that the test reads: the program blocks in the middle of that chunk until
// the test takes its bytes, so the signals arrive mid-chunk every time. To
// catch it waiting in open, the test holds a lease on the file it opens next:
// the open waits for the lease to be given up, and the kernel tells the test
// when it has begun to wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 1048576;  // --size 1; far more than a pipe holds
const std::string kSource = RandomBytes(5 * kChunk, 21);

std::string ChunkOf(size_t index) { return kSource.substr(index * kChunk, kChunk); }

enum class Stop { Interrupt, Terminate, HangUp, Quit, CtrlC };

void Send(Child& child, Stop stop) {
  switch (stop) {
    case Stop::CtrlC: child.Type("\x03"); break;
    case Stop::Interrupt: kill(child.Pid(), SIGINT); break;
    case Stop::Terminate: kill(child.Pid(), SIGTERM); break;
    case Stop::HangUp: kill(child.Pid(), SIGHUP); break;
    case Stop::Quit: kill(child.Pid(), SIGQUIT); break;
  }
}

struct StopCase {
  const char* label;
  bool slice;  // else unslice
  Stop stop;
  int signal;  // the program ends by it, re-raised after its clean stop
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
    arguments = {"slice", "--size", "1", "src"};
  } else {
    for (size_t index = 0; index < 5; ++index) WriteFile(box / ("base.00" + std::to_string(index)), ChunkOf(index));
    pipe = std::make_unique<PipeReader>(box / "base");  // the joined file
    arguments = {"unslice", "base.000"};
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
    Send(child, c.stop);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(child.Running()) << "a signal ended the program inside a chunk";
  std::string piped = pipe->ReadToEnd(keepTerminalRead);
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, c.signal);
  EXPECT_EQ(outcome.exitCode, -1);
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
                         ::testing::Values(StopCase{"SliceInterrupted", true, Stop::Interrupt, SIGINT},
                                           StopCase{"SliceTerminated", true, Stop::Terminate, SIGTERM},
                                           StopCase{"SliceHungUp", true, Stop::HangUp, SIGHUP},
                                           StopCase{"SliceQuit", true, Stop::Quit, SIGQUIT},
                                           StopCase{"SliceCtrlC", true, Stop::CtrlC, SIGINT},
                                           StopCase{"UnsliceInterrupted", false, Stop::Interrupt, SIGINT},
                                           StopCase{"UnsliceTerminated", false, Stop::Terminate, SIGTERM},
                                           StopCase{"UnsliceHungUp", false, Stop::HangUp, SIGHUP},
                                           StopCase{"UnsliceQuit", false, Stop::Quit, SIGQUIT},
                                           StopCase{"UnsliceCtrlC", false, Stop::CtrlC, SIGINT}),
                         LabelOf<StopCase>);

// A read lease on a file: an open of it for writing waits until the lease is
// given up (or the kernel's lease-break time, 45 s by default, has passed).
class Lease {
public:
  explicit Lease(const fs::path& path) {
    sigemptyset(&notice_);
    sigaddset(&notice_, kNotice);
    sigprocmask(SIG_BLOCK, &notice_, nullptr);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    taken_ = fd_ >= 0 && fcntl(fd_, F_SETSIG, kNotice) == 0 && fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
  }
  ~Lease() {
    close(fd_);
    timespec none{0, 0};
    while (sigtimedwait(&notice_, nullptr, &none) > 0) {
    }
    sigprocmask(SIG_UNBLOCK, &notice_, nullptr);
  }
  bool Taken() const { return taken_; }
  // True once someone waits for the lease, within timeoutSeconds.
  bool WaitForOpener(int timeoutSeconds) {
    timespec timeout{timeoutSeconds, 0};
    return sigtimedwait(&notice_, nullptr, &timeout) == kNotice;
  }

private:
  static inline const int kNotice = SIGRTMIN + 1;
  int fd_ = -1;
  bool taken_ = false;
  sigset_t notice_;
};

struct WaitCase {
  const char* label;
  bool slice;
  Stop stop;
  int signal;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }

class StopInAWaitingOpen : public ::testing::TestWithParam<WaitCase> {};

TEST_P(StopInAWaitingOpen, EndsAtOnceAndDeletesNothing) {
  const WaitCase& c = GetParam();
  Sandbox box;
  std::vector<std::string> arguments;
  fs::path waitedFor;
  std::map<std::string, std::string> files;
  if (c.slice) {
    files = {{"src", kSource}, {"src.000", ChunkOf(0)}, {"src.001", "an older chunk"}};
    WriteFile(box / "src", kSource);
    waitedFor = box / "src.001";
    arguments = {"slice", "--size", "1", "--delete", "src"};
  } else {
    for (size_t index = 0; index < 5; ++index) files["base.00" + std::to_string(index)] = ChunkOf(index);
    files["base"] = "an older join";
    for (const auto& [name, bytes] : files)
      if (name != "base") WriteFile(box / name, bytes);
    waitedFor = box / "base";
    arguments = {"unslice", "--delete", "base.000"};
  }
  WriteFile(waitedFor, files[waitedFor.filename()]);
  Lease lease(waitedFor);
  if (!lease.Taken()) GTEST_SKIP() << "this file system gives no leases";
  Child child(Cli(arguments), {box.Work(), {}, {}}, box.Root());

  ASSERT_TRUE(lease.WaitForOpener(30)) << "the program never opened " << waitedFor;
  Send(child, c.stop);
  Outcome outcome = child.Wait(10);  // far below the lease-break time

  EXPECT_EQ(outcome.signal, c.signal);
  EXPECT_EQ(outcome.exitCode, -1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(FilesIn(box.Work()) == files) << ::testing::PrintToString(NamesIn(box.Work()));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopInAWaitingOpen,
                         ::testing::Values(WaitCase{"SliceInterrupted", true, Stop::Interrupt, SIGINT},
                                           WaitCase{"SliceTerminated", true, Stop::Terminate, SIGTERM},
                                           WaitCase{"SliceHungUp", true, Stop::HangUp, SIGHUP},
                                           WaitCase{"SliceQuit", true, Stop::Quit, SIGQUIT},
                                           WaitCase{"UnsliceInterrupted", false, Stop::Interrupt, SIGINT},
                                           WaitCase{"UnsliceTerminated", false, Stop::Terminate, SIGTERM},
                                           WaitCase{"UnsliceHungUp", false, Stop::HangUp, SIGHUP},
                                           WaitCase{"UnsliceQuit", false, Stop::Quit, SIGQUIT}),
                         LabelOf<WaitCase>);

}  // namespace
}  // namespace varnop::clitest

namespace varnop::clitest {
namespace {

// `nohup varnop-cli ...`: a signal ignored when the program starts stays
// ignored, and the run goes on to its end.
TEST(IgnoredSignal, StaysIgnoredAndTheRunFinishes) {
  Sandbox box;
  WriteFile(box / "src", kSource);
  PipeReader pipe(box / "src.002");
  Child child({"sh", "-c", "trap '' HUP; exec \"$0\" slice --size 1 src", VARNOP_CLI_PATH}, {box.Work(), {}, {}},
              box.Root());

  ASSERT_TRUE(pipe.WaitForBytes(30)) << "the program never reached the chunk";
  kill(child.Pid(), SIGHUP);
  std::string piped = pipe.ReadToEnd([] {});
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_TRUE(piped == ChunkOf(2));
  for (size_t index : {0, 1, 3, 4})
    EXPECT_TRUE(ReadFile(box / ("src.00" + std::to_string(index))) == ChunkOf(index)) << index;
}

// Ctrl-C in `for f in a b; do varnop-cli slice "$f"; done`: the program ends
// by the signal, so the shell stops the loop instead of going on with b.
TEST(ShellLoop, StopsWithTheProgram) {
  Sandbox box;
  WriteFile(box / "a", kSource);
  WriteFile(box / "b", kSource);
  PipeReader pipe(box / "a.002");
  Child child({"bash", "-c", "for f in a b; do \"$0\" slice --size 1 \"$f\"; done; echo the loop went on",
               VARNOP_CLI_PATH},
              {box.Work(), {}, {}}, box.Root(), 120);

  ASSERT_TRUE(pipe.WaitForBytes(30)) << "the program never reached the chunk";
  child.Type("\x03");
  pipe.ReadToEnd([&] { child.ReadTerminal(0); });
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, SIGINT) << "exit " << outcome.exitCode;
  EXPECT_EQ(outcome.err.find("the loop went on"), std::string::npos) << outcome.err;
  EXPECT_FALSE(fs::exists(box / "b.000")) << "the loop went on with b";
}

// A stop ends the whole call: the files after the one it stopped are not touched.
TEST(StopOfSeveralFiles, EndsTheWholeCall) {
  Sandbox box;
  WriteFile(box / "a", kSource);
  WriteFile(box / "b", kSource);
  PipeReader pipe(box / "a.002");
  Child child(Cli({"slice", "--size", "1", "a", "b"}), {box.Work(), {}, {}}, box.Root());

  ASSERT_TRUE(pipe.WaitForBytes(30)) << "the program never reached the chunk";
  kill(child.Pid(), SIGTERM);
  pipe.ReadToEnd([] {});
  Outcome outcome = child.Wait();

  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"a", "a.000", "a.001", "a.002", "b"}));
}

// A stop in the middle of one large chunk, each copy portion slowed down by
// strace: the run ends within a portion or two, leaves no chunk under its
// name, and ends by the signal. Waits for the core to read Cancelled()
// between the portions of a chunk; enable it with that.
TEST(StopInAChunk, DISABLED_EndsBetweenTwoPortions) {
  Sandbox probe;
  if (RunProgram({"strace", "-o", "/dev/null", "--", "true"}, {probe.Work(), {}, {}}, probe.Root()).exitCode != 0)
    GTEST_SKIP() << "strace cannot trace a program here";
  Sandbox box;
  const std::string source = RandomBytes(64 * kChunk, 22);
  WriteFile(box / "f", source);
  fs::path log = box.Root() / "strace.log";
  Child child({"strace", "-f", "-o", log.string(), "-e", "trace=read,write,copy_file_range",
               "-e", "inject=read,write,copy_file_range:delay_exit=100000", "--", VARNOP_CLI_PATH, "slice",
               "--size", "64", "f"},
              {box.Work(), {}, {}}, box.Root());
  pid_t program = 0;
  ASSERT_TRUE(WaitUntil([&] {
    std::string text = ReadFile(log);
    if (text.find("copy_file_range(") == std::string::npos && text.find("write(") == std::string::npos) return false;
    program = static_cast<pid_t>(std::stol(text));
    return true;
  })) << "the copy never began";

  auto sent = std::chrono::steady_clock::now();
  kill(program, SIGINT);
  Outcome outcome = child.Wait(20);
  auto took = std::chrono::steady_clock::now() - sent;

  EXPECT_LT(took, std::chrono::seconds(2)) << "the whole chunk of 64 portions was copied";
  EXPECT_EQ(outcome.exitCode, 128 + SIGINT) << "strace reports the program's death by SIGINT as 130";
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"f"}) << "no chunk under its name";
  EXPECT_TRUE(ReadFile(box / "f") == source);
}

}  // namespace
}  // namespace varnop::clitest
