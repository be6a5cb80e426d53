// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Runs the built varnop-cli as a user would: a child process in a fresh
// folder, its output captured, on a pseudo-terminal when asked.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace varnop::clitest {

namespace fs = std::filesystem;

// A fresh folder with a work folder inside it, removed with everything in it.
// Captured output lives beside the work folder, so it never shows up among
// the chunks.
class Sandbox {
public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& Root() const { return root_; }
  fs::path Work() const { return root_ / "work"; }
  fs::path operator/(const std::string& name) const { return Work() / name; }

private:
  fs::path root_;
};

struct Outcome {
  int exitCode = -1;  // -1 when a signal ended the process
  int signal = 0;     // the signal that ended it, or 0
  std::string out;    // stdout
  std::string err;    // stderr, or everything the terminal showed
};

struct RunOptions {
  fs::path folder;                       // working folder of the process
  std::vector<std::string> environment;  // "NAME=value" set on top of ours
  std::optional<rlim_t> fileSizeLimit;   // RLIMIT_FSIZE in bytes
  int standardInput = -1;                // a descriptor the child reads as its stdin; -1: /dev/null
};

// The command line of varnop-cli with these arguments.
std::vector<std::string> Cli(const std::vector<std::string>& arguments);

// A started child whose stdout and stderr go to files in captureFolder, or,
// given terminalColumns, whose stderr (and stdin) is a pseudo-terminal that
// wide. Killed and reaped when it goes away before it was waited for.
class Child {
public:
  Child(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder,
        std::optional<int> terminalColumns = std::nullopt);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // Types keys on the terminal, as a user would (0x03 is Ctrl-C).
  void Type(const std::string& keys);
  // Takes what the terminal has shown so far, so that the child never blocks on it.
  void ReadTerminal(int waitMilliseconds);
  // What the terminal has shown up to the last ReadTerminal.
  const std::string& Shown() const { return shown_; }
  // Waits at most timeoutSeconds; a child still running then is killed and the test fails.
  Outcome Wait(int timeoutSeconds = 60);

private:
  pid_t pid_ = -1;
  int terminal_ = -1;  // the pseudo-terminal's master side
  std::string shown_;  // what the terminal received
  fs::path outPath_, errPath_;
  std::optional<int> status_;
};

// Runs command (a program looked up on PATH, or a path) to its end.
Outcome RunProgram(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder);

// Runs command with stderr on a pseudo-terminal of `columns` columns and
// stdout into a file; err is what the terminal received, byte for byte.
Outcome RunOnTerminal(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder,
                      int columns);

// Files.
using varnop::test::RandomBytes;
using varnop::test::ReadFile;
using varnop::test::WriteFile;
// Changes one byte of the file, as a bad download or a failing disk does.
void FlipByte(const fs::path& path, size_t at = 0);
// The regular files of a folder by name, with their contents.
std::map<std::string, std::string> FilesIn(const fs::path& folder);
// Expects the same file names with the same bytes, without printing megabytes.
void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected);
// Every entry of a folder by name, of any kind.
std::vector<std::string> NamesIn(const fs::path& folder);

// Waits until condition() holds, at most timeoutSeconds; false on timeout.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutSeconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Names a table test's case by its label.
template <typename Case>
std::string LabelOf(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.label;
}

// The environment entries that select `locale` ("de_DE.UTF-8") for numbers
// from the locales the test run's fixture built; nothing when it could not be
// built here.
std::optional<std::vector<std::string>> NumericLocale(const std::string& locale);

}  // namespace varnop::clitest
