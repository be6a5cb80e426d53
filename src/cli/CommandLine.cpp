// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/CommandLine.h"

#include <getopt.h>
#include <algorithm>
#include <vector>

#include "chunks/rules/ChunkRules.h"
#include "cli/Quoting.h"

namespace varnop::cli {
namespace {

// Long only.
constexpr int kVersionOption = 256;
// The codes from 256 up lie past the values of the option letters, so getopt_long's result tells
// the two kinds apart. DeclaredOptions relies on the same border: a new option without a letter
// needs an unused value of 256 or more.
constexpr int kProgressOption = 257;
constexpr int kNoProgressOption = 258;
constexpr int kStartOption = 259;
constexpr int kChecksumOption = 260;
constexpr int kAllowUnequalOption = 261;
constexpr int kQuietOption = 262;
constexpr int kStatusOption = 263;
constexpr int kRecoveryOption = 264;
constexpr int kNameOption = 265;

// The null third field makes getopt_long return the fourth as the option's code, so "--size" and
// "-s" both arrive as 's'. The entry of nulls ends the table for getopt_long and for the loop in
// DeclaredOptions. A new entry also needs its branch in ReadOptions, or the option would be
// accepted and have no effect.
const option kOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"bytes", required_argument, nullptr, 'b'},
    {"number", required_argument, nullptr, 'n'},
    {"target-directory", required_argument, nullptr, 't'},
    {"start", required_argument, nullptr, kStartOption},
    {"name", required_argument, nullptr, kNameOption},
    {"delete", no_argument, nullptr, 'd'},
    {"progress", no_argument, nullptr, kProgressOption},
    {"no-progress", no_argument, nullptr, kNoProgressOption},
    {"checksum", no_argument, nullptr, kChecksumOption},
    {"allow-unequal", no_argument, nullptr, kAllowUnequalOption},
    {"recovery", required_argument, nullptr, kRecoveryOption},
    {"stdout", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, kQuietOption},
    {"status", no_argument, nullptr, kStatusOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};
// A colon marks a letter that takes a value, and has to agree with required_argument in kOptions.
// There is no '+' in front, which would make getopt stop at the first operand instead of moving
// operands behind the options.
constexpr char kShortOptions[] = "s:b:n:t:dch";

// An array and not a pointer to a literal, since args holds char* and a literal is const.
char kProgramName[] = "varnop-cli";

// Has to list the same words as ParseCommandLine. It serves only to tell an operation that stands
// too late on the line from a word that is none.
bool IsOperation(const std::string& word) {
  return word == "slice" || word == "unslice" || word == "check" || word == "repair";
}

// getopt names the program by argv[0]; an operation's options are read from
// its own place on, so argv[0] is set to the program's name again.
std::vector<char*> Arguments(int argc, char** argv) {
  // Copies the pointers, not the texts: getopt can reorder this vector without touching argv, and
  // optarg still points into the strings of argv.
  std::vector<char*> args(argv, argv + argc);
  // Ends the list with a null as argv itself ends, so args.size() is one more than the count of
  // arguments. The callers subtract that one wherever they compare with optind.
  args.push_back(nullptr);
  // For an operation this slot held its word, such as "slice", which getopt would otherwise print
  // as the program's name in its messages.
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
  // getopt_long returns -1 once the options are used up. optarg is a global that the next round
  // overwrites, so `handle` has to take its value before it returns.
  for (int code; (code = getopt_long(argc, args.data(), kShortOptions, kOptions, nullptr)) != -1;) handle(code);
}

// The first --help or --version among the options, read as the options are
// read, so that "-s --help" is still a size and "-- --help" a path. Whoever
// asks for them gets them, whatever else the line holds or lacks.
std::optional<Action> InformationAsked(std::vector<char*> args) {
  // args is a copy, so the reordering by this first pass does not reach the vector that
  // ReadOptions reads afterwards.
  std::optional<Action> asked;
  // Runs silently, as ReadOptions goes over the same options again and lets getopt name a bad one
  // then. A '?' is passed over here, so "--bogus --help" still gives the help.
  ForEachOption(args, false, [&](int code) {
    // Once set, `asked` stays: "--version --help" gives Version.
    if (!asked && code == 'h') asked = Action::Help;
    if (!asked && code == kVersionOption) asked = Action::Version;
  });
  return asked;
}

// Fills command from the options and leaves optind at the first operand for the caller. A value
// option given twice keeps the last value. There is no branch for 'h' or kVersionOption, because
// both callers have already returned when InformationAsked found one.
void ReadOptions(std::vector<char*>& args, Command& command) {
  ForEachOption(args, true, [&](int code) {
    if (code == '?') throw UsageError("");  // named already, by getopt
    // The values are kept as typed and not converted here. The checks that follow ask only whether
    // an option was given, so even an empty --size text counts as a size.
    if (code == 's') command.sizeText = optarg;
    if (code == 'b') command.bytesText = optarg;
    if (code == 'n') command.numberText = optarg;
    if (code == 't') command.targetDirectory = optarg;
    if (code == kStartOption) command.startText = optarg;
    if (code == 'd') command.deleteAfter = true;
    // Three states: unset when neither option is given, else the last one. "--progress
    // --no-progress" ends as false.
    if (code == kProgressOption) command.progress = true;
    if (code == kNoProgressOption) command.progress = false;
    if (code == kChecksumOption) command.checksum = true;
    if (code == kAllowUnequalOption) command.allowUnequal = true;
    if (code == kQuietOption) command.quiet = true;
    if (code == kStatusOption) command.status = true;
    if (code == kRecoveryOption) command.recoveryText = optarg;
    if (code == kNameOption) command.seriesName = optarg;
    if (code == 'c') command.toStdout = true;
  });
}

// The other fields keep their defaults, so a command for help or version carries no paths and none
// of the options read along the way.
Command CommandFor(Action action) {
  Command command;
  command.action = action;
  return command;
}

// The size options name the chunks' size, which only a slice has.
void RefuseSliceOptions(const Command& command) {
  // Runs for unslice, check and repair. Besides the size it also refuses what else belongs to
  // writing a series: its checksum file, its recovery files and its name. Where several are given,
  // the first in this order is the one reported.
  if (command.sizeText) throw UsageError("--size applies to slice only");
  if (command.bytesText) throw UsageError("--bytes applies to slice only");
  if (command.numberText) throw UsageError("--number applies to slice only");
  if (command.checksum) throw UsageError("--checksum applies to slice only");
  if (command.recoveryText) throw UsageError("--recovery applies to slice only");
  if (command.seriesName) throw UsageError("--name applies to slice only");
}

// A check reads a series and a repair puts its own files back: neither
// writes anything else, nor deletes.
void RefuseWritingOptions(const Command& command) {
  if (command.allowUnequal) throw UsageError("--allow-unequal applies to unslice only");
  if (command.deleteAfter) throw UsageError("--delete applies to slice and unslice only");
  // The directory is a plain string and not an optional, so "given" means not empty here.
  if (!command.targetDirectory.empty()) throw UsageError("--target-directory applies to slice and unslice only");
}

// A check reads a series and writes nothing: the options of writing are not its own.
void CheckCheckOptions(const Command& command) {
  RefuseSliceOptions(command);
  RefuseWritingOptions(command);
  // Unlike unslice and repair, which go through SeriesBaseOf, a check also takes the checksum file
  // itself as its operand. One bad path refuses the whole line before the command is returned.
  for (const std::string& path : command.paths)
    if (!SplitChunkPath(path) && !IsChecksumFileName(path))
      throw UsageError(InQuotes(path) + " is no chunk name (a chunk name ends in '.' and three digits, or more " +
                       "without a leading zero) nor a .sha256 file");
}

// Standard input is read once, to its end, and has no size known before it
// ends, nor a name for its series or to delete it by.
void CheckStandardInput(const Command& command) {
  // Counts exact "-" operands only, so a file of that name can still be sliced as "./-".
  auto reads = std::count_if(command.paths.begin(), command.paths.end(), ReadsStandardInput);
  if (reads == 0) return;
  // Tested before the count of paths: "- -" would fail that test too, but with a message about
  // other FILEs.
  if (reads > 1) throw UsageError("standard input ('-') can be sliced only once");
  if (command.paths.size() > 1) throw UsageError("standard input ('-') is sliced on its own, without other FILEs");
  // Asks only that a name is there; CheckSeriesName, called next, judges what it holds.
  if (!command.seriesName) throw UsageError("standard input ('-') needs --name NAME, the name of its series");
  if (command.deleteAfter) throw UsageError("--delete cannot delete standard input ('-')");
  if (command.numberText)
    throw UsageError("--number cannot divide standard input ('-'): its size is known only once it ends");
}

// NAME names one series in one folder: a name of a file there, no path.
void CheckSeriesName(const Command& command) {
  // The name is optional for a FILE with a name of its own; for "-" CheckStandardInput has
  // insisted on it by now.
  if (!command.seriesName) return;
  const std::string& name = *command.seriesName;
  // An empty name counts as given, so it needs its own test. "." and ".." hold no '/' but name
  // folders, so the search for a slash alone would let them through.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    throw UsageError("--name " + InQuotes(name) + " is no file name (a name without '/', not '.' or '..')");
  // A second FILE would need the same chunk names, NAME.000 and on, as the first.
  if (command.paths.size() > 1) throw UsageError("--name names one series: give one FILE");
  // For "-" the pair was refused in CheckStandardInput already; this reaches the other FILEs that
  // are given a name, such as a pipe.
  if (command.numberText)
    throw UsageError("--number and --name cannot be given together (a stream's size is known only once it ends)");
}

// A join to standard output writes one series there and nothing beside it.
void CheckStdoutOptions(const Command& command) {
  if (!command.toStdout) return;
  // CheckOperation calls this for each operation, so the refusal for slice, check and repair lives
  // here and not in their own branches.
  if (command.action != Action::Unslice) throw UsageError("--stdout applies to unslice only");
  if (command.deleteAfter) throw UsageError("--delete and --stdout cannot be given together");
  if (!command.targetDirectory.empty()) throw UsageError("--target-directory and --stdout cannot be given together");
  // Counts operands, not series: two chunks of one series are refused as well.
  if (command.paths.size() > 1) throw UsageError("--stdout takes one CHUNK");
}

// A CHUNK that is no chunk name names no series.
void CheckOperation(const Command& command) {
  // The checks run from here down and the first that fails throws, so a line with several problems
  // reports one. Each operation then takes its own branch: check and slice return from theirs,
  // unslice and repair share the end.
  CheckStdoutOptions(command);
  if (command.action != Action::Check) {
    if (command.quiet) throw UsageError("--quiet applies to check only");
    if (command.status) throw UsageError("--status applies to check only");
  }
  // Returns here because the loop at the end would refuse a .sha256 operand, which a check
  // accepts.
  if (command.action == Action::Check) return CheckCheckOptions(command);
  if (command.action == Action::Slice) {
    // --size, --bytes and --number each settle the chunk size alone, so the three tests cover each
    // pair of them.
    if (command.sizeText && command.bytesText) throw UsageError("--size and --bytes cannot be given together");
    if (command.numberText && command.sizeText) throw UsageError("--number and --size cannot be given together");
    if (command.numberText && command.bytesText) throw UsageError("--number and --bytes cannot be given together");
    // Together with the same refusal in RefuseWritingOptions, which check and repair go through,
    // this leaves the option to unslice.
    if (command.allowUnequal) throw UsageError("--allow-unequal applies to unslice only");
    // Standard input goes first, so that "-" with --number or without --name gets the message that
    // speaks of standard input.
    CheckStandardInput(command);
    CheckSeriesName(command);
    return;
  }
  RefuseSliceOptions(command);
  // Unslice skips this: --allow-unequal, --delete and --target-directory are its own.
  if (command.action == Action::Repair) RefuseWritingOptions(command);
  // Called for its exception alone; the series name it returns is dropped. All operands are tested
  // before the command is returned, so a bad last CHUNK is refused before the first is worked on.
  for (const std::string& path : command.paths) SeriesBaseOf(path);
}

Command ParseOperation(Action action, std::vector<char*> args) {
  // Has to come before ReadOptions, which throws on an unknown option, and before the test for
  // operands: "slice --help" names no FILE and is still answered.
  if (std::optional<Action> asked = InformationAsked(args)) return CommandFor(*asked);
  Command command = CommandFor(action);
  // Moves the operands to the end of args and sets optind to the first of them. The lines below
  // read both, so no other getopt pass may come between.
  ReadOptions(args, command);
  // The index of the closing null: optind stands there when no operand is left. "slice -d" gives
  // the program's name, "-d" and the null, so size is 3 and optind is 2.
  if (optind == static_cast<int>(args.size()) - 1)
    throw UsageError(std::string("missing ") + (action == Action::Slice ? "FILE" : "CHUNK") + " operand");
  // Stops short of the closing null, from which no string can be made.
  command.paths.assign(args.begin() + optind, args.end() - 1);
  CheckOperation(command);
  return command;
}

// Before an operation only --help and --version mean something.
Command ParseWithoutOperation(std::vector<char*> args) {
  if (std::optional<Action> asked = InformationAsked(args)) return CommandFor(*asked);
  Command ignored;
  // What it stores is thrown away. It is run so that getopt names an unknown option, which ends
  // the call here, and so that optind finds the first operand.
  ReadOptions(args, ignored);
  if (optind == static_cast<int>(args.size()) - 1)
    throw UsageError("missing operation (slice, unslice, check or repair)");
  // The first operand that is not an option's value: in "-s 100 slice movie.avi" the 100 belongs
  // to -s, so the word is "slice" and the message tells where options go.
  std::string word = args[optind];
  if (IsOperation(word)) throw UsageError("options must follow the operation '" + word + "'");
  throw UsageError("unknown operation " + InQuotes(word));
}

}  // namespace

