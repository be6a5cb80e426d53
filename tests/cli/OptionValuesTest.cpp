// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The values of --bytes and --start, and how names are quoted in messages.
#include <gtest/gtest.h>

#include "CliSupport.h"
#include "cli/OptionValues.h"
#include "cli/Quoting.h"

namespace varnop::clitest {
namespace {

// What a call gave: the number, or the error's text.
template <typename Call>
std::string Outcome(Call call) {
  try {
    return std::to_string(call());
  } catch (const cli::OptionValueError& error) {
    return error.what();
  }
}

struct ValueCase {
  const char* label;
  std::string text;
  std::string expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

const std::string kUnits =
    " (--bytes takes a whole number of bytes and an optional unit: K, M, G, T for powers of 1024, KB, MB, GB, TB "
    "for powers of 1000)";

class BytesOption : public ::testing::TestWithParam<ValueCase> {};

TEST_P(BytesOption, ReadsAWholeNumberAndAUnit) {
  EXPECT_EQ(Outcome([&] { return cli::ChunkSizeOfBytes(GetParam().text); }), GetParam().expected);
}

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
                      ValueCase{"PastTheEnd", "8E", "invalid chunk size '8E' (the chunk size must be less than 8 EiB)"},
                      ValueCase{"NumberPastTheEnd", "9223372036854775808",
                                "invalid chunk size '9223372036854775808'" + kUnits},
                      ValueCase{"Fraction", "1.5M", "invalid chunk size '1.5M'" + kUnits},
                      ValueCase{"Negative", "-1", "invalid chunk size '-1'" + kUnits},
                      ValueCase{"Plus", "+1", "invalid chunk size '+1'" + kUnits},
                      ValueCase{"UnknownUnit", "4X", "invalid chunk size '4X'" + kUnits},
                      ValueCase{"LowerCaseMega", "4m", "invalid chunk size '4m'" + kUnits},
                      ValueCase{"UnitAlone", "M", "invalid chunk size 'M'" + kUnits},
                      ValueCase{"Blank", "4 M", "invalid chunk size '4 M'" + kUnits},
                      ValueCase{"Empty", "", "invalid chunk size ''" + kUnits}),
    LabelOf<ValueCase>);

class StartOption : public ::testing::TestWithParam<ValueCase> {};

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

class RecoveryOption : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RecoveryOption, ReadsAWholeNumberThatLeavesAGroupAChunk) {
  EXPECT_EQ(Outcome([&] { return cli::RecoveryCountOf(GetParam().text); }), GetParam().expected);
}

const std::string kRecoveryRange = "' (--recovery takes a whole number from 1 to 255)";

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
  std::string name;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

class NameQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(NameQuoting, QuotesOnlyNamesWithControlCharactersAsTheShellReadsThem) {
  EXPECT_EQ(cli::QuotedName(GetParam().name), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Names, NameQuoting,
                         ::testing::Values(QuoteCase{"Plain", "movie.avi", "movie.avi"},
                                           QuoteCase{"BlanksAndQuotesStay", "my 'best' movie", "my 'best' movie"},
                                           QuoteCase{"NonAsciiStays", "f\xc3\xbcr.avi", "f\xc3\xbcr.avi"},
                                           QuoteCase{"Newline", "new\nline", "'new'$'\\n''line'"},
                                           QuoteCase{"LeadingTab", "\tx", "$'\\t''x'"},
                                           QuoteCase{"TrailingReturn", "x\r", "'x'$'\\r'"},
                                           QuoteCase{"TwoInARow", "a\n\nb", "'a'$'\\n'$'\\n''b'"},
                                           QuoteCase{"QuoteBesideAControl", "it's\n", "'it'\\''s'$'\\n'"},
                                           QuoteCase{"EscapeAndDelete", "a\x1b[2J\x7f", "'a'$'\\033''[2J'$'\\177'"}),
                         LabelOf<QuoteCase>);

TEST(NameQuoting, QuotesTheNameWhereverAMessageHoldsIt) {
  EXPECT_EQ(cli::WithNameQuoted("Cannot open file a\nb (No such file or directory)", "a\nb"),
            "Cannot open file 'a'$'\\n''b' (No such file or directory)");
  EXPECT_EQ(cli::WithNameQuoted("a\nb: Stream write error", "a\nb"), "'a'$'\\n''b': Stream write error");
  EXPECT_EQ(cli::WithNameQuoted("Cannot open file ab", "ab"), "Cannot open file ab");
  EXPECT_EQ(cli::InQuotes("cut"), "'cut'");
  EXPECT_EQ(cli::InQuotes("c\nut"), "'c'$'\\n''ut'");
}

}  // namespace
}  // namespace varnop::clitest
