// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// varnop-cli: slices a file into numbered chunks and joins them back, from a terminal or a script.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <unistd.h>

#include "chunks/ChunkRules.h"
#include "cli/CommandLine.h"
#include "cli/DecimalSeparator.h"
#include "chunks/Errors.h"
#include "chunks/Slice.h"
#include "cli/StopSignals.h"
#include "cli/TerminalSink.h"
#include "chunks/Unslice.h"
#include "cli/VersionText.h"

namespace {

using varnop::cli::Action;
using varnop::cli::Command;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The window's initial chunk-size text, always read with '.', so that the
// default is the same in every locale.
constexpr char kDefaultSizeText[] = "1.35";

int ReportError(const std::string& message) {
  std::fprintf(stderr, "varnop-cli: %s.\n", message.c_str());
  return kFailed;
}

// The system's words for errorNumber. A lock that is refused says "try again"
// there, which helps nobody: the file is in use.
std::string Reason(int errorNumber) {
  if (errorNumber == EWOULDBLOCK) return "held by another program";
  return std::strerror(errorNumber);
}

// The operation's message, with the file it concerns in front where the
// message does not name it already, and the system's reason where one is known.
std::string Described(const varnop::Error& error) {
  std::string text = error.Message();
  bool named = dynamic_cast<const varnop::EFOpenError*>(&error) || dynamic_cast<const varnop::EFCreateError*>(&error);
  if (!named && !error.File().empty()) text = error.File() + ": " + text;
  if (error.ErrorNumber() != 0) text += " (" + Reason(error.ErrorNumber()) + ")";
  return text;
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

int64_t ChunkSizeOf(const Command& command) {
  if (!command.sizeText) return varnop::ChunkSizeFromText(kDefaultSizeText, '.');
  return varnop::cli::ChunkSizeOfOption(*command.sizeText, varnop::cli::UserDecimalSeparator());
}

// The progress line is for a person watching: by default only on a terminal.
bool DrawsProgress(const Command& command) { return command.progress.value_or(isatty(STDERR_FILENO) == 1); }

void Run(const Command& command, varnop::ProgressSink& sink) {
  if (command.action == Action::Slice)
    varnop::RunSlice({.sourcePath = command.path, .chunkSize = ChunkSizeOf(command), .deleteSource = command.deleteAfter}, sink);
  else
    varnop::RunUnslice({.chunkPath = command.path, .deleteChunks = command.deleteAfter}, sink);
}

int RunOperation(const Command& command) {
  varnop::cli::InstallStopHandlers();
  varnop::cli::TerminalSink sink(STDERR_FILENO, DrawsProgress(command), [] { return varnop::cli::StopSignal() != 0; });
  try {
    Run(command, sink);
  } catch (const varnop::Error& error) {
    sink.EndLine();
    if (CutShortByStop(error)) return 128 + varnop::cli::StopSignal();
    return ReportError(Described(error));
  } catch (const std::bad_alloc&) {
    sink.EndLine();
    return ReportError("Out of memory");
  }
  sink.EndLine();
  // A stopped operation exits as the signal's default action would report it.
  return sink.Stopped() ? 128 + varnop::cli::StopSignal() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write must fail with "Stream write error", not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  Command command;
  try {
    command = varnop::cli::ParseCommandLine(argc, argv);
  } catch (const varnop::cli::UsageError& error) {
    return ReportUsage(error.what());
  }
  if (command.action == Action::Help) return PrintText(varnop::cli::kHelpText);
  if (command.action == Action::Version) return PrintText(varnop::cli::VersionText());
  return RunOperation(command);
}
