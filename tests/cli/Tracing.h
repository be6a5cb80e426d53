// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// varnop-cli under strace: a run logged, and stopped at a chosen system call
// until the test lets it go on.
#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "CliSupport.h"

namespace varnop::clitest {

std::vector<std::string> Lines(const std::string& text);
// The text of a file that may not be there (yet, or any more): a log strace
// has still to make, a process that has ended.
std::string TextIfThere(const fs::path& path);
// True while the program sleeps between two looks at a lock that another run
// holds: it makes no other sleeping call.
bool WaitsForAnotherRun(pid_t pid);
// A line of `strace -f` reads "PID what", the PID padded with blanks.
pid_t PidOf(const std::string& line);
std::string WhatOf(const std::string& line);
// LeakSanitizer cannot work while strace traces the program; everything else
// of the sanitizers still does.
std::vector<std::string> TracedEnvironment();
// varnop-cli under strace, which logs each call of syscall and, given stopAt,
// stops the program right after that call (counted from 1) has returned.
std::vector<std::string> Traced(const std::vector<std::string>& arguments, const std::string& syscall,
                                const fs::path& log, std::optional<int> stopAt);
// varnop-cli under strace, which logs the calls named in `traced` and, given
// an injection (a strace -e inject=... expression), injects it; the program
// ends when strace does.
std::vector<std::string> Injected(const std::vector<std::string>& arguments, const std::string& traced,
                                  const fs::path& log, std::optional<std::string> injection);
// Why strace cannot trace a program here (not installed, or tracing not
// allowed), or nothing when it can.
std::optional<std::string> StraceProblem();
// The program's state letter in /proc: 'T' or 't' while it stands still.
char StateOf(pid_t pid);

// A run of varnop-cli stopped under strace at a chosen call until Resume.
class PausedRun {
public:
  PausedRun(const std::vector<std::string>& arguments, const char* syscall, int callNumber, const Sandbox& box)
      : log_(box.Root() / "paused.log"),
        tracer_(Traced(arguments, syscall, log_, callNumber), {box.Work(), TracedEnvironment(), {}}, box.Root()) {}

  // The program is ended before strace, so that it never stays behind stopped.
  ~PausedRun() {
    if (!tracer_.Running()) return;
    pid_t program = ProgramPid();
    if (program > 0) kill(program, SIGKILL);
    WaitUntil([&] { return !tracer_.Running(); }, 10);
  }
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  // True once the program stands still at the chosen call, within timeoutSeconds.
  bool WaitUntilPaused(int timeoutSeconds) {
    WaitUntil([&] { return StoppedPid() > 0 || !tracer_.Running(); }, timeoutSeconds);
    pid_t stopped = StoppedPid();
    if (stopped <= 0) return false;
    return WaitUntil([&] { return StateOf(stopped) == 'T' || StateOf(stopped) == 't'; }, timeoutSeconds);
  }

  // Sends signal to the stopped program; it arrives once it goes on.
  void Signal(int signal) {
    pid_t stopped = StoppedPid();
    if (stopped > 0) kill(stopped, signal);
  }

  void Resume() {
    pid_t stopped = StoppedPid();
    if (stopped > 0) kill(stopped, SIGCONT);
  }

  Outcome Wait() { return tracer_.Wait(); }

private:
  // strace names the program in front of every line it logs.
  pid_t ProgramPid() const {
    std::vector<std::string> lines = Lines(TextIfThere(log_));
    return lines.empty() ? 0 : PidOf(lines.front());
  }

  pid_t StoppedPid() const {
    for (const std::string& line : Lines(TextIfThere(log_)))
      if (WhatOf(line) == "--- stopped by SIGSTOP ---") return PidOf(line);
    return 0;
  }

  fs::path log_;
  Child tracer_;
};

}  // namespace varnop::clitest
