// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "Tracing.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace varnop::clitest {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The text of a file that may not be there (yet, or any more): a log strace
// has still to make, a process that has ended.
std::string TextIfThere(const fs::path& path) {
  try {
    return ReadFile(path);
  } catch (const std::runtime_error&) {
    return "";
  }
}

bool WaitsForAnotherRun(pid_t pid) {
  std::string call = TextIfThere("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind("230 ", 0) == 0 || call.rfind("35 ", 0) == 0;  // clock_nanosleep, nanosleep
}

// A line of `strace -f` reads "PID what", the PID padded with blanks.
pid_t PidOf(const std::string& line) { return static_cast<pid_t>(std::atoi(line.c_str())); }
std::string WhatOf(const std::string& line) {
  size_t what = line.find_first_not_of(' ', line.find(' '));
  return what == std::string::npos ? "" : line.substr(what);
}

// LeakSanitizer cannot work while strace traces the program; everything else
// of the sanitizers still does.
std::vector<std::string> TracedEnvironment() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string value = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return {"ASAN_OPTIONS=" + value + "detect_leaks=0"};
}

// varnop-cli under strace, which logs each call of syscall and, given stopAt,
// stops the program right after that call (counted from 1) has returned.
// setpriv ends the program when strace ends, whatever ends strace: a program
// left stopped would otherwise stay so for good.
std::vector<std::string> Traced(const std::vector<std::string>& arguments, const std::string& syscall,
                                const fs::path& log, std::optional<int> stopAt) {
  std::vector<std::string> command{"strace", "-f", "-o", log.string(), "-e", "trace=" + syscall};
  if (stopAt) {
    command.insert(command.end(), {"-e", "inject=" + syscall + ":signal=SIGSTOP:when=" + std::to_string(*stopAt)});
  }
  command.insert(command.end(), {"--", "setpriv", "--pdeathsig", "KILL"});
  std::vector<std::string> program = Cli(arguments);
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

std::vector<std::string> Injected(const std::vector<std::string>& arguments, const std::string& traced,
                                  const fs::path& log, std::optional<std::string> injection) {
  std::vector<std::string> command{"strace", "-f", "-qq", "-o", log.string(), "-e", "trace=" + traced};
  if (injection) command.insert(command.end(), {"-e", "inject=" + *injection});
  command.insert(command.end(), {"--", "setpriv", "--pdeathsig", "KILL"});
  std::vector<std::string> program = Cli(arguments);
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

// Why strace cannot trace a program here (not installed, or tracing not
// allowed), or nothing when it can.
std::optional<std::string> StraceProblem() {
  Sandbox box;
  Outcome probe = RunProgram({"strace", "-f", "-o", (box.Root() / "probe.log").string(), "--", "true"},
                             {box.Work(), {}, {}}, box.Root());
  if (probe.exitCode == 0) return std::nullopt;
  return "strace cannot trace a program here (exit " + std::to_string(probe.exitCode) + "): " + probe.err;
}

// The stopped program's state letter in /proc: 'T' or 't' while it stands still.
char StateOf(pid_t pid) {
  std::string stat = TextIfThere("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

}  // namespace varnop::clitest
