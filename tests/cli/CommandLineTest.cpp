// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The command line as a user types it: usage errors, option spellings,
// --help and --version, and chunk sizes in the user's number format.
#include <memory>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "VarnopConfig.h"

namespace varnop::clitest {
namespace {

// Gives varnop-cli command lines in many spellings and compares exit status, output and the files
// left behind. The tables cover usage errors (status 2), equivalent option spellings, the
// precedence of --help and --version, words that merely resemble them, and size texts under
// different numeric locales. A test fills a sandbox, runs one command through RunProgram and
// judges the Outcome, and rows that refuse or only print also check that the folder is unchanged.
// The strings here are shared endings of expected messages.
const std::string kSizeTextHint = " (--size takes megabytes, such as 1.35 or 4095)";
// 8796093022208 is 2^43, and at 2^20 bytes to the MB that makes 2^63 bytes, one more than a signed
// 64-bit number holds. The limit itself is therefore already refused.
const std::string kSizeRangeHint = " (the chunk size must be less than 8796093022208 MB)";
const std::string kSizeZeroHint = " (the chunk size must be more than 0)";
const std::string kTryHelp = "Try 'varnop-cli --help' for more information.\n";

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
  // Looked for anywhere in that line. A text ending in a newline also pins the end of the message,
  // while a short one such as "'t'" just asks that the offending option be named.
  std::string problem;  // the first line holds it
};

// Lets googletest show the label of a failing row rather than the bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// Both a source and a chunk exist, so the refusal cannot stem from a missing file, and an
// operation that ran in spite of the mistake would show in the folder.
TEST_P(UsageError, NamesTheProblemPointsToHelpAndTouchesNothing) {
  const UsageCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "f", "source bytes");
  WriteFile(box / "f.000", "a chunk");

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.out, "");
  // Includes the newline. If stderr held none, npos + 1 would wrap to 0, the line would be empty
  // and the checks below would fail.
  std::string firstLine = outcome.err.substr(0, outcome.err.find('\n') + 1);
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(firstLine.rfind("varnop-cli: ", 0), 0u) << outcome.err;
  EXPECT_NE(firstLine.find(c.problem), std::string::npos) << outcome.err;
  // Nothing may stand between the message and the hint or after it, so a usage error is exactly
  // two lines long.
  EXPECT_EQ(outcome.err.substr(firstLine.size()), kTryHelp);
  EXPECT_EQ(FilesIn(box.Work()), (std::map<std::string, std::string>{{"f", "source bytes"}, {"f.000", "a chunk"}}));
}

