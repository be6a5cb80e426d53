// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "CommandLine.h"

#include <getopt.h>
#include <vector>

namespace varnop::cli {
namespace {

constexpr int kVersionOption = 256;  // long only

const option kOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"delete", no_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = "s:dh";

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

// Steps through the options; an unknown one or a missing argument has then
// been named on stderr by getopt itself, as the platform's tools do.
template <typename Handle>
void ReadOptions(std::vector<char*>& args, Handle handle) {
  optind = 1;
  int argc = static_cast<int>(args.size()) - 1;
  for (int code; (code = getopt_long(argc, args.data(), kShortOptions, kOptions, nullptr)) != -1;) {
    if (code == '?' || code == ':') throw UsageError("");
    handle(code);
  }
}

Command ParseOperation(Action action, std::vector<char*> args) {
  Command command;
  command.action = action;
  bool help = false, version = false;
  ReadOptions(args, [&](int code) {
    if (code == 's') command.sizeText = optarg;
    if (code == 'd') command.deleteAfter = true;
    if (code == 'h') help = true;
    if (code == kVersionOption) version = true;
  });
  if (help) return Command{Action::Help, {}, false, {}};
  if (version) return Command{Action::Version, {}, false, {}};
  int operands = static_cast<int>(args.size()) - 1 - optind;
  const char* what = action == Action::Slice ? "FILE" : "CHUNK";
  if (operands == 0) throw UsageError(std::string("missing ") + what + " operand");
  if (operands > 1) throw UsageError(std::string("extra operand '") + args[optind + 1] + "'");
  if (action == Action::Unslice && command.sizeText) throw UsageError("--size applies to slice only");
  command.path = args[optind];
  return command;
}

// Before an operation only --help and --version mean something.
Command ParseWithoutOperation(std::vector<char*> args) {
  bool help = false, version = false;
  ReadOptions(args, [&](int code) {
    help = help || code == 'h';
    version = version || code == kVersionOption;
  });
  if (help) return Command{Action::Help, {}, false, {}};
  if (version) return Command{Action::Version, {}, false, {}};
  if (optind == static_cast<int>(args.size()) - 1) throw UsageError("missing operation (slice or unslice)");
  std::string word = args[optind];
  if (IsOperation(word)) throw UsageError("options must follow the operation '" + word + "'");
  throw UsageError("unknown operation '" + word + "'");
}

}  // namespace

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
    "  -s, --size=MB  chunk size in megabytes, written with '.' or with the\n"
    "                 decimal separator of your locale (0.5, or 0,5 where that\n"
    "                 is a comma); without it 1.35 MB (1415578 bytes)\n"
    "  -d, --delete   slice: delete FILE after the last chunk;\n"
    "                 unslice: delete the chunks after the join\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Examples:\n"
    "  varnop-cli slice --size 100 movie.avi   writes movie.avi.000, movie.avi.001, ...\n"
    "  varnop-cli unslice movie.avi.000        joins them back into movie.avi\n"
    "\n"
    "Progress is shown on stderr when it is a terminal. Ctrl-C stops at the next\n"
    "chunk and keeps what is written. Exit status: 0 finished, 1 error, 2 usage\n"
    "error, 128 + the signal's number when stopped by one (129 SIGHUP, 130 SIGINT,\n"
    "131 SIGQUIT, 143 SIGTERM).\n";

}  // namespace varnop::cli
