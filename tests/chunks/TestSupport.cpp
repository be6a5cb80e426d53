// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "chunks/checksums/Sha256.h"
#include "chunks/files/ProcessSetup.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  // mkdtemp writes the real name over the six X's, so the pattern must be a mutable string; path_
  // takes it only once the folder exists.
  std::string pattern = parent + "/varnop-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when something cannot be removed;
  // the rest of the folder then stays behind silently.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string HashOf(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return HexOf(hash.Finish());
}

File CreateForWriting(const std::string& path) {
  File file(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666), path);
  if (!file.IsOpen()) RaiseCannotCreate(path, errno);
  if (int error = file.Refresh()) RaiseCannotCreate(path, error);
  return file;
}

namespace {

// Counts descriptors before and after the operation. Only Error is turned into text: another
// exception type passes through to the test and skips the descriptor check.
template <typename Operation>
std::string Raised(Operation operation) {
  int before = OpenDescriptors();
  std::string raised;
  try {
    operation();
  } catch (const Error& error) {
    raised = ErrorKind(error) + ": " + error.what();
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns a string.
  EXPECT_EQ(OpenDescriptors(), before) << "a descriptor stayed open";
  return raised;
}

}  // namespace

std::string Slice(const std::string& path, int32_t chunkSize, bool deleteSource, RecordingSink& sink) {
  return Raised([&] { RunSlice({.sourcePath = path, .chunkSize = chunkSize, .deleteSource = deleteSource}, sink); });
}

std::string Unslice(const std::string& chunk, bool deleteChunks, RecordingSink& sink) {
  return Raised([&] { RunUnslice({.chunkPath = chunk, .deleteChunks = deleteChunks}, sink); });
}

std::string Slice(const SliceRequest& request, RecordingSink& sink) {
  return Raised([&] { RunSlice(request, sink); });
}

std::string Unslice(const UnsliceRequest& request, RecordingSink& sink) {
  return Raised([&] { RunUnslice(request, sink); });
}

std::string Repair(const RepairRequest& request, RecordingSink& sink) {
  return Raised([&] { RunRepair(request, sink); });
}

bool Exists(const std::string& path) {
  struct stat status {};
  // lstat looks at a link itself, not its target. Every failure of the lookup reads as false, not
  // just a missing name.
  return lstat(path.c_str(), &status) == 0;
}

std::string Expand(std::string text, const std::string& placeholder, const std::string& value) {
  // Text without the placeholder comes back unchanged, so an expected "" stays "".
  if (auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// With descriptors 0, 1 and 2 open, the loop counts 4, since opendir adds its own, and the result
// is 3.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count - 1;  // the one opendir holds
}

void RecordingSink::StartProgress(const std::string& title) { calls.push_back("Start " + title); }

void RecordingSink::SetProgress(const std::string& text, int32_t percent) {
  calls.push_back("Set " + text + " " + std::to_string(percent));
  percents.push_back(percent);
}

void RecordingSink::PumpEvents() {
  calls.push_back("Pump");
  // Counted before onPump runs, so the first callback gets 1 and a Cancelled read after this pump
  // already sees the new number.
  ++pumps;
  if (onPump) onPump(pumps);
}

bool RecordingSink::Cancelled() const {
  calls.push_back("Cancelled?");
  // Zero means that the run is never cancelled. With cancelAtPump 3 the answer is false after two
  // pumps and true from the third on.
  return cancelAtPump > 0 && pumps >= cancelAtPump;
}

// dynamic_cast also matches derived classes, so the first match in this order names the error. A
// type derived from another in the list must be tested before its base.
std::string ErrorKind(const std::exception& error) {
  if (dynamic_cast<const EConvertError*>(&error)) return "EConvertError";
  if (dynamic_cast<const EFOpenError*>(&error)) return "EFOpenError";
  if (dynamic_cast<const EFCreateError*>(&error)) return "EFCreateError";
  if (dynamic_cast<const EReadError*>(&error)) return "EReadError";
  if (dynamic_cast<const EWriteError*>(&error)) return "EWriteError";
  if (dynamic_cast<const EOutOfMemory*>(&error)) return "EOutOfMemory";
  if (dynamic_cast<const EInvalidOp*>(&error)) return "EInvalidOp";
  if (dynamic_cast<const EZeroDivide*>(&error)) return "EZeroDivide";
  if (dynamic_cast<const EOverflow*>(&error)) return "EOverflow";
  if (dynamic_cast<const ESeriesError*>(&error)) return "ESeriesError";
  return "other";
}

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    // Gives up silently: the parent then finds a cut or empty text, which it may report as "no
    // outcome".
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

}  // namespace

ChildOutcome RunInChildWithFileLimit(const std::function<void()>& body, uint64_t fileSizeLimit) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    SetUpProcess();
    // Soft and hard limit are both lowered, in the child alone. A write beyond the limit fails
    // with EFBIG if SIGXFSZ is ignored; otherwise that signal's default action kills the child.
    rlimit limit{fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Kind, error number and message, a newline after each of the first two. The message comes
    // last so that it may hold newlines itself.
    std::string outcome = "ok\n0\n";
    try {
      body();
    } catch (const std::exception& error) {
      const auto* ours = dynamic_cast<const Error*>(&error);
      outcome = ErrorKind(error) + "\n" + std::to_string(ours ? ours->ErrorNumber() : 0) + "\n" + error.what();
    }
    WriteAll(pipeFds[1], outcome);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so the
    // child does not go on as a second test run.
    _exit(0);
  }
  // ReadAll ends only when no write end is open, so the parent must close its own copy first or it
  // would wait forever.
  close(pipeFds[1]);
  // Read before waiting: a child whose outcome overfills the pipe would block in write while the
  // parent blocked in waitpid.
  std::string text = ReadAll(pipeFds[0]);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return {"signal " + std::to_string(WTERMSIG(status)), ""};
  // For "EWriteError\n27\nStream write error" the newlines are at 11 and 14: the kind is the first
  // 11 characters, the number the 2 from position 12, and the message starts at 15.
  size_t newline = text.find('\n');
  size_t second = newline == std::string::npos ? newline : text.find('\n', newline + 1);
  if (second == std::string::npos) return {"no outcome", text};
  return {text.substr(0, newline), text.substr(second + 1), std::stoi(text.substr(newline + 1, second - newline - 1))};
}

}  // namespace varnop::test