// The chunk-name rows mark the borders of the grammar: f.0007 fails for its leading zero, f.00 for
// having two digits. Two digits or two lower-case letters earn the extra advice to join with cat,
// while f.abc and f.AA do not. The name with a blank is quoted in that advice so that it can be
// pasted into a shell. The name with a line break is shown with an escaped \n, which keeps the
// message on one line.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, UsageError,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "missing operation (slice, unslice, check or repair)\n"},
        UsageCase{"UnknownOperation", {"cut", "f"}, "unknown operation 'cut'\n"},
        UsageCase{"OperationIsCaseSensitive", {"Slice", "f"}, "unknown operation 'Slice'\n"},
        UsageCase{"OptionBeforeOperation", {"-d", "slice", "f"}, "options must follow the operation 'slice'\n"},
        UsageCase{"MissingFile", {"slice", "--size", "1"}, "missing FILE operand\n"},
        UsageCase{"MissingChunk", {"unslice", "-d"}, "missing CHUNK operand\n"},
        UsageCase{"SizeForUnslice", {"unslice", "--size", "2", "f.000"}, "--size applies to slice only\n"},
        UsageCase{"BytesForUnslice", {"unslice", "-b", "2M", "f.000"}, "--bytes applies to slice only\n"},
        UsageCase{"NumberForUnslice", {"unslice", "-n", "2", "f.000"}, "--number applies to slice only\n"},
        UsageCase{
            "NumberAndSize", {"slice", "-n", "2", "-s", "1", "f"}, "--number and --size cannot be given together\n"},
        UsageCase{
            "NumberAndBytes", {"slice", "--number=2", "-b1K", "f"}, "--number and --bytes cannot be given together\n"},
        UsageCase{
            "SizeAndBytes", {"slice", "-s", "2", "--bytes=2M", "f"}, "--size and --bytes cannot be given together\n"},
        UsageCase{"UnsliceOfTheSource",
                  {"unslice", "f"},
                  "'f' is no chunk name (a chunk name ends in '.' and three digits, or more without a leading "
                  "zero)\n"},
        UsageCase{"UnsliceOfAFolder", {"unslice", "/tmp"}, "'/tmp' is no chunk name"},
        UsageCase{"UnsliceOfTwoDigits",
                  {"unslice", "f.00"},
                  "'f.00' is no chunk name (a chunk name ends in '.' and three digits, or more without a leading "
                  "zero; to join its series: cat f.?? > f)\n"},
        UsageCase{"UnsliceOfTwoLetters", {"unslice", "f.aa"}, "; to join its series: cat f.?? > f)\n"},
        UsageCase{
            "TwoLettersOfANameWithBlanks", {"unslice", "my f.ab"}, "; to join its series: cat 'my f'.?? > 'my f')\n"},
        UsageCase{"UnsliceOfFourDigitsPadded", {"unslice", "f.0007"}, "'f.0007' is no chunk name (a chunk name"},
        UsageCase{"UnsliceOfThreeLetters", {"unslice", "f.abc"}, "without a leading zero)\n"},
        UsageCase{"UnsliceOfUpperCaseLetters", {"unslice", "f.AA"}, "without a leading zero)\n"},
        UsageCase{"UnsliceOfDigitsOnly", {"unslice", "000"}, "'000' is no chunk name"},
        UsageCase{"UnsliceOfOneBadAmongChunks", {"unslice", "f.000", "f.0x1"}, "'f.0x1' is no chunk name"},
        UsageCase{"UnsliceOfADashAfterDashes", {"unslice", "--", "f.000", "-d"}, "'-d' is no chunk name"},
        UsageCase{"ControlCharacterQuoted", {"unslice", "new\nline"}, "'new'$'\\n''line' is no chunk name"},
        UsageCase{"TargetWithoutValue", {"slice", "f", "-t"}, "'t'"},
        UsageCase{"StartWithoutValue", {"slice", "f", "--start"}, "'--start'"},
        UsageCase{"UnknownLongOption", {"slice", "--bogus", "f"}, "'--bogus'"},
        UsageCase{"UnknownShortOption", {"slice", "-x", "f"}, "'x'"},
        UsageCase{"SizeWithoutValue", {"slice", "f", "--size"}, "'--size'"},
        UsageCase{"ShortSizeWithoutValue", {"slice", "f", "-s"}, "'s'"},
        UsageCase{"DeleteWithValue", {"slice", "--delete=yes", "f"}, "'--delete'"},
        UsageCase{"RecoveryForUnslice", {"unslice", "--recovery", "2", "f.000"}, "--recovery applies to slice only\n"},
        UsageCase{"RecoveryWithoutValue", {"slice", "f", "--recovery"}, "'--recovery'"},
        UsageCase{"MissingChunkToRepair", {"repair"}, "missing CHUNK operand\n"},
        UsageCase{"RepairOfTheSource", {"repair", "f"}, "'f' is no chunk name"},
        UsageCase{"DeleteForRepair", {"repair", "-d", "f.000"}, "--delete applies to slice and unslice only\n"},
        UsageCase{"TargetForRepair",
                  {"repair", "-t", "d", "f.000"},
                  "--target-directory applies to slice and unslice only\n"},
        UsageCase{"SizeForRepair", {"repair", "-s", "2", "f.000"}, "--size applies to slice only\n"}),
    LabelOf<UsageCase>);

// 1,200,000 bytes in chunks of 0.5 MB: 524288, 524288 and 151424 bytes.
struct SpellingCase {
  const char* label;
  std::vector<std::string> arguments;
  // True for the rows that give --delete in some form; the source must then be gone, and otherwise
  // still be there.
  bool sourceDeleted;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.label; }

class OptionSpelling : public ::testing::TestWithParam<SpellingCase> {};

