// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The real program on a real X display: an X server of its own (Xvfb), input
// as a person gives it (xdotool), the chunks on disk, and the exit code.
// Every process a test starts is killed by its pid when the test ends,
// whether it passed or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=value, added to this process's environment
  std::string cwd;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  int stdoutFd = -1;  // where the child's standard output goes
  std::vector<int> keepOpen;
};

// A child process, killed and reaped when it goes out of scope.
class Child {
public:
  explicit Child(const Launch& launch) {
    pid_ = fork();
    if (pid_ == 0) Exec(launch);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  bool Started() const { return pid_ > 0; }

  // The wait status once the child has ended, nothing if it outlives the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

  bool Running() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    return false;
  }

private:
  [[noreturn]] static void Exec(const Launch& launch) {
    for (const std::string& entry : launch.env) putenv(strdup(entry.c_str()));
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    if (launch.fileSizeLimit != RLIM_INFINITY) {
      rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (launch.stdoutFd >= 0) dup2(launch.stdoutFd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : launch.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Reads what a descriptor delivers until a newline, the end, or the timeout.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

bool ProgramOnPath(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
  return bytes;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class XvfbTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      ASSERT_TRUE(ProgramOnPath(tool)) << tool << " is missing: run scripts/install-deps.sh";
    std::string pattern = (fs::temp_directory_path() / "varnop-xvfb-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    StartServer();
  }

  void TearDown() override {
    program_.reset();
    server_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void StartServer() {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    Launch launch;
    launch.argv = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    server_ = std::make_unique<Child>(launch);
    close(pipeFds[1]);
    display_ = ":" + ReadLine(pipeFds[0], 15s);
    close(pipeFds[0]);
    ASSERT_TRUE(server_->Started());
    ASSERT_GT(display_.size(), 1u) << "Xvfb gave no display number";
  }

  std::vector<std::string> DisplayEnv() const {
    return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "LC_ALL=C", "XDG_CONFIG_HOME=" + folder_.string(),
            "XDG_RUNTIME_DIR=" + folder_.string(),
            // Only read by sanitizer builds.
            std::string("LSAN_OPTIONS=suppressions=") + VARNOP_LSAN_SUPPRESSIONS};
  }

  // wrapper, when given, starts the program (strace and its options).
  void StartProgram(std::vector<std::string> parameters, rlim_t fileSizeLimit = RLIM_INFINITY,
                    std::vector<std::string> wrapper = {}) {
    Launch launch;
    launch.argv = wrapper;
    launch.argv.push_back(VARNOP_PROGRAM);
    launch.argv.insert(launch.argv.end(), parameters.begin(), parameters.end());
    launch.env = DisplayEnv();
    launch.env.insert(launch.env.end(), desktopEnv_.begin(), desktopEnv_.end());
    // The leak checker of a sanitizer build cannot run under a tracer.
    if (!wrapper.empty()) launch.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    launch.cwd = folder_.string();
    launch.fileSizeLimit = fileSizeLimit;
    program_ = std::make_unique<Child>(launch);
    ASSERT_TRUE(program_->Started());
  }

  // Runs xdotool to its end, within `limit`; its standard output, and its exit status in `status`.
  std::string RunXdotool(const std::vector<std::string>& arguments, std::chrono::seconds limit,
                         std::optional<int>& status) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    Launch launch;
    launch.argv = {"xdotool"};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.env = DisplayEnv();
    launch.stdoutFd = pipeFds[1];
    Child tool(launch);
    close(pipeFds[1]);
    std::string output;
    for (std::string line; !(line = ReadLine(pipeFds[0], limit)).empty();) output += line + "\n";
    close(pipeFds[0]);
    status = tool.Wait(limit);
    return output;
  }

  // Runs xdotool, which must succeed; its standard output.
  std::string Xdotool(const std::vector<std::string>& arguments) {
    std::optional<int> status;
    std::string output = RunXdotool(arguments, 15s, status);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "xdotool failed";
    return output;
  }

  // The ids of the program's visible windows named "Varnop", once there are exactly `count`.
  std::vector<std::string> WaitForWindows(size_t count) {
    std::vector<std::string> ids;
    for (int attempt = 0; attempt < 150 && ids.size() != count; ++attempt) {
      std::this_thread::sleep_for(100ms);
      std::istringstream found(SearchWindows());
      ids.clear();
      for (std::string id; found >> id;) ids.push_back(id);
    }
    return ids;
  }

  // The visible windows named "Varnop"; none found is no failure.
  std::string SearchWindows() {
    std::optional<int> status;
    return RunXdotool({"search", "--onlyvisible", "--name", "^Varnop$"}, 5s, status);
  }

  // Waits until the files hold exactly these sizes.
  bool WaitForSizes(const std::vector<std::pair<std::string, uintmax_t>>& expected) {
    for (int attempt = 0; attempt < 150; ++attempt) {
      bool all = true;
      for (const auto& [name, size] : expected) {
        std::error_code error;
        all &= fs::file_size(folder_ / name, error) == size && !error;
      }
      if (all) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void WriteSource(const std::string& name, size_t size) {
    std::ofstream(folder_ / name, std::ios::binary) << Pattern(size);
  }

  // Slices with a chunk size typed (0.5 MB unless told), and "Slice" pressed, all by keyboard.
  void SliceByKeyboard(const std::string& window, const std::string& megabytes = "0.5") {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", "--delay", "40", "Tab", "Tab", "Tab"});  // the tabs, the path, "...", the size
    Xdotool({"type", "--delay", "40", megabytes});
    Xdotool({"key", "--delay", "40", "Tab", "space"});  // "Slice"
  }

  // "Cancel"/"OK" sits at 157, 119 on the "Progress" page, which starts at 8, 8.
  void ClickButton3(const std::string& window) {
    Xdotool({"mousemove", "--window", window, "202", "139", "click", "1"});
  }

  void ExpectExitCodeZero() {
    std::optional<int> status = program_->Wait(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  // Set on top of DisplayEnv for the program alone: the desktop session it runs in.
  std::vector<std::string> desktopEnv_;
  fs::path folder_;
  std::string display_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> program_;
};

constexpr uintmax_t kHalfMegabyte = 524288;

struct Start {
  const char* name;
  std::vector<std::string> parameters;  // after "/s"
  const char* source;                   // the file they name, in the test folder
};

std::ostream& operator<<(std::ostream& out, const Start& s) { return out << s.name; }

class SliceOnDisplayTest : public XvfbTest, public ::testing::WithParamInterface<Start> {};

TEST_P(SliceOnDisplayTest, SlashSThenSliceThenOkEndsWithExitCodeZero) {
  const Start& start = GetParam();
  std::string source = start.source;
  WriteSource(source, 1300000);
  std::vector<std::string> parameters = {"/s"};
  for (const std::string& part : start.parameters) parameters.push_back(part);
  ASSERT_NO_FATAL_FAILURE(StartProgram(parameters));

  std::vector<std::string> windows = WaitForWindows(1);
  ASSERT_EQ(windows.size(), 1u) << "the window did not show";
  EXPECT_TRUE(program_->Running());
  EXPECT_FALSE(fs::exists(folder_ / (source + ".000"))) << "nothing runs until Slice is pressed";
  SliceByKeyboard(windows[0]);

  ASSERT_TRUE(WaitForSizes({{source + ".000", kHalfMegabyte},
                            {source + ".001", kHalfMegabyte},
                            {source + ".002", 1300000 - 2 * kHalfMegabyte}}));
  EXPECT_FALSE(fs::exists(folder_ / (source + ".003")));
  std::string joined = Contents(folder_ / (source + ".000")) + Contents(folder_ / (source + ".001")) +
                       Contents(folder_ / (source + ".002"));
  EXPECT_TRUE(joined == Pattern(1300000));
  EXPECT_TRUE(fs::exists(folder_ / source));

  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(program_->Running()) << "a finished slice waits for OK";
  ClickButton3(windows[0]);
  ExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Xvfb, SliceOnDisplayTest,
                         ::testing::Values(
                             // The path comes in two parameters, joined by one blank.
                             Start{"PathInTwoParameters", {"My", "Data.bin"}, "My Data.bin"},
                             // Qt's own options are no options here: taken by Qt, this one would
                             // have moved the window off the display.
                             Start{
                                 "PathThatLooksLikeToolkitOptions", {"-platform", "offscreen"}, "-platform offscreen"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(XvfbTest, WriteBeyondTheFileSizeLimitIsAnErrorBoxNotTheEnd) {
  WriteSource("big.bin", 1300000);
  ASSERT_NO_FATAL_FAILURE(StartProgram({"/s", "big.bin"}, 300000));
  std::vector<std::string> windows = WaitForWindows(1);
  ASSERT_EQ(windows.size(), 1u);
  SliceByKeyboard(windows[0]);

  // The error box is a second window of that caption.
  std::vector<std::string> withBox = WaitForWindows(2);
  ASSERT_EQ(withBox.size(), 2u) << "no error box";
  EXPECT_TRUE(program_->Running()) << "the limit must not end the program";
  EXPECT_FALSE(fs::exists(folder_ / "big.bin.000")) << "a partial chunk was put in place";
  EXPECT_TRUE(fs::exists(folder_ / "big.bin")) << "the source stays";

  Xdotool({"key", "Return"});  // the box's OK button has the focus
  ASSERT_EQ(WaitForWindows(1).size(), 1u);
  std::this_thread::sleep_for(300ms);
  ClickButton3(windows[0]);  // "Cancel" after the error
  ExpectExitCodeZero();
}

// One chunk of 64 MiB whose in-kernel copies each take 100 ms longer (strace
// delays them): Cancel ends the run in the chunk's middle, not at its end.
TEST_F(XvfbTest, CancelInTheMiddleOfOneLargeChunkEndsTheRunThere) {
  ASSERT_TRUE(ProgramOnPath("strace")) << "strace is missing: run scripts/install-deps.sh";
  constexpr uintmax_t kSize = uintmax_t{64} << 20;
  {
    // Real bytes throughout: holes would be skipped, not copied.
    std::ofstream big(folder_ / "big.bin", std::ios::binary);
    std::string megabyte = Pattern(1 << 20);
    for (uintmax_t written = 0; written < kSize; written += megabyte.size()) big << megabyte;
  }
  ASSERT_NO_FATAL_FAILURE(StartProgram({"/s", "big.bin"}, RLIM_INFINITY,
                                       {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=copy_file_range", "-e",
                                        "inject=copy_file_range:delay_exit=100000"}));
  std::vector<std::string> windows = WaitForWindows(1);
  ASSERT_EQ(windows.size(), 1u);
  SliceByKeyboard(windows[0], "64");
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(program_->Running());
  auto clicked = std::chrono::steady_clock::now();
  ClickButton3(windows[0]);
  std::optional<int> status = program_->Wait(5s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
  ASSERT_TRUE(status.has_value()) << "still copying the chunk after Cancel";
  std::cout << "ended " << took.count() << " ms after the click on Cancel\n";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  std::error_code error;
  uintmax_t written = fs::file_size(folder_ / "big.bin.000", error);
  EXPECT_TRUE(error || written < kSize) << "the chunk was copied to its end";
  EXPECT_TRUE(fs::exists(folder_ / "big.bin"));
}

struct DesktopFont {
  const char* name;
  int points;        // the font of the KDE session
  int windowPixels;  // the window's font that it gives
};

std::ostream& operator<<(std::ostream& out, const DesktopFont& f) { return out << f.name; }

class DesktopFontOnDisplayTest : public XvfbTest, public ::testing::WithParamInterface<DesktopFont> {
protected:
  // A KDE session's font as its settings file holds it, which Qt reads there.
  void UseKdeFont(int points) {
    std::ofstream(folder_ / "kdeglobals") << "[General]\nfont=DejaVu Sans," << points << ",-1,5,50,0,0,0,0,0\n";
    desktopEnv_ = {"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5", "KDE_FULL_SESSION=true"};
  }
};

// The window as the window system has it, and its one button of the
// "Progress" page where the grown layout puts it.
TEST_P(DesktopFontOnDisplayTest, WindowGrowsWithTheFontAndItsButtonsStayWhereItsLayoutPutsThem) {
  const DesktopFont& font = GetParam();
  UseKdeFont(font.points);
  WriteSource("data.bin", 1300000);
  ASSERT_NO_FATAL_FAILURE(StartProgram({"/s", "data.bin"}));
  std::vector<std::string> windows = WaitForWindows(1);
  ASSERT_EQ(windows.size(), 1u);

  const double scale = font.windowPixels / 11.0;
  int width = 0, height = 0;
  std::string geometry = Xdotool({"getwindowgeometry", windows[0]});
  ASSERT_EQ(std::sscanf(geometry.substr(geometry.find("Geometry:")).c_str(), "Geometry: %dx%d", &width, &height), 2)
      << geometry;
  EXPECT_NEAR(width, 249 * scale, 1.0) << geometry;
  EXPECT_NEAR(height, 161 * scale, 1.0) << geometry;

  SliceByKeyboard(windows[0]);
  ASSERT_TRUE(WaitForSizes({{"data.bin.000", kHalfMegabyte},
                            {"data.bin.001", kHalfMegabyte},
                            {"data.bin.002", 1300000 - 2 * kHalfMegabyte}}));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(program_->Running()) << "a finished slice waits for OK";
  // The middle of "OK", 157 + 37, 119 + 12 on the page at 8, 8, grown by the scale.
  Xdotool({"mousemove", "--window", windows[0], std::to_string(std::lround(202 * scale)),
           std::to_string(std::lround(139 * scale)), "click", "1"});
  ExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Xvfb, DesktopFontOnDisplayTest,
                         ::testing::Values(DesktopFont{"TenPoints", 10, 11}, DesktopFont{"SixteenPoints", 16, 16},
                                           DesktopFont{"TwentyFourPoints", 24, 24}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