// "F.aa", "F.00": the endings split gives by default, which sort as they are numbered.
bool HasTwoCharacterEnding(const std::string& path) {
  // Where the dot must stand, three characters from the end: "F.aa" has 4 characters, so it is
  // looked for at 1. Shorter paths get npos, which keeps the subtraction from wrapping around.
  size_t dot = path.size() < 3 ? std::string::npos : path.size() - 3;
  // The dot needs a name before it: ".aa" and "dir/.aa" have none. The test for 0 comes before
  // path[dot - 1] is read.
  if (dot == std::string::npos || dot == 0 || path[dot] != '.' || path[dot - 1] == '/') return false;
  // Both characters must pass the same test: "F.aa" and "F.07" do, "F.a7" and "F.AA" do not.
  auto same = [&](auto is) { return is(path[dot + 1]) && is(path[dot + 2]); };
  return same([](char c) { return c >= 'a' && c <= 'z'; }) || same([](char c) { return c >= '0' && c <= '9'; });
}

// A name as one word of a shell command: as it is where the shell reads it so,
// else in quotes (names with a control character as QuotedName gives them).
std::string ShellWord(const std::string& name) {
  static const std::string kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+.,:/@%=";
  // An empty name is not plain, since as a bare word it would vanish from the command.
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) return name;
  std::string quoted = QuotedName(name);
  // QuotedName changed the name, so its form is the one to show; a name it leaves alone gets the
  // shell's single quotes below.
  if (quoted != name) return quoted;
  quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the name closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string SeriesBaseOf(const std::string& chunkPath) {
  if (std::optional<ChunkPathParts> chunk = SplitChunkPath(chunkPath)) return chunk->basePath;
  // The parenthesis is left open, because each of the two throws below ends the sentence in its
  // own way.
  std::string refused = InQuotes(chunkPath) + " is no chunk name (a chunk name ends in '.' and three digits, or more " +
                        "without a leading zero";
  if (!HasTwoCharacterEnding(chunkPath)) throw UsageError(refused + ")");
  // Cuts the dot and the two characters that HasTwoCharacterEnding has just found, so "F.aa" gives
  // "F".
  std::string base = chunkPath.substr(0, chunkPath.size() - 3);
  throw UsageError(refused + "; to join its series: cat " + ShellWord(base) + ".?? > " + ShellWord(base) + ")");
}