// A size option that was overlooked would be noticed: the default of 1415578 bytes, like the 7 MB
// of LastSizeWins, is more than the whole source and would give a single chunk.
TEST_P(OptionSpelling, IsReadAsTheSameOptions) {
  const SpellingCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(1200000, 5);
  WriteFile(box / "f", source);

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  std::map<std::string, std::string> expected{
      {"f.000", source.substr(0, 524288)}, {"f.001", source.substr(524288, 524288)}, {"f.002", source.substr(1048576)}};
  if (!c.sourceDeleted) expected["f"] = source;
  // Compared inside EXPECT_TRUE so that a failure prints the file names and not a megabyte of
  // random bytes.
  EXPECT_TRUE(FilesIn(box.Work()) == expected) << "files: " << ::testing::PrintToString(NamesIn(box.Work()));
}

// --si and --del are accepted as shortened forms of --size and --delete. In the cluster -ds, d
// takes no value and s takes the next word. When --size is given twice, the later one counts, even
// in another spelling and on the other side of the file name.
INSTANTIATE_TEST_SUITE_P(
    Spellings, OptionSpelling,
    ::testing::Values(SpellingCase{"LongWithBlank", {"slice", "--size", "0.5", "f"}, false},
                      SpellingCase{"LongWithEquals", {"slice", "--size=0.5", "f"}, false},
                      SpellingCase{"LongAbbreviated", {"slice", "--si=0.5", "--del", "f"}, true},
                      SpellingCase{"ShortWithBlank", {"slice", "-s", "0.5", "f"}, false},
                      SpellingCase{"ShortJoined", {"slice", "-s0.5", "f"}, false},
                      SpellingCase{"ShortCluster", {"slice", "-ds", "0.5", "f"}, true},
                      SpellingCase{"OptionsAfterFile", {"slice", "f", "--delete", "-s", "0.5"}, true},
                      SpellingCase{"LastSizeWins", {"slice", "-s", "7", "f", "--size", "0.5"}, false},
                      SpellingCase{"DashesEndOptions", {"slice", "-s", "0.5", "--", "f"}, false}),
    LabelOf<SpellingCase>);

// The parameter is a bare argument list without a label, so googletest numbers these cases instead
// of naming them.
class HelpOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HelpOption, PrintsUsageWithAnExamplePerOperationAndDoesNothingElse) {
  Sandbox box;
  WriteFile(box / "f", "bytes");
  Outcome outcome = RunProgram(Cli(GetParam()), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
  // The usage text must open stdout, while the pieces below may stand anywhere in it. The help can
  // grow without breaking this test as long as they stay.
  EXPECT_EQ(outcome.out.rfind("Usage: varnop-cli slice [OPTION]... FILE...\n", 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("varnop-cli unslice [OPTION]... CHUNK...\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("\nReport bugs to: <https://github.com/varnop/varnop/issues>\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("\nVarnop home page: <https://github.com/varnop/varnop>\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("  varnop-cli slice --size 100 movie.avi"), std::string::npos);
  EXPECT_NE(outcome.out.find("  varnop-cli unslice movie.avi.000"), std::string::npos);
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"f"});
}

// Help is asked for before and after the operation, and once without the FILE that slice would
// otherwise demand. The row with f.000 names a chunk that does not exist, which must not matter.
INSTANTIATE_TEST_SUITE_P(Spellings, HelpOption,
                         ::testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"slice", "--help"},
                                           std::vector<std::string>{"unslice", "-h", "f.000"},
                                           std::vector<std::string>{"slice", "f", "--help"}));

TEST(VersionOption, PrintsTheProjectVersionThenTheLicence) {
  Sandbox box;
  // The first list spells out its type because the loop takes the element type from it; a bare
  // braced list such as the second gives the compiler nothing to deduce from.
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--version"}, {"slice", "--version"}}) {
    Outcome outcome = RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root());
    EXPECT_EQ(outcome.exitCode, 0);
    // The whole text is compared, licence lines included. The version number comes from the macro,
    // so a new version needs no edit here.
    EXPECT_EQ(outcome.out, std::string("varnop-cli ") + VARNOP_VERSION +
                               "\n"
                               "Copyright (C) 2026 the Varnop authors.\n"
                               "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(outcome.err, "");
  }
}

