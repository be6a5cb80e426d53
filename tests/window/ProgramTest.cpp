// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The real program started as a terminal or a desktop without a display
// starts it: help, version, and one line instead of a crash where no window
// can open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VarnopConfig.h"

namespace {

// The defaults also stand for a run that never started: exit code -1 with signal 0 matches no
// expected result, so such a test fails.
struct Outcome {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string. The empty braces make the end iterator.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program with `arguments` in `environment` (NAME=value; a bare NAME
// removes it), with no standard input, and reads what it wrote.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  // A writable array, because mkdtemp puts the real name in place of the X's. Each call gets its
  // own folder, so tests running side by side do not share output files.
  char folder[] = "/tmp/varnop-program-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
  pid_t pid = fork();
  if (pid == 0) {
    // Done in the child, so the test's own environment stays as it was. Entries apply in order and
    // the last one wins: "DISPLAY" followed by "DISPLAY=:64999" leaves it set.
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      if (equals == std::string::npos)
        unsetenv(entry.c_str());
      else
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // The streams are redirected before execv because the started program inherits the open
    // descriptors.
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
      _exit(126);
    // execv takes pointers to non-const characters but does not change them. The list must end
    // with a null pointer.
    std::vector<char*> argv = {const_cast<char*>(VARNOP_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output the child
    // copied from the test process.
    _exit(127);
  }
  int status = 0;
  // Waiting first makes sure that the program has written everything before the files are read and
  // the folder removed.
  waitpid(pid, &status, 0);
  Outcome outcome;
  // Only one of the two applies: a program ended by signal 11 keeps exit code -1 and gets signal
  // 11.
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = Slurp(out);
  outcome.err = Slurp(err);
  std::filesystem::remove_all(folder);
  return outcome;
}

// No display of any kind: what a server or a broken session gives.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};

struct TextCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* firstLine;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, PrintsToStdoutAndExitsWithoutAWindow) {
  Outcome outcome = RunProgram(GetParam().arguments, kNoDisplay);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // Without a line break find gives npos, and substr then returns the whole output.
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), GetParam().firstLine);
  EXPECT_EQ(outcome.err, "");
}

// VARNOP_VERSION must be a string literal, as the compiler joins it to the text before it.
INSTANTIATE_TEST_SUITE_P(
    Program, TextTest,
    ::testing::Values(TextCase{"Help", {"--help"}, "Usage: varnop [FILE]"},
                      TextCase{"Version", {"--version"}, "varnop " VARNOP_VERSION},
                      TextCase{"HelpAfterToolkitOption", {"-reverse", "--help"}, "Usage: varnop [FILE]"}),
    [](const auto& row) { return std::string(row.param.name); });

// Every write to /dev/full fails for lack of space. Output to it may be buffered, so the failure
// can show up as late as the final flush. 126 and 127 keep a failed setup apart from the expected
// 1.
TEST(Program, HelpToAFullDiskIsAnError) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/full", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    // The end marker needs its cast: in a variable argument list it must be passed as a char
    // pointer.
    execl(VARNOP_PROGRAM, VARNOP_PROGRAM, "--help", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

struct DisplayCase {
  const char* name;
  std::vector<std::string> environment;
  const char* line;
};

std::ostream& operator<<(std::ostream& out, const DisplayCase& c) { return out << c.name; }

class NoDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplayTest, SaysSoInOneLineAndExitsWithOne) {
  std::vector<std::string> environment = kNoDisplay;
  // Added after the removals, so a case can set again what kNoDisplay takes away.
  environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
  Outcome outcome = RunProgram({"/s", "movie.avi"}, environment);
  EXPECT_EQ(outcome.signal, 0) << "no crash, no core dump";
  EXPECT_EQ(outcome.exitCode, 1);
  // The whole error output is compared, line break included, so any further message fails the
  // test.
  EXPECT_EQ(outcome.err, GetParam().line);
  EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Program, NoDisplayTest,
    ::testing::Values(
        DisplayCase{"NothingSet",
                    {},
                    "varnop: cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        // A display number no server listens on.
        DisplayCase{"DisplayUnreachable",
                    {"DISPLAY=:64999"},
                    "varnop: cannot open the window: the display cannot be reached\n"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
