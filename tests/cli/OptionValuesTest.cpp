// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The values of --bytes and --start, and how names are quoted in messages.
#include <clocale>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "cli/OptionValues.h"
#include "cli/Quoting.h"

namespace varnop::clitest {
namespace {

// What a call gave: the number, or the error's text.
template <typename Call>
std::string Outcome(Call call) {
  // Success and refusal both come back as a string, so one table can hold accepted and refused
  // texts side by side. Only OptionValueError is turned into text; another exception leaves this
  // function and fails the test in gtest.
  try {
    return std::to_string(call());
  } catch (const cli::OptionValueError& error) {
    return error.what();
  }
}

// One row for the tests of an option's value: `text` is the argument as typed, `expected` either
// the number in decimal or the complete error message. The comparison is exact, so rewording a
// message in the parser means changing the rows here too.
struct ValueCase {
  const char* label;
  std::string text;
  std::string expected;
};

// gtest finds this overload through the type's namespace and prints the label when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

// Follows the quoted value in the message for text that is no number with a known unit. Text that
// is well formed but too large gets kPastTheEnd instead.
const std::string kUnits =
    " (--bytes takes a whole number and an optional unit as split -b does: b for 512, K, M, G, T, P, E for powers "
    "of 1024, KB, MB, GB, TB, PB, EB for powers of 1000)";
// 8 EiB is 2^63, one more than an int64_t can hold: 9223372036854775807 is still accepted,
// 9223372036854775808 gets this message.
const std::string kPastTheEnd = " (the chunk size must be less than 8 EiB)";

class BytesOption : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BytesOption, ReadsAWholeNumberAndAUnit) {
  EXPECT_EQ(Outcome([&] { return cli::ChunkSizeOfBytes(GetParam().text); }), GetParam().expected);
}

// The rows pin both sides of each limit. 7E is 7 * 2^60 = 8070450532247928832 and fits, while 8E
// is 2^63 and does not. 1Z is refused as too large, not as an unknown unit. 010 is decimal 10, not
// octal 8. A unit alone counts as one of it (M gives 1048576), but not after a plus or a blank.
// Lower case is accepted unit by unit: 64k and 4m pass, 4g does not. Blanks may lead the number
// but not follow it or stand before the unit.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BytesOption,
    ::testing::Values(ValueCase{"Bytes", "1000", "1000"}, ValueCase{"Kibi", "64K", "65536"},
                      ValueCase{"KibiLowerCase", "64k", "65536"}, ValueCase{"KibiSpelledOut", "64KiB", "65536"},
                      ValueCase{"Kilo", "100KB", "100000"}, ValueCase{"LargestForFat32", "4095M", "4293918720"},
                      ValueCase{"FourGibi", "4G", "4294967296"}, ValueCase{"SevenHundredMega", "700MB", "700000000"},
                      ValueCase{"Tebi", "2T", "2199023255552"}, ValueCase{"Tera", "2TB", "2000000000000"},
                      ValueCase{"LastOf64Bits", "9223372036854775807", "9223372036854775807"},
                      ValueCase{"ExbiBelowTheEnd", "7E", "8070450532247928832"},
                      ValueCase{"Zero", "0", "0"},  // refused by the run, with the rule it breaks
                      ValueCase{"Blocks", "2b", "1024"}, ValueCase{"BlockAlone", "b", "512"},
                      ValueCase{"LowerCaseMega", "4m", "4194304"}, ValueCase{"MegaSpelledOut", "1MiB", "1048576"},
                      ValueCase{"KiloWithD", "1KD", "1000"}, ValueCase{"LowerCaseKilo", "1kB", "1000"},
                      ValueCase{"Peta", "1PB", "1000000000000000"}, ValueCase{"Exa", "1EB", "1000000000000000000"},
                      ValueCase{"Plus", "+5", "5"}, ValueCase{"LeadingBlanks", " \t+5", "5"},
                      ValueCase{"UnitAlone", "M", "1048576"}, ValueCase{"LeadingZeros", "010", "10"},
                      ValueCase{"PastTheEnd", "8E", "invalid chunk size '8E'" + kPastTheEnd},
                      ValueCase{"NumberPastTheEnd", "9223372036854775808",
                                "invalid chunk size '9223372036854775808'" + kPastTheEnd},
                      ValueCase{"Zetta", "1Z", "invalid chunk size '1Z'" + kPastTheEnd},
                      ValueCase{"Fraction", "1.5M", "invalid chunk size '1.5M'" + kUnits},
                      ValueCase{"Negative", "-1", "invalid chunk size '-1'" + kUnits},
                      ValueCase{"UnknownUnit", "4X", "invalid chunk size '4X'" + kUnits},
                      ValueCase{"LowerCaseGiga", "4g", "invalid chunk size '4g'" + kUnits},
                      ValueCase{"BlockWithB", "1bB", "invalid chunk size '1bB'" + kUnits},
                      ValueCase{"LowerCaseB", "1mb", "invalid chunk size '1mb'" + kUnits},
                      ValueCase{"UnitAfterPlus", "+K", "invalid chunk size '+K'" + kUnits},
                      ValueCase{"UnitAfterBlank", " K", "invalid chunk size ' K'" + kUnits},
                      ValueCase{"PlusAlone", "+", "invalid chunk size '+'" + kUnits},
                      ValueCase{"TwoPluses", "++5", "invalid chunk size '++5'" + kUnits},
                      ValueCase{"Hexadecimal", "0x10", "invalid chunk size '0x10'" + kUnits},
                      ValueCase{"TrailingBlank", "5 ", "invalid chunk size '5 '" + kUnits},
                      ValueCase{"Blank", "4 M", "invalid chunk size '4 M'" + kUnits},
                      ValueCase{"Empty", "", "invalid chunk size ''" + kUnits}),
    LabelOf<ValueCase>);

