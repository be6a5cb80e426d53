// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// What the user asked varnop-cli to do, read from argv.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnop::cli {

enum class Action { Slice, Unslice, Check, Repair, Help, Version };

struct Command {
  Action action = Action::Help;
  std::optional<std::string> sizeText;      // --size as typed; none means the default
  std::optional<std::string> bytesText;     // --bytes as typed
  std::optional<std::string> numberText;    // --number as typed: the chunks to cut each file into
  bool deleteAfter = false;                 // --delete: the source of a slice, the chunks of an unslice
  std::vector<std::string> paths;           // the FILEs or CHUNKs, exactly as given, in order
  std::optional<bool> progress;             // --progress or --no-progress, the last given; none: on a terminal only
  std::string targetDirectory;              // --target-directory; empty: next to the input
  std::optional<std::string> startText;     // --start as typed; none means 0
  bool checksum = false;                    // --checksum: a slice writes FILE.sha256 beside the chunks
  bool allowUnequal = false;                // --allow-unequal: an unslice joins chunks of unequal sizes as they are
  bool quiet = false;                       // --quiet: a check prints only what is not OK
  bool status = false;                      // --status: a check prints nothing, its exit status tells
  std::optional<std::string> recoveryText;  // --recovery as typed: recovery files per group of a slice
  std::optional<std::string> seriesName;    // --name: the name of the series a slice writes, in place of FILE's
  bool toStdout = false;                    // --stdout: an unslice writes the joined bytes to standard output
};

// A command line that asks for nothing we can do; what() names the problem.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the command line with getopt_long: the operation comes first, then its
// options and its paths, in any order; "--" ends the options. --help and
// --version anywhere among the options win over everything else on the line.
Command ParseCommandLine(int argc, char** argv);

// The series a CHUNK names, by the chunk-name grammar: "F.1000" is F's.
// Raises UsageError for a path that names no chunk, with the way to join a
// series of two-character endings (split's F.aa or F.00) where it is one.
std::string SeriesBaseOf(const std::string& chunkPath);

// True for the FILE "-": standard input.
bool ReadsStandardInput(const std::string& path);

// True for a name that ends in ".sha256" after a name of its own: the
// checksum file of the series of that name.
bool IsChecksumFileName(const std::string& path);

// One option as getopt reads it. The option table is the one declaration of
// the options; --help, the manual page and the completion are checked
// against it.
struct DeclaredOption {
  std::string longName;  // "size"
  char letter = 0;       // 's'; 0 when the option has no short form
  bool takesValue = false;
};
std::vector<DeclaredOption> DeclaredOptions();
// The short options as handed to getopt: "s:b:t:dh".
std::string ShortOptionLetters();

// The --help text.
extern const char* const kHelpText;

}  // namespace varnop::cli