// --help and --version win over everything else on the line, wherever they
// stand among the options; the first of the two is the one answered.
enum class Asked { Help, Version };

struct WinningCase {
  const char* label;
  std::vector<std::string> arguments;
  // Picks which of the two texts stdout must begin with.
  Asked asked;
};

void PrintTo(const WinningCase& c, std::ostream* out) { *out << c.label; }

class HelpAndVersionWin : public ::testing::TestWithParam<WinningCase> {};

// Status 0 together with an empty stderr means that mistakes elsewhere on the line are not even
// reported. Just the opening of the text is compared, as the tests above look at the rest.
TEST_P(HelpAndVersionWin, OverOtherOptionsAndOperands) {
  const WinningCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "f", "source bytes");
  WriteFile(box / "f.000", "a chunk");

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
  if (c.asked == Asked::Help)
    EXPECT_EQ(outcome.out.rfind("Usage: varnop-cli slice", 0), 0u) << outcome.out;
  else
    EXPECT_EQ(outcome.out.rfind(std::string("varnop-cli ") + VARNOP_VERSION + "\nCopyright", 0), 0u) << outcome.out;
  EXPECT_EQ(FilesIn(box.Work()), (std::map<std::string, std::string>{{"f", "source bytes"}, {"f.000", "a chunk"}}));
}

// Several of these lines would fail without the option: --size abc is no number, a trailing --size
// lacks its value, and -s does not belong to unslice. Help is also found inside a cluster, even
// behind the unknown letter in -xh. The two rows holding both options differ in their order, and
// the one that comes first is answered.
INSTANTIATE_TEST_SUITE_P(
    Lines, HelpAndVersionWin,
    ::testing::Values(
        WinningCase{"VersionBeforeAnUnknownOption", {"--version", "--bogus"}, Asked::Version},
        WinningCase{"VersionAfterAnUnknownOption", {"--bogus", "--version"}, Asked::Version},
        WinningCase{"HelpBeforeAnUnknownOperation", {"--help", "cut"}, Asked::Help},
        WinningCase{"VersionAfterAnUnknownOperation", {"cut", "f", "--version"}, Asked::Version},
        WinningCase{"HelpBeforeTheOperation", {"-h", "slice", "f"}, Asked::Help},
        WinningCase{"HelpWithoutTheFile", {"slice", "--help"}, Asked::Help},
        WinningCase{"HelpAfterAnUnknownOption", {"slice", "--bogus", "f", "--help"}, Asked::Help},
        WinningCase{"VersionAfterAnUnknownShortOption", {"slice", "-x", "--version"}, Asked::Version},
        WinningCase{"HelpInACluster", {"slice", "-dh", "f"}, Asked::Help},
        WinningCase{"HelpInAClusterAfterAnUnknownLetter", {"slice", "-xh", "f"}, Asked::Help},
        WinningCase{"HelpWithExtraOperands", {"slice", "f", "g", "h", "-h"}, Asked::Help},
        WinningCase{"HelpBeforeASizeWithoutValue", {"slice", "f", "--help", "--size"}, Asked::Help},
        WinningCase{"VersionWithABadSize", {"slice", "--size", "abc", "f", "--version"}, Asked::Version},
        WinningCase{"VersionWithASizeForUnslice", {"unslice", "-s", "2", "f.000", "--version"}, Asked::Version},
        WinningCase{"VersionAbbreviated", {"unslice", "f.000", "--vers"}, Asked::Version},
        WinningCase{"VersionBeforeHelp", {"slice", "--version", "--help"}, Asked::Version},
        WinningCase{"HelpBeforeVersion", {"--help", "--version"}, Asked::Help},
        WinningCase{"HelpWithProgressOptions", {"slice", "--progress", "--no-progress", "f", "-h"}, Asked::Help}),
    LabelOf<WinningCase>);

// Words that only look like --help: the argument of --size, and a path after "--".
struct LookalikeCase {
  const char* label;
  std::vector<std::string> arguments;
  // The complete stderr. It carries no hint to --help, unlike a usage error.
  std::string error;
};

void PrintTo(const LookalikeCase& c, std::ostream* out) { *out << c.label; }

class HelpLookalike : public ::testing::TestWithParam<LookalikeCase> {};