bool ReadsStandardInput(const std::string& path) { return path == "-"; }

bool IsChecksumFileName(const std::string& path) {
  constexpr std::string_view kEnding = ".sha256";
  // The size has to be strictly greater: that refuses a bare ".sha256" and keeps both subtractions
  // from wrapping around. The last test refuses "dir/.sha256", where the ending has only a folder
  // before it. For "a.sha256" it looks at index 8 - 7 - 1 = 0, the "a".
  return path.size() > kEnding.size() && path.compare(path.size() - kEnding.size(), kEnding.size(), kEnding) == 0 &&
         path[path.size() - kEnding.size() - 1] != '/';
}

std::vector<DeclaredOption> DeclaredOptions() {
  std::vector<DeclaredOption> declared;
  // Ends at the entry whose name is null, so kOptions needs no separate count.
  for (const option* entry = kOptions; entry->name; ++entry) {
    // Codes below 256 are the letters themselves, as 's' for size; from 256 up the option has no
    // letter and 0 says so.
    char letter = entry->val < 256 ? static_cast<char>(entry->val) : 0;
    declared.push_back({entry->name, letter, entry->has_arg == required_argument});
  }
  return declared;
}

std::string ShortOptionLetters() { return kShortOptions; }

Command ParseCommandLine(int argc, char** argv) {
  // With no argument this is empty and matches no operation, so the call ends in
  // ParseWithoutOperation, which reports the missing one.
  std::string first = argc > 1 ? argv[1] : "";
  // The operation has to be the first argument. Passing argv + 1 puts its word in the slot that
  // Arguments overwrites with the program's name, so getopt sees only what follows it.
  if (first == "slice") return ParseOperation(Action::Slice, Arguments(argc - 1, argv + 1));
  if (first == "unslice") return ParseOperation(Action::Unslice, Arguments(argc - 1, argv + 1));
  if (first == "check") return ParseOperation(Action::Check, Arguments(argc - 1, argv + 1));
  if (first == "repair") return ParseOperation(Action::Repair, Arguments(argc - 1, argv + 1));
  // Passes the whole line, as argv[0] here is the program itself and the first argument has still
  // to be read.
  return ParseWithoutOperation(Arguments(argc, argv));
}

