// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// varnop-cli: slices a file into numbered chunks and joins them back, from a terminal or a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/FileServices.h"
#include "chunks/files/NewFiles.h"
#include "chunks/files/ProcessSetup.h"
#include "chunks/operations/Repair.h"
#include "chunks/operations/SeriesCheck.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"
#include "cli/CheckReport.h"
#include "cli/CommandLine.h"
#include "cli/DecimalSeparator.h"
#include "cli/OptionValues.h"
#include "cli/Quoting.h"
#include "cli/StopSignals.h"
#include "cli/TerminalSink.h"
#include "cli/VersionText.h"

namespace {

using varnop::cli::Action;
using varnop::cli::Command;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// How errors name the stream a join to standard output writes to.
constexpr char kStandardOutput[] = "standard output";

int ReportError(const std::string& message) {
  std::fprintf(stderr, "varnop-cli: %s.\n", message.c_str());
  return kFailed;
}

// A stop signal that cut a waiting open short ends the run as a stop, not as a failure.
bool CutShortByStop(const varnop::Error& error) {
  return error.ErrorNumber() == EINTR && varnop::cli::StopSignal() != 0;
}

int ReportUsage(const std::string& problem) {
  // An empty problem has been named already, by getopt.
  if (!problem.empty()) std::fprintf(stderr, "varnop-cli: %s\n", problem.c_str());
  std::fputs("Try 'varnop-cli --help' for more information.\n", stderr);
  return kUsage;
}

// Help and version go to stdout; a lost write there is a failure too.
int PrintText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return ReportError("Stream write error");
  return 0;
}

// What the options ask of every file of the call, read once before the first.
struct Settings {
  int64_t chunkSize = 0;
  int64_t chunkCount = 0;  // --number: each file's chunk size comes from its own size
  int64_t firstNumber = 0;
  int64_t recoveryCount = 0;
};

// Says what a size text can be when it was refused.
std::string SizeTextRefused(const varnop::Error& error) {
  if (dynamic_cast<const varnop::EConvertError*>(&error))
    return error.Message() + " (--size takes megabytes, such as 1.35 or 4095)";
  return error.Message() + " (" + varnop::ErrorHint(error, std::nullopt, {}) + ")";
}

int64_t ChunkSizeOf(const Command& command) {
  if (command.bytesText) return varnop::cli::ChunkSizeOfBytes(*command.bytesText);
  // The window's initial text, read with '.', so that the default is the same in every locale.
  if (!command.sizeText) return varnop::ChunkSizeFromText(varnop::InitialChunkSizeText('.'), '.');
  try {
    return varnop::cli::ChunkSizeOfOption(*command.sizeText, varnop::cli::UserDecimalSeparator());
  } catch (const varnop::Error& error) {
    throw varnop::cli::OptionValueError(SizeTextRefused(error));
  }
}

Settings SettingsOf(const Command& command) {
  Settings settings;
  if (command.numberText) settings.chunkCount = varnop::cli::ChunkCountOf(*command.numberText);
  if (command.action == Action::Slice && !command.numberText) settings.chunkSize = ChunkSizeOf(command);
  if (command.startText) settings.firstNumber = varnop::cli::FirstNumberOf(*command.startText);
  if (command.recoveryText) settings.recoveryCount = varnop::cli::RecoveryCountOf(*command.recoveryText);
  return settings;
}

// The progress line is for a person watching: by default only on a terminal.
bool DrawsProgress(const Command& command) { return command.progress.value_or(isatty(STDERR_FILENO) == 1); }

// The bytes a slice of path will read: a block device's too. 0 where it
// cannot be opened; the slice then names the reason itself. A stream is not
// opened: opening a named pipe would let its writer on, to a reader that
// leaves at once.
int64_t SourceSize(const std::string& path) {
  struct stat named {};
  if (varnop::cli::ReadsStandardInput(path) || (stat(path.c_str(), &named) == 0 && varnop::IsStreamKind(named.st_mode)))
    return 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat status {};
  int64_t size = 0;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) size = status.st_size;
  if (fstat(fd, &status) == 0 && S_ISBLK(status.st_mode)) size = std::max<off_t>(0, lseek(fd, 0, SEEK_END));
  close(fd);
  return size;
}

int64_t ChunkSizeFor(const std::string& path, const Settings& settings) {
  if (settings.chunkCount == 0) return settings.chunkSize;
  return varnop::cli::ChunkSizeForCount(SourceSize(path), settings.chunkCount);
}