class StartOption : public ::testing::TestWithParam<ValueCase> {};

// Zero is a valid first number here, unlike for the count of chunks. Padding is dropped, so 001
// gives 1, and a unit such as in 1K is refused although --bytes would take it.
TEST_P(StartOption, ReadsAWholeNumberFromZero) {
  EXPECT_EQ(Outcome([&] { return cli::FirstNumberOf(GetParam().text); }), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, StartOption,
    ::testing::Values(ValueCase{"Zero", "0", "0"}, ValueCase{"One", "1", "1"}, ValueCase{"Padded", "001", "1"},
                      ValueCase{"Large", "1000000", "1000000"},
                      ValueCase{"Negative", "-1", "invalid first number '-1' (--start takes a whole number from 0)"},
                      ValueCase{"Word", "one", "invalid first number 'one' (--start takes a whole number from 0)"},
                      ValueCase{"Unit", "1K", "invalid first number '1K' (--start takes a whole number from 0)"},
                      ValueCase{"Empty", "", "invalid first number '' (--start takes a whole number from 0)"}),
    LabelOf<ValueCase>);

class CountOption : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CountOption, ReadsAWholeNumberFromOne) {
  EXPECT_EQ(Outcome([&] { return cli::ChunkCountOf(GetParam().text); }), GetParam().expected);
}

// Used for every refusal of a count, also for a number past the int64_t range, which --bytes
// reports with a message of its own.
const std::string kCountHint = " (--number takes a whole number from 1)";

INSTANTIATE_TEST_SUITE_P(Counts, CountOption,
                         ::testing::Values(ValueCase{"One", "1", "1"}, ValueCase{"Four", "4", "4"},
                                           ValueCase{"Largest", "9223372036854775807", "9223372036854775807"},
                                           ValueCase{"Zero", "0", "invalid number of chunks '0'" + kCountHint},
                                           ValueCase{"Negative", "-2", "invalid number of chunks '-2'" + kCountHint},
                                           ValueCase{"Unit", "4K", "invalid number of chunks '4K'" + kCountHint},
                                           ValueCase{"PastTheEnd", "9223372036854775808",
                                                     "invalid number of chunks '9223372036854775808'" + kCountHint},
                                           ValueCase{"Empty", "", "invalid number of chunks ''" + kCountHint}),
                         LabelOf<ValueCase>);

// A file of `size` bytes cut into `count` chunks should give chunks of `chunkSize` bytes.
struct CountSizeCase {
  const char* label;
  int64_t size, count, chunkSize;
};

void PrintTo(const CountSizeCase& c, std::ostream* out) { *out << c.label; }

class SizeForCount : public ::testing::TestWithParam<CountSizeCase> {};

// Rounding up keeps the series from growing past the count asked for: 13 bytes in 4 chunks give a
// size of 4, so the chunks hold 4, 4, 4 and 1 bytes. Rounded down to 3, they would need a fifth
// chunk.
TEST_P(SizeForCount, IsTheSizeDividedByTheCountRoundedUp) {
  EXPECT_EQ(cli::ChunkSizeForCount(GetParam().size, GetParam().count), GetParam().chunkSize);
}

