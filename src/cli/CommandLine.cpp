// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/CommandLine.h"

#include <getopt.h>
#include <vector>

#include "cli/Quoting.h"

namespace varnop::cli {
namespace {

// Long only.
constexpr int kVersionOption = 256;
constexpr int kProgressOption = 257;
constexpr int kNoProgressOption = 258;
constexpr int kStartOption = 259;

const option kOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"bytes", required_argument, nullptr, 'b'},
    {"target-directory", required_argument, nullptr, 't'},
    {"start", required_argument, nullptr, kStartOption},
    {"delete", no_argument, nullptr, 'd'},
    {"progress", no_argument, nullptr, kProgressOption},
    {"no-progress", no_argument, nullptr, kNoProgressOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = "s:b:t:dh";

char kProgramName[] = "varnop-cli";

bool IsOperation(const std::string& word) { return word == "slice" || word == "unslice"; }

// getopt names the program by argv[0]; an operation's options are read from
// its own place on, so argv[0] is set to the program's name again.
std::vector<char*> Arguments(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  args[0] = kProgramName;
  return args;
}

// Hands each option's code to `handle` in turn, '?' for one that getopt
// refuses (unknown, ambiguous, an argument missing or not allowed); getopt
// names the problem on stderr itself when `namesProblems`, as the platform's
// tools do. getopt moves the operands of args behind the options; optind is
// then where they begin.
template <typename Handle>
void ForEachOption(std::vector<char*>& args, bool namesProblems, Handle handle) {
  optind = 0;  // not 1: glibc then also forgets a cluster such as -dx it was inside of
  opterr = namesProblems ? 1 : 0;
  int argc = static_cast<int>(args.size()) - 1;
  for (int code; (code = getopt_long(argc, args.data(), kShortOptions, kOptions, nullptr)) != -1;) handle(code);
}

// The first --help or --version among the options, read as the options are
// read, so that "-s --help" is still a size and "-- --help" a path. Whoever
// asks for them gets them, whatever else the line holds or lacks.
std::optional<Action> InformationAsked(std::vector<char*> args) {
  std::optional<Action> asked;
  ForEachOption(args, false, [&](int code) {
    if (!asked && code == 'h') asked = Action::Help;
    if (!asked && code == kVersionOption) asked = Action::Version;
  });
  return asked;
}

void ReadOptions(std::vector<char*>& args, Command& command) {
  ForEachOption(args, true, [&](int code) {
    if (code == '?') throw UsageError("");  // named already, by getopt
    if (code == 's') command.sizeText = optarg;
    if (code == 'b') command.bytesText = optarg;
    if (code == 't') command.targetDirectory = optarg;
    if (code == kStartOption) command.startText = optarg;
    if (code == 'd') command.deleteAfter = true;
    if (code == kProgressOption) command.progress = true;
    if (code == kNoProgressOption) command.progress = false;
  });
}

Command CommandFor(Action action) {
  Command command;
  command.action = action;
  return command;
}

// The size options name the chunks' size, which only a slice has; a CHUNK
// that is no chunk name names no series.
void CheckOperation(const Command& command) {
  if (command.action == Action::Slice) {
    if (command.sizeText && command.bytesText) throw UsageError("--size and --bytes cannot be given together");
    return;
  }
  if (command.sizeText) throw UsageError("--size applies to slice only");
  if (command.bytesText) throw UsageError("--bytes applies to slice only");
  for (const std::string& path : command.paths)
    if (!IsChunkName(path))
      throw UsageError(InQuotes(path) + " is no chunk name (a chunk name ends in '.' and three or more digits)");
}

Command ParseOperation(Action action, std::vector<char*> args) {
  if (std::optional<Action> asked = InformationAsked(args)) return CommandFor(*asked);
  Command command = CommandFor(action);
  ReadOptions(args, command);
  if (optind == static_cast<int>(args.size()) - 1)
    throw UsageError(std::string("missing ") + (action == Action::Slice ? "FILE" : "CHUNK") + " operand");
  command.paths.assign(args.begin() + optind, args.end() - 1);
  CheckOperation(command);
  return command;
}

// Before an operation only --help and --version mean something.
Command ParseWithoutOperation(std::vector<char*> args) {
  if (std::optional<Action> asked = InformationAsked(args)) return CommandFor(*asked);
  Command ignored;
  ReadOptions(args, ignored);
  if (optind == static_cast<int>(args.size()) - 1) throw UsageError("missing operation (slice or unslice)");
  std::string word = args[optind];
  if (IsOperation(word)) throw UsageError("options must follow the operation '" + word + "'");
  throw UsageError("unknown operation " + InQuotes(word));
}

}  // namespace

bool IsChunkName(const std::string& path) {
  size_t digits = path.size() - (path.find_last_not_of("0123456789") + 1);
  return digits >= 3 && digits < path.size() && path[path.size() - digits - 1] == '.';
}

Command ParseCommandLine(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "slice") return ParseOperation(Action::Slice, Arguments(argc - 1, argv + 1));
  if (first == "unslice") return ParseOperation(Action::Unslice, Arguments(argc - 1, argv + 1));
  return ParseWithoutOperation(Arguments(argc, argv));
}

const char* const kHelpText =
    "Usage: varnop-cli slice [--size MB] [--delete] FILE\n"
    "       varnop-cli unslice [--delete] CHUNK\n"
    "       varnop-cli --help | --version\n"
    "\n"
    "slice cuts FILE into the numbered chunks FILE.000, FILE.001, ... next to it.\n"
    "unslice joins the chunks of the series CHUNK belongs to (000 up to the first\n"
    "missing number) back into one file, named CHUNK less its last four characters.\n"
    "\n"
    "  -s, --size=MB      chunk size in megabytes, written with '.' or with the\n"
    "                     decimal separator of your locale (0.5, or 0,5 where\n"
    "                     that is a comma); without it 1.35 MB (1415578 bytes)\n"
    "  -d, --delete       slice: delete FILE after the last chunk;\n"
    "                     unslice: delete the chunks after the join\n"
    "      --progress     show the progress line even when stderr is no terminal\n"
    "      --no-progress  show no progress line, not even on a terminal\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Examples:\n"
    "  varnop-cli slice --size 100 movie.avi   writes movie.avi.000, movie.avi.001, ...\n"
    "  varnop-cli unslice movie.avi.000        joins them back into movie.avi\n"
    "\n"
    "Progress (the step, bytes done of the total, the rate, the time since the\n"
    "start) is shown on stderr when it is a terminal. Ctrl-C stops at the next\n"
    "chunk and keeps what is written. Exit status: 0 finished, 1 error, 2 usage\n"
    "error, 128 + the signal's number when stopped by one (129 SIGHUP, 130 SIGINT,\n"
    "131 SIGQUIT, 143 SIGTERM).\n";

}  // namespace varnop::cli