// The chunk numbers end at the largest 64-bit count. Whether a source's chunks
// fit below it from --start on is known from its size before anything is
// written; a source that grows during its slice meets the core's own bound.
// Nothing is said of a source that cannot be asked: its run names the problem.
std::string NumbersLeftShortFor(const std::string& path, const Settings& settings) {
  if (settings.firstNumber == 0) return {};
  int64_t chunkSize = ChunkSizeFor(path, settings);
  if (chunkSize <= 0) return {};
  int64_t count = std::max<int64_t>(varnop::ChunkCount(SourceSize(path), chunkSize), 1);
  if (count - 1 <= INT64_MAX - settings.firstNumber) return {};
  return "--start " + std::to_string(settings.firstNumber) + " leaves too few chunk numbers for " +
         varnop::cli::QuotedName(path) + ": it needs " + std::to_string(count) + " chunks, and the last number is " +
         std::to_string(INT64_MAX);
}

// Every source is measured against --start before the first is sliced.
bool NumbersLeftForEvery(const Command& command, const Settings& settings) {
  bool enough = true;
  if (command.action != Action::Slice) return enough;
  for (const std::string& path : command.paths) {
    std::string refusal = NumbersLeftShortFor(path, settings);
    if (refusal.empty()) continue;
    ReportError(refusal);
    enough = false;
  }
  return enough;
}

void Run(const Command& command, const std::string& path, const Settings& settings, varnop::ProgressSink& sink) {
  if (command.action == Action::Slice)
    varnop::RunSlice({.sourcePath = path,
                      .chunkSize = ChunkSizeFor(path, settings),
                      .deleteSource = command.deleteAfter,
                      .targetDirectory = command.targetDirectory,
                      .firstNumber = settings.firstNumber,
                      .writeChecksums = command.checksum,
                      .recoveryCount = settings.recoveryCount,
                      .seriesName = command.seriesName.value_or(""),
                      .streamDescriptor = varnop::cli::ReadsStandardInput(path) ? STDIN_FILENO : -1},
                     sink);
  else if (command.action == Action::Repair)
    varnop::RunRepair({.chunkPath = path, .firstNumber = settings.firstNumber}, sink);
  else
    varnop::RunUnslice({.chunkPath = path,
                        .basePath = varnop::cli::SeriesBaseOf(path),
                        .deleteChunks = command.deleteAfter,
                        .targetDirectory = command.targetDirectory,
                        .firstNumber = settings.firstNumber,
                        .allowUnequalSizes = command.allowUnequal,
                        .outputDescriptor = command.toStdout ? STDOUT_FILENO : -1,
                        .outputName = kStandardOutput},
                       sink);
}

// A size of 0 or less fails in the run, with the error the arithmetic gives
// it; what would have worked is said after it. No file of the call can be
// sliced with it.
bool RefusesTheSize(const Command& command, const Settings& settings, const varnop::Error& error) {
  return command.action == Action::Slice && settings.chunkCount == 0 && settings.chunkSize <= 0 && error.File().empty();
}

// The first chunk of the series, found absent by the presence test: no call
// failed, so the error carries no reason of the system's own.
bool FirstChunkMissing(const Command& command, const std::string& path, const Settings& settings,
                       const varnop::Error& error) {
  return command.action == Action::Unslice && dynamic_cast<const varnop::EFOpenError*>(&error) &&
         error.ErrorNumber() == 0 &&
         error.File() == varnop::ChunkName(varnop::cli::SeriesBaseOf(path), settings.firstNumber);
}

// The bytes of the chunks of basePath's series from `number` up to the first
// missing one.
int64_t SeriesBytesFrom(const std::string& basePath, int64_t number) {
  int64_t bytes = 0;
  struct stat status {};
  for (; stat(varnop::ChunkName(basePath, number).c_str(), &status) == 0 && !S_ISDIR(status.st_mode); ++number)
    bytes += status.st_size;
  return bytes;
}

// True when a file under the joined name is longer than the series from 001:
// the remains of a join whose deletions were cut short, or of a series that
// lost its first chunk. Joining from 001 would replace it with less.
bool JoinedFileIsLonger(const Command& command, const std::string& basePath) {
  struct stat joined {};
  std::string joinedPath = varnop::InFolder(command.targetDirectory, basePath);
  if (lstat(joinedPath.c_str(), &joined) != 0) return errno != ENOENT && errno != ENOTDIR;
  return S_ISREG(joined.st_mode) && joined.st_size > SeriesBytesFrom(basePath, 1);
}