// The size is at least 1, even for an empty file. With more chunks asked for than there are bytes,
// 3 bytes at size 1 fill three chunks, not nine. The two largest cases rule out the common (size +
// count - 1) / count, whose sum would overflow int64_t; INT64_MAX halved and rounded up is 2^62.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeForCount,
                         ::testing::Values(CountSizeCase{"Divides", 12, 4, 3}, CountSizeCase{"RoundsUp", 13, 4, 4},
                                           CountSizeCase{"Empty", 0, 4, 1},
                                           CountSizeCase{"MoreChunksThanBytes", 3, 9, 1},
                                           CountSizeCase{"LargestFile", INT64_MAX, 2, INT64_MAX / 2 + 1},
                                           CountSizeCase{"LargestCount", INT64_MAX, INT64_MAX, 1}),
                         LabelOf<CountSizeCase>);
class RecoveryOption : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RecoveryOption, ReadsAWholeNumberThatLeavesAGroupAChunk) {
  EXPECT_EQ(Outcome([&] { return cli::RecoveryCountOf(GetParam().text); }), GetParam().expected);
}

// Starts with the quote that closes the value, so each row below ends its own part with the bare
// value, as in '256.
const std::string kRecoveryRange = "' (--recovery takes a whole number from 1 to 255)";

// Both ends of the range are tested from both sides: 1 and 255 pass, 0 and 256 are refused with
// the same message as text that is no number.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RecoveryOption,
    ::testing::Values(ValueCase{"One", "1", "1"}, ValueCase{"Two", "2", "2"}, ValueCase{"TheMost", "255", "255"},
                      ValueCase{"Zero", "0", "invalid recovery file count '0" + kRecoveryRange},
                      ValueCase{"AllOfTheCode", "256", "invalid recovery file count '256" + kRecoveryRange},
                      ValueCase{"Negative", "-1", "invalid recovery file count '-1" + kRecoveryRange},
                      ValueCase{"Word", "two", "invalid recovery file count 'two" + kRecoveryRange},
                      ValueCase{"Empty", "", "invalid recovery file count '" + kRecoveryRange}),
    LabelOf<ValueCase>);

struct QuoteCase {
  const char* label;
  std::string locale;  // LC_CTYPE: which bytes are characters the terminal shows
  std::string name;
  std::string quoted;
  // False skips only the comparison with ls; the expected text and its reading by the shell are
  // still checked.
  bool asLsWrites = true;  // ls --quoting-style=shell-escape writes the same
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

// LC_CTYPE of this process set to a locale while it lives.
class CharacterLocale {
public:
  // The name is copied into a string before the locale changes, because a later setlocale call may
  // overwrite the text that the returned pointer refers to.
  explicit CharacterLocale(const std::string& locale) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    // A failed setlocale leaves the locale as it was. The failure is recorded, but the test body
    // goes on under the old locale.
    if (std::setlocale(LC_CTYPE, locale.c_str()) == nullptr) ADD_FAILURE() << "no locale " << locale;
  }
  // The locale belongs to the whole process, so without this the next test would run under the one
  // set here.
  ~CharacterLocale() { std::setlocale(LC_CTYPE, before_.c_str()); }

private:
  std::string before_;
};

class NameQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(NameQuoting, QuotesOnlyNamesWithUnprintableCharactersAsTheShellReadsThem) {
  // Has to live until QuotedName returns, since the same bytes are quoted differently by locale:
  // the two bytes of \xc3\xbc stay as they are in C.UTF-8 and become \303\274 in C.
  CharacterLocale locale(GetParam().locale);
  EXPECT_EQ(cli::QuotedName(GetParam().name), GetParam().quoted);
}

TEST_P(NameQuoting, QuotesAsLsDoesAndTheShellReadsTheNameBack) {
  const QuoteCase& c = GetParam();
  Sandbox box;
  // A name shown unchanged is not meant for the shell: my 'best' movie would be read back as
  // several words without its quotes.
  if (c.quoted != c.name) {
    // The quoted form is pasted into the command as it stands, so bash itself undoes the quoting.
    // It takes bash because $'...' is not understood by every sh, and printf %s adds no newline
    // that would blur a name ending in one.
    auto shell = RunProgram({"bash", "-c", "printf %s " + c.quoted}, {box.Work(), {}, {}}, box.Root());
    EXPECT_EQ(shell.out, c.name) << "the shell reads " << c.quoted << " as another name";
  }
  if (!c.asLsWrites) return;
  // ls lists only what exists, so the name is created as an empty file first.
  WriteFile(box / c.name, "");
  // The locale goes to ls through its environment; this test leaves that of its own process alone.
  // The -- keeps a name from being read as an option.
  auto ls = RunProgram({"ls", "--quoting-style=shell-escape", "--", c.name}, {box.Work(), {"LC_ALL=" + c.locale}, {}},
                       box.Root());
  // If ls printed nothing, size() - 1 wraps to the largest size_t and substr gives an empty
  // string, so the comparison below fails rather than the call throwing.
  std::string shown = ls.out.substr(0, ls.out.size() - 1);  // less its newline
  EXPECT_EQ(shown, c.quoted);
}