// Status 1 instead of 2 shows that the word was accepted as a value or a path and that the failure
// came from using it. An answer to help or version would have exited 0 with text on stdout.
TEST_P(HelpLookalike, IsReadAsWhatItsPlaceMakesIt) {
  const LookalikeCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "f", "source bytes");

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.error);
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"f"});
}

// --size takes the next word as its value even when that begins with dashes, and -s takes the rest
// of its own word. After "--" the words are operands, so --help is a file to open and
// --version.000 a well-formed chunk name, neither of which exists.
INSTANTIATE_TEST_SUITE_P(
    Lines, HelpLookalike,
    ::testing::Values(LookalikeCase{"SizeValue",
                                    {"slice", "--size", "--help", "f"},
                                    "varnop-cli: '--help' is not a valid floating point value (--size takes megabytes, "
                                    "such as 1.35 or 4095).\n"},
                      LookalikeCase{"JoinedShortSizeValue",
                                    {"slice", "-s--version", "f"},
                                    "varnop-cli: '--version' is not a valid floating point value (--size takes "
                                    "megabytes, such as 1.35 or 4095).\n"},
                      LookalikeCase{"PathAfterDashes",
                                    {"slice", "--", "--help"},
                                    "varnop-cli: Cannot open file --help (No such file or directory).\n"},
                      LookalikeCase{"ChunkAfterDashes",
                                    {"unslice", "--", "--version.000"},
                                    "varnop-cli: Cannot open file --version.000 (No such file or directory).\n"}),
    LabelOf<LookalikeCase>);

// Writes to /dev/full fail for lack of space, so the help text cannot be delivered and the program
// has to say so. This is a plain test beside the parameterised ones, whose suite carries the
// prefix Spellings, so the shared name does not clash.
TEST(HelpOption, AFullStdoutIsAWriteError) {
  Sandbox box;
  // The program's path reaches the shell as $0 and so needs no quoting inside the script. exec
  // puts the program in the shell's place, and the redirection there takes precedence over the
  // capture file for stdout.
  Outcome outcome =
      RunProgram({"sh", "-c", "exec \"$0\" --help > /dev/full", VARNOP_CLI_PATH}, {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: Stream write error.\n");
}

// The chunk size is read with the decimal separator of the user's numeric
// locale or with '.', so that a script means the same everywhere; a text that
// is no number either way is refused as it always was. The default size is
// the same everywhere. A separator of more than one byte reads as '.'.
struct LocaleCase {
  const char* label;
  const char* locale;  // built by the test run's fixture; nullptr for "C"
  // Empty leaves the size to the default.
  std::vector<std::string> sizeOptions;
  // Otherwise the expected length of f.000 in bytes.
  int64_t firstChunk;   // 0 when the size text is refused
  // Without the program name in front and the full stop behind, which the test adds.
  std::string refused;  // the message then
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.label; }

class NumberFormat : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(NumberFormat, SizeTextIsReadWithAPointOrTheUsersSeparator) {
  const LocaleCase& c = GetParam();
  std::optional<std::vector<std::string>> locale = c.locale ? NumericLocale(c.locale) : std::nullopt;
  // A locale that could not be built skips the row instead of failing it, as the result would say
  // nothing about the program.
  if (c.locale && !locale) GTEST_SKIP() << "localedef cannot build " << c.locale << " here (Debian package locales)";
  Sandbox box;
  // Longer than the largest first chunk expected, 1415578 bytes, so f.000 is a full chunk and its
  // length reveals the size that was read.
  std::string source = RandomBytes(3000000, 9);
  WriteFile(box / "f", source);
  std::vector<std::string> arguments{"slice"};
  arguments.insert(arguments.end(), c.sizeOptions.begin(), c.sizeOptions.end());
  arguments.push_back("f");
  // Sets the locale variables explicitly, so that the locale of whoever runs the tests does not
  // decide how a number is read.
  RunOptions options{box.Work(), {"LC_ALL=", "LC_NUMERIC=", "LANG=C"}, {}};
  // Replaces the list rather than adding to it; the entries from NumericLocale set LC_ALL and LANG
  // themselves.
  if (locale) options.environment = *locale;

  Outcome outcome = RunProgram(Cli(arguments), options, box.Root());

  if (c.firstChunk == 0) {
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "varnop-cli: " + c.refused + ".\n");
    EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"f"});
  } else {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Equality with the start of the source checks length and content at once. With 0.5 MB the
    // chunk must hold the first 524288 bytes.
    EXPECT_TRUE(ReadFile(box / "f.000") == source.substr(0, static_cast<size_t>(c.firstChunk)));
  }
}