// A const at namespace scope is local to its source file unless declared extern before, so the
// declaration in CommandLine.h has to be included here for other files to link to this text.
// Backslashes are doubled: the printf example shows the user a single one before the 0.
const char* const kHelpText =
    "Usage: varnop-cli slice [OPTION]... FILE...\n"
    "       varnop-cli unslice [OPTION]... CHUNK...\n"
    "       varnop-cli unslice --stdout [OPTION]... CHUNK\n"
    "       varnop-cli check [--start=N] [--quiet|--status] CHUNK...\n"
    "       varnop-cli repair [--start=N] CHUNK...\n"
    "       varnop-cli --help | --version\n"
    "\n"
    "slice cuts each FILE into the numbered chunks FILE.000, FILE.001, ...\n"
    "A FILE of - is standard input, read to its end, its series named by --name.\n"
    "unslice joins the series each CHUNK belongs to (from 000 up to the first\n"
    "missing number) back into one file, named CHUNK less its '.' and number\n"
    "(F.000 and F.1000 are chunks of F). A CHUNK name ends in '.' and three\n"
    "digits, or more without a leading zero.\n"
    "It refuses a series with a gap or with chunks of sizes no slice writes. Where\n"
    "FILE.sha256 beside the chunks names them or FILE, it joins exactly the chunks\n"
    "listed and checks each one and the joined file against it; chunks that are\n"
    "missing or damaged it rebuilds from the recovery files the checksum file lists.\n"
    "check verifies the series each CHUNK (or FILE.sha256) belongs to and writes\n"
    "nothing: a line per chunk as sha256sum -c prints them, then a summary; without\n"
    "a checksum file, what names and sizes tell (gaps, sizes no slice writes).\n"
    "repair rebuilds the series' missing and damaged chunks and recovery files in\n"
    "place, each checked against FILE.sha256, and exits 0 once the series is whole.\n"
    "\n"
    "  -s, --size=MB      chunk size in megabytes of 1048576 bytes, written with\n"
    "                     '.' or with the decimal separator of your locale (0.5,\n"
    "                     or 0,5 where that is a comma); 4095 for FAT32;\n"
    "                     without it 1.35 MB (1415578 bytes)\n"
    "  -b, --bytes=SIZE   chunk size as split -b reads it: a whole number of\n"
    "                     bytes and an optional unit, b (512), K, M, G, T, P, E\n"
    "                     (powers of 1024; also k, m, KiB, ...) or KB, MB, GB,\n"
    "                     TB, PB, EB (powers of 1000): 4G, 4095m, 2b, 700MB\n"
    "  -n, --number=N     cut each FILE into at most N chunks of equal size, the\n"
    "                     last one smaller: chunks of the size divided by N,\n"
    "                     rounded up (fewer than N where that covers the file)\n"
    "  -t, --target-directory=DIR\n"
    "                     slice: write the chunks into DIR; unslice: write the\n"
    "                     joined file into DIR (default: next to the input)\n"
    "      --name=NAME    slice: name the series NAME (NAME.000, ...) in the folder\n"
    "                     of -t or the current one; needed for - (standard\n"
    "                     input), a pipe or a character device, with one FILE\n"
    "      --start=N      number the chunks from N (default 0); unslice: the\n"
    "                     series starts at N, e.g. 1 for FILE.001, FILE.002, ...\n"
    "  -d, --delete       slice: delete FILE after its last chunk;\n"
    "                     unslice: delete the chunks after the join\n"
    "      --checksum     slice: also write FILE.sha256 beside the chunks, which\n"
    "                     'sha256sum -c --ignore-missing FILE.sha256' checks\n"
    "      --recovery=N   slice: also write FILE.sha256 and N recovery files per\n"
    "                     group of up to 256 - N chunks (FILE.rec1 ... FILE.recN;\n"
    "                     FILE.g1.rec1 ... with several groups), each one chunk in\n"
    "                     size: any N chunks of each group can then be rebuilt\n"
    "                     (N from 1 to 255)\n"
    "  -c, --stdout       unslice: write the joined bytes to standard output, not\n"
    "                     to a file; each chunk is checked against FILE.sha256\n"
    "                     before its bytes go out, the whole file after them\n"
    "      --allow-unequal\n"
    "                     unslice: join chunks of unequal sizes as they are,\n"
    "                     for a series another program cut so; not for one\n"
    "                     refused here, which lacks bytes or mixes two slices\n"
    "                     (a gap in the series is never joined)\n"
    "      --quiet        check: print only what is not OK\n"
    "      --status       check: print nothing, the exit status tells\n"
    "      --progress     show the progress line even when stderr is no terminal\n"
    "      --no-progress  show no progress line, not even on a terminal\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Examples:\n"
    "  varnop-cli slice --size 100 movie.avi   writes movie.avi.000, movie.avi.001, ...\n"
    "  varnop-cli unslice movie.avi.000        joins them back into movie.avi\n"
    "  varnop-cli unslice --stdout backup.tar.000 | tar x\n"
    "                                          unpacks the joined archive directly\n"
    "  varnop-cli slice --recovery 2 movie.avi also writes movie.avi.rec1, .rec2:\n"
    "                                          any 2 lost chunks can be rebuilt\n"
    "  varnop-cli repair movie.avi.000         rebuilds the lost chunks in place\n"
    "  varnop-cli check movie.avi.sha256       which chunks are sound, which to fetch\n"
    "                                          again\n"
    "  tar c photos | varnop-cli slice -b 4G --name photos.tar -\n"
    "                                          backs photos up into chunks of 4 GiB\n"
    "  varnop-cli slice -b 4095M -t /media/stick movie.avi\n"
    "                                          chunks a FAT32 stick takes, onto it\n"
    "  printf '%s\\0' movie.avi.[0-9]* | sort -zV | xargs -0 cat > movie.avi\n"
    "                                          joins them without varnop-cli, also\n"
    "                                          past 1000 chunks (.999, .1000, ...)\n"
    "\n"
    "Progress is shown on stderr when it is a terminal. Ctrl-C stops the run at\n"
    "once and leaves every name as it was; nothing is deleted after a stop.\n"
    "Several files are worked through in order: an error is reported and the\n"
    "others go on; a stop ends the whole call.\n"
    "\n"
    "Exit status:\n"
    "  0  every file finished; check: every series sound\n"
    "  1  an error with at least one file, or an option value that cannot be\n"
    "     used (a --size, --bytes, --number or --start that is no number or out\n"
    "     of range),\n"
    "     as coreutils has it\n"
    "  2  a usage error: an unknown operation or option, a missing operand, a\n"
    "     CHUNK that is no chunk name\n"
    "  unslice --stdout: a reader that stops reading (| head) ends the run at once\n"
    "  by SIGPIPE, as it ends cat, after its clean stop (141 in a shell)\n"
    "  stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT, the program ends by that\n"
    "  signal after its clean stop: a shell reports 128 + its number (130 for\n"
    "  Ctrl-C) and stops a loop that runs it. A signal ignored at the start (nohup)\n"
    "  stays ignored.\n"
    "\n"
    "Report bugs to: <https://github.com/varnop/varnop/issues>\n"
    "Varnop home page: <https://github.com/varnop/varnop>\n";

}  // namespace varnop::cli