// A join of a series numbered from 001, asked for from 000.
std::string SeriesStartHint(const Command& command, const std::string& path, const Settings& settings) {
  std::string basePath = varnop::cli::SeriesBaseOf(path);
  std::string second = varnop::ChunkName(basePath, 1);
  struct stat status {};
  if (settings.firstNumber != 0 || stat(second.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return {};
  if (JoinedFileIsLonger(command, basePath)) return {};
  return " (the series starts at " + varnop::cli::QuotedName(second) + ": add --start 1)";
}

// A named pipe or character device has no size to cut by; what it streams can still be sliced.
std::string StreamHint(const Command& command, const std::string& path, const varnop::Error& error) {
  struct stat status {};
  if (command.action != Action::Slice || command.seriesName || !dynamic_cast<const varnop::EFOpenError*>(&error) ||
      error.ErrorNumber() != 0 || error.File() != path || stat(path.c_str(), &status) != 0)
    return {};
  if (S_ISFIFO(status.st_mode)) return " (a pipe has no size to cut by: name its series with --name NAME)";
  if (S_ISCHR(status.st_mode)) return " (a character device has no size to cut by: name its series with --name NAME)";
  return {};
}

std::string Explained(const Command& command, const std::string& path, const Settings& settings,
                      const varnop::Error& error) {
  std::string text = varnop::cli::WithNameQuoted(varnop::Described(error), error.File());
  std::string hint =
      varnop::ErrorHint(error, settings.chunkSize, command.action == Action::Slice ? "--bytes 4095M" : "");
  if (RefusesTheSize(command, settings, error) || (!hint.empty() && error.ErrorNumber() == EFBIG))
    return text + " (" + hint + ")";
  if (std::string stream = StreamHint(command, path, error); !stream.empty()) return text + stream;
  if (!FirstChunkMissing(command, path, settings, error)) return text;
  return text + " (" + varnop::Reason(ENOENT) + ")" + SeriesStartHint(command, path, settings);
}

enum class Ending { Finished, Failed, SizeRefused, Stopped, ReaderGone };

// The reader of a join to standard output stopped reading: the run ends, as
// cat does, by SIGPIPE.
bool ReaderGone(const Command& command, const varnop::Error& error) {
  return command.toStdout && error.ErrorNumber() == EPIPE && error.File() == kStandardOutput;
}

Ending Attempt(const Command& command, const std::string& path, const Settings& settings,
               varnop::cli::TerminalSink& sink) {
  try {
    Run(command, path, settings, sink);
  } catch (const varnop::Error& error) {
    sink.EndLine();
    if (CutShortByStop(error)) return Ending::Stopped;
    if (ReaderGone(command, error)) return Ending::ReaderGone;
    ReportError(Explained(command, path, settings, error));
    // Such as every damaged chunk of a refused series, where the message names the first.
    if (!error.Detail().empty()) ReportError(varnop::cli::WithNameQuoted(error.Detail(), error.File()));
    return RefusesTheSize(command, settings, error) ? Ending::SizeRefused : Ending::Failed;
  } catch (const std::bad_alloc&) {
    sink.EndLine();
    ReportError(varnop::kOutOfMemoryMessage);
    return Ending::Failed;
  }
  sink.EndLine();
  return Ending::Finished;
}

// A stop that came while the run went on to its end, or failed, still ends the call.
Ending RunOne(const Command& command, const std::string& path, const Settings& settings,
              varnop::cli::TerminalSink& sink) {
  bool slice = command.action == Action::Slice;
  std::string sliced = command.seriesName ? varnop::InFolder(command.targetDirectory, *command.seriesName) : path;
  sink.NameRun(slice ? sliced : varnop::InFolder(command.targetDirectory, varnop::cli::SeriesBaseOf(path)), slice,
               command.action == Action::Repair);
  Ending ending = Attempt(command, path, settings, sink);
  return varnop::cli::StopSignal() != 0 ? Ending::Stopped : ending;
}

// Works through the files in order; a failure of one leaves the others to
// go on, a stop ends the whole call.
int RunOperation(const Command& command) {
  Settings settings;
  try {
    settings = SettingsOf(command);
  } catch (const std::runtime_error& error) {
    return ReportError(error.what());
  }
  if (!NumbersLeftForEvery(command, settings)) return kFailed;
  // Bytes meant for a file or a program, not for a person to read.
  if (command.toStdout && isatty(STDOUT_FILENO) == 1)
    return ReportError("Standard output is a terminal: redirect it to a file (> FILE) or a pipe (| tar x)");
  varnop::cli::InstallStopHandlers();
  // A progress stream that closes ends the progress line, not the run.
  std::signal(SIGPIPE, SIG_IGN);
  varnop::cli::TerminalSink sink(STDERR_FILENO, DrawsProgress(command), [] { return varnop::cli::StopSignal() != 0; });
  int status = 0;
  for (const std::string& path : command.paths) {
    Ending ending = RunOne(command, path, settings, sink);
    if (ending == Ending::Stopped) varnop::cli::EndByStopSignal();
    // SIGPIPE was ignored during the run, so that a closed progress stream
    // ends only the progress line; the run is over and cleaned up now.
    if (ending == Ending::ReaderGone) varnop::cli::EndBySignal(SIGPIPE);
    if (ending != Ending::Finished) status = kFailed;
    if (ending == Ending::SizeRefused) break;
  }
  return status;
}

// The series a check's CHUNK names: that of a chunk, or the one whose checksum file it is.
std::string SeriesOf(const std::string& path) {
  if (varnop::cli::IsChecksumFileName(path)) return path.substr(0, path.size() - std::string_view(".sha256").size());
  return varnop::cli::SeriesBaseOf(path);
}

varnop::cli::CheckOutput CheckOutputOf(const Command& command) {
  if (command.status) return varnop::cli::CheckOutput::Status;
  return command.quiet ? varnop::cli::CheckOutput::Quiet : varnop::cli::CheckOutput::Every;
}

// Checks one series; true when it is sound. A series that cannot be checked
// at all (its checksum file unreadable, nothing of it there) is an error.
bool CheckOne(const std::string& path, int64_t firstNumber, varnop::cli::CheckOutput output) {
  try {
    varnop::SeriesCheck check = varnop::CheckSeries(SeriesOf(path), firstNumber);
    // Only a series with something lost needs the word, which reads it all again.
    std::optional<std::string> repair;
    if (!check.Sound() && output != varnop::cli::CheckOutput::Status)
      repair = varnop::RepairabilityOf(SeriesOf(path), firstNumber);
    varnop::cli::CheckReport report = varnop::cli::ReportOf(check, output, repair.value_or(""));
    std::fputs(report.err.c_str(), stderr);
    std::fputs(report.out.c_str(), stdout);
    return check.Sound();
  } catch (const varnop::Error& error) {
    if (output != varnop::cli::CheckOutput::Status)
      ReportError(varnop::cli::WithNameQuoted(varnop::Described(error), error.File()));
    return false;
  }
}

// Checks each series in turn; 0 only when every one is sound.
int RunChecks(const Command& command) {
  int64_t firstNumber = 0;
  try {
    if (command.startText) firstNumber = varnop::cli::FirstNumberOf(*command.startText);
  } catch (const std::runtime_error& error) {
    return ReportError(error.what());
  }
  int status = 0;
  for (const std::string& path : command.paths)
    if (!CheckOne(path, firstNumber, CheckOutputOf(command))) status = kFailed;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return ReportError("Stream write error");
  return status;
}

int RunCommandLine(int argc, char** argv) {
  Command command;
  try {
    command = varnop::cli::ParseCommandLine(argc, argv);
  } catch (const varnop::cli::UsageError& error) {
    return ReportUsage(error.what());
  }
  if (command.action == Action::Help) return PrintText(varnop::cli::kHelpText);
  if (command.action == Action::Version) return PrintText(varnop::cli::VersionText());
  if (command.action == Action::Check) return RunChecks(command);
  return RunOperation(command);
}

}  // namespace

int main(int argc, char** argv) {
  varnop::SetUpProcess();
  // Names are quoted by what the terminal's encoding shows as itself.
  std::setlocale(LC_CTYPE, "");
  // Whatever escapes is still a message and exit status 1, never an abort.
  try {
    return RunCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    return ReportError(varnop::kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    return ReportError(error.what());
  }
}