constexpr char kComma[] = "de_DE.UTF-8";
// U+066B, the Arabic decimal separator: 0xD9 0xAB in UTF-8.
constexpr char kTwoBytes[] = "ps_AF.UTF-8";

// Under the comma locale 0,5 and 0.5 both give 524288 bytes, but mixing the two is refused:
// 1.000,5 is not read as a grouped thousand. A lone point counts as zero and meets the error for a
// zero size, not the one for a malformed text. The string with \xD9 is written in two pieces
// because the 5 behind it would otherwise be read as a further hex digit of the escape. The
// default gives the same 1415578 bytes in the three locales.
INSTANTIATE_TEST_SUITE_P(
    Locales, NumberFormat,
    ::testing::Values(LocaleCase{"CommaLocaleTakesComma", kComma, {"--size", "0,5"}, 524288, ""},
                      LocaleCase{"CommaLocaleTakesPoint", kComma, {"--size", "0.5"}, 524288, ""},
                      LocaleCase{"CommaLocaleTakesPointWithBlanksAndExponent", kComma, {"-s", " +5.0e-1 "}, 524288, ""},
                      LocaleCase{"CommaLocaleTakesALonePointAsZero",
                                 kComma,
                                 {"--size", "."},
                                 0,
                                 "Floating point division by zero" + kSizeZeroHint},
                      LocaleCase{"CommaLocaleTakesAPointTooLarge",
                                 kComma,
                                 {"--size", "8796093022208.0"},
                                 0,
                                 "Invalid floating point operation" + kSizeRangeHint},
                      LocaleCase{"CommaLocaleCommaTooLarge",
                                 kComma,
                                 {"--size", "8796093022208,0"},
                                 0,
                                 "Invalid floating point operation" + kSizeRangeHint},
                      LocaleCase{"CommaLocaleRefusesBothSeparators",
                                 kComma,
                                 {"--size", "1.000,5"},
                                 0,
                                 "'1.000,5' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"CommaLocaleRefusesTwoPoints",
                                 kComma,
                                 {"--size", "0.5.1"},
                                 0,
                                 "'0.5.1' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"CommaLocaleRefusesTwoCommas",
                                 kComma,
                                 {"--size", "0,5,1"},
                                 0,
                                 "'0,5,1' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"CommaLocaleRefusesAPointAfterTheExponent",
                                 kComma,
                                 {"--size", "1e.5"},
                                 0,
                                 "'1e.5' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"CommaLocaleDefault", kComma, {}, 1415578, ""},
                      LocaleCase{"PointLocaleTakesPoint", nullptr, {"--size", "0.5"}, 524288, ""},
                      LocaleCase{"PointLocaleRefusesComma",
                                 nullptr,
                                 {"--size", "1,35"},
                                 0,
                                 "'1,35' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"PointLocaleRefusesTwoPoints",
                                 nullptr,
                                 {"--size", "0.5.1"},
                                 0,
                                 "'0.5.1' is not a valid floating point value" + kSizeTextHint},
                      LocaleCase{"PointLocaleDefault", nullptr, {}, 1415578, ""},
                      // The separator's first byte alone would read this as 1.5.
                      LocaleCase{"TwoByteSeparatorLocaleRefusesItsFirstByte",
                                 kTwoBytes,
                                 {"--size",
                                  "1\xD9"
                                  "5"},
                                 0,
                                 "'1\xD9"
                                 "5' is not a valid floating point value" +
                                     kSizeTextHint},
                      LocaleCase{"TwoByteSeparatorLocaleTakesPoint", kTwoBytes, {"--size", "0.5"}, 524288, ""},
                      LocaleCase{"TwoByteSeparatorLocaleDefault", kTwoBytes, {}, 1415578, ""}),
    LabelOf<LocaleCase>);

}  // namespace
}  // namespace varnop::clitest
