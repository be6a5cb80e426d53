// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "CliSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace varnop::clitest {
namespace {

// Starts a program in a forked child with prepared folder, streams, signals, environment and
// limits, and collects how it ended and what it wrote. Child forks in its constructor, Wait polls
// Running until the child is reaped and then builds the Outcome, and the destructor kills a child
// not yet reaped. RunProgram and RunOnTerminal wrap this in one call. Sandbox supplies the
// folders, and the file helpers take snapshots to compare. This counter is shared by the children
// of a test process, so several runs in one sandbox get separate capture files.
int captureCount = 0;

// The pointers lead into the strings of command, which must stay alive and unchanged until execvp,
// and the closing null is what execvp stops at.
std::vector<char*> ArgumentVector(std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

void Redirect(int target, const fs::path& path, int flags) {
  // The opened descriptor closes on exec, but the copy dup2 makes does not inherit that flag and
  // stays open for the program.
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, target) < 0) _exit(125);
  close(fd);
}

// What the program would get from a shell: default signal dispositions (an
// ignored SIGXFSZ would otherwise hide whether the program ignores it itself).
void ResetSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE, SIGHUP}) std::signal(signal, SIG_DFL);
  // A blocked signal would stay blocked across exec, just as an ignored one stays ignored.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetEnvironment(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    // The first '=' divides the entry, so a value may contain more of them.
    size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
}

// Output bytes reach the test as written: no "\n" to "\r\n".
void RawTerminalOutput() {
  termios settings{};
  if (tcgetattr(STDERR_FILENO, &settings) != 0) _exit(124);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(STDERR_FILENO, TCSANOW, &settings);
}

}  // namespace

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "varnop-cli-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directory(Work());
}

Sandbox::~Sandbox() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> Cli(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{VARNOP_CLI_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Child::Child(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder,
             std::optional<int> terminalColumns) {
  int number = ++captureCount;
  outPath_ = captureFolder / ("stdout-" + std::to_string(number));
  errPath_ = captureFolder / ("stderr-" + std::to_string(number));
  // execvp wants writable strings, so the command is copied.
  std::vector<std::string> words = command;
  std::vector<char*> argv = ArgumentVector(words);
  pid_t parent = getpid();
  if (terminalColumns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(*terminalColumns);
    pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
  } else {
    pid_ = fork();
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ > 0) return;
  // The child: it must not outlive the test, whatever happens to the test.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Had the parent died before prctl took effect, no death signal would come. A changed parent
  // process id reveals that.
  if (getppid() != parent) _exit(123);
  ResetSignals();
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  if (terminalColumns) {
    RawTerminalOutput();
  } else {
    if (options.standardInput < 0) Redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    if (options.standardInput >= 0 && dup2(options.standardInput, STDIN_FILENO) < 0) _exit(125);
    Redirect(STDERR_FILENO, errPath_, O_WRONLY | O_CREAT | O_TRUNC);
  }
  // Applies on a terminal too, so stdout stays apart from what the terminal shows.
  Redirect(STDOUT_FILENO, outPath_, O_WRONLY | O_CREAT | O_TRUNC);
  SetEnvironment(options.environment);
  if (options.fileSizeLimit) {
    rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
  }
  execvp(argv[0], argv.data());
  // Reached when execvp fails. _exit skips the exit handlers and buffers inherited from the test
  // process. The codes from 122 to 127 tell which step of the setup failed.
  _exit(127);
}

Child::~Child() {
  // Once reaped, the process id may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

bool Child::Running() {
  if (status_) return false;
  int status = 0;
  // A successful waitpid reaps the child, so the status is kept and later calls answer from it.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  return false;
}

void Child::Type(const std::string& keys) {
  if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "typing failed";
}

void Child::ReadTerminal(int waitMilliseconds) {
  pollfd entry{terminal_, POLLIN, 0};
  while (poll(&entry, 1, waitMilliseconds) > 0) {
    char buffer[4096];
    ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0) return;  // EIO once the child's side is closed
    shown_.append(buffer, static_cast<size_t>(got));
    // The wait given applies to the first output; after that only what is already there is taken.
    waitMilliseconds = 0;
  }
}

Outcome Child::Wait(int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool killed = false;
  while (Running()) {
    if (terminal_ >= 0)
      ReadTerminal(5);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The flag reports the timeout once, while the loop goes on until the killed child is reaped.
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the child did not end within " << timeoutSeconds << " s; killed";
      kill(pid_, SIGKILL);
      killed = true;
    }
  }
  // Fetches what the child wrote between the last read and its end.
  if (terminal_ >= 0) ReadTerminal(100);
  Outcome outcome;
  if (WIFEXITED(*status_)) outcome.exitCode = WEXITSTATUS(*status_);
  if (WIFSIGNALED(*status_)) outcome.signal = WTERMSIG(*status_);
  outcome.out = ReadFile(outPath_);
  outcome.err = terminal_ >= 0 ? shown_ : ReadFile(errPath_);
  return outcome;
}

Outcome RunProgram(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder) {
  return Child(command, options, captureFolder).Wait();
}

Outcome RunOnTerminal(const std::vector<std::string>& command, const RunOptions& options, const fs::path& captureFolder,
                      int columns) {
  return Child(command, options, captureFolder, columns).Wait();
}

void FlipByte(const fs::path& path, size_t at) {
  std::string bytes = ReadFile(path);
  // Flipping one bit makes the byte differ for certain and keeps the length. The position must lie
  // inside the file.
  bytes.at(at) = static_cast<char>(bytes[at] ^ 0x20);
  WriteFile(path, bytes);
}

// Does not descend into subfolders. The extra test for symbolic links is needed because
// is_regular_file follows them.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::vector<std::string>> NumericLocale(const std::string& locale) {
  const fs::path folder = VARNOP_TEST_LOCALES;
  if (!fs::exists(folder / locale / "LC_NUMERIC")) return std::nullopt;
  // LC_ALL is emptied because a value there would override LC_NUMERIC.
  return std::vector<std::string>{"LOCPATH=" + folder.string(), "LC_ALL=", "LANG=C", "LC_NUMERIC=" + locale};
}

void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
  std::vector<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual) actualNames.push_back(name);
  for (const auto& [name, bytes] : expected) expectedNames.push_back(name);
  // Equal names are required first, since the lookups below throw for a name that is absent.
  ASSERT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(actual.at(name).size(), bytes.size()) << name;
    EXPECT_TRUE(actual.at(name) == bytes) << name << " differs";
  }
}

}  // namespace varnop::clitest