// Ordinary text stands in '...' and unprintable bytes in $'...', joined without a gap: new,
// newline, line gives 'new'$'\n''line'. A name that starts with such a byte gets an empty ''
// first. Bytes are written in octal where no short escape such as \n is used, so \x1b becomes
// \033. Several names are split into two literals before b, because b is a hex digit and would
// otherwise be taken into the \x escape. A cut-short character costs only its own byte: \xc2 is
// escaped, the b after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Names, NameQuoting,
    ::testing::Values(QuoteCase{"Plain", "C.UTF-8", "movie.avi", "movie.avi"},
                      // ls also quotes blanks and quotes; a message shows them as they are
                      QuoteCase{"BlanksAndQuotesStay", "C.UTF-8", "my 'best' movie", "my 'best' movie", false},
                      QuoteCase{"NonAsciiStays", "C.UTF-8", "f\xc3\xbcr.avi", "f\xc3\xbcr.avi"},
                      QuoteCase{"NonAsciiInAsciiLocale", "C", "f\xc3\xbcr", "'f'$'\\303\\274''r'"},
                      QuoteCase{"Newline", "C.UTF-8", "new\nline", "'new'$'\\n''line'"},
                      QuoteCase{"LeadingTab", "C.UTF-8", "\tx", "''$'\\t''x'"},
                      QuoteCase{"TrailingReturn", "C.UTF-8", "x\r", "'x'$'\\r'"},
                      QuoteCase{"TwoInARow", "C.UTF-8", "a\n\nb", "'a'$'\\n\\n''b'"},
                      // ls of coreutils 9.1 puts one more empty pair of quotes in front of this one
                      QuoteCase{"QuoteBesideAControl", "C.UTF-8", "it's\n", "'it'\\''s'$'\\n'", false},
                      QuoteCase{"QuoteAfterAControl", "C.UTF-8", "\n'", "''$'\\n'\\'''"},
                      QuoteCase{"EscapeAndDelete", "C.UTF-8", "a\x1b[2J\x7f", "'a'$'\\033''[2J'$'\\177'"},
                      QuoteCase{"C1Control", "C.UTF-8",
                                "a\xc2\x9b"
                                "b",
                                "'a'$'\\302\\233''b'"},
                      QuoteCase{"C1ControlInAsciiLocale", "C",
                                "a\xc2\x9b"
                                "b",
                                "'a'$'\\302\\233''b'"},
                      QuoteCase{"ByteOfNoCharacter", "C.UTF-8",
                                "a\xff"
                                "b",
                                "'a'$'\\377''b'"},
                      QuoteCase{"CharacterCutShort", "C.UTF-8",
                                "a\xc2"
                                "b",
                                "'a'$'\\302''b'"},
                      QuoteCase{"LineSeparator", "C.UTF-8",
                                "a\xe2\x80\xa8"
                                "b",
                                "'a'$'\\342\\200\\250''b'"}),
    LabelOf<QuoteCase>);

TEST(NameQuoting, QuotesTheNameWhereverAMessageHoldsIt) {
  // The name is replaced inside the finished message, at its end or its start, and the words
  // around it stay untouched.
  EXPECT_EQ(cli::WithNameQuoted("Cannot open file a\nb (No such file or directory)", "a\nb"),
            "Cannot open file 'a'$'\\n''b' (No such file or directory)");
  EXPECT_EQ(cli::WithNameQuoted("a\nb: Stream write error", "a\nb"), "'a'$'\\n''b': Stream write error");
  // A name that needs no quoting leaves the message as it was, without quotes added.
  EXPECT_EQ(cli::WithNameQuoted("Cannot open file ab", "ab"), "Cannot open file ab");
  // InQuotes puts quotes around a plain word too, where QuotedName would leave it bare. A word
  // with a control character gets the shell form alone, not a second pair of quotes around it.
  EXPECT_EQ(cli::InQuotes("cut"), "'cut'");
  EXPECT_EQ(cli::InQuotes("c\nut"), "'c'$'\\n''ut'");
}

}  // namespace
}  // namespace varnop::clitest
