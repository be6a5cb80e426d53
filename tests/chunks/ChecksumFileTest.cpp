// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "chunks/checksums/ChecksumFile.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// The two digests differ from their first digit on, so the six-digit prefixes in the tables below,
// ba7816 and e3b0c4, tell at once which of them a result carries.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The result of DigestFromHex is dereferenced unchecked, so hex has to be a well-formed digest.
Sha256Digest Digest(const std::string& hex) { return *DigestFromHex(hex); }

// The entries as "name=hex" texts, or the error raised.
std::vector<std::string> Parsed(const std::string& text) {
  // A refusal becomes a list of one text, so rows that parse and rows that fail share one table
  // and one comparison.
  try {
    std::vector<std::string> shown;
    // The digest is cut to six digits and the entry's line number added: the first line of
    // TextMode shows as "movie.avi.000=ba7816@1".
    for (const ChecksumEntry& entry : ParseChecksums(text, "F.sha256"))
      shown.push_back(entry.name + "=" + HexOf(entry.digest).substr(0, 6) + "@" + std::to_string(entry.line));
    return shown;
  } catch (const Error& error) {
    return {ErrorKind(error) + ": " + error.what()};
  }
}

// One row of the parser's table. The name becomes the last part of the test's name, so it must be
// unique in the table and made of letters and digits.
struct ParseCase {
  const char* name;
  std::string text;
  // Empty when the text holds no entries; a single "kind: message" text when it is refused.
  std::vector<std::string> expected;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of ParseCase; without
// it a failing row would be shown as raw bytes.
void PrintTo(const ParseCase& row, std::ostream* out) { *out << row.name; }

class ParseChecksumsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseChecksumsTest, ReadsWhatSha256sumWrites) { EXPECT_EQ(Parsed(GetParam().text), GetParam().expected); }

// The file name here must match the one Parsed hands to ParseChecksums, since the message quotes
// it.
std::string NotInFormat(int line) {
  return "ESeriesError: Line " + std::to_string(line) + " of F.sha256 is not in the format of sha256sum";
}

INSTANTIATE_TEST_SUITE_P(
    ChecksumFile, ParseChecksumsTest,
    testing::Values(
        ParseCase{"TextMode",
                  kAbc + "  movie.avi.000\n" + kEmpty + "  movie.avi\n",
                  {"movie.avi.000=ba7816@1", "movie.avi=e3b0c4@2"}},
        ParseCase{"BinaryMode", kAbc + " *movie.avi\n", {"movie.avi=ba7816@1"}},
        ParseCase{"OneBlank", kAbc + " movie.avi\n", {"movie.avi=ba7816@1"}},
        ParseCase{"BlanksInTheName", kAbc + "   two  blanks \n", {" two  blanks =ba7816@1"}},
        ParseCase{
            "UpperCaseDigits", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD  f\n", {"f=ba7816@1"}},
        ParseCase{"Tagged", "SHA256 (a (1).bin) = " + kAbc + "\n", {"a (1).bin=ba7816@1"}},
        ParseCase{"EscapedNames", "\\" + kAbc + "  back\\\\slash\\nnew\\rline\n", {"back\\slash\nnew\rline=ba7816@1"}},
        ParseCase{"EscapedTagged", "\\SHA256 (a\\nb) = " + kAbc + "\n", {"a\nb=ba7816@1"}},
        ParseCase{"BackslashInAPlainLine", kAbc + "  a\\nb\n", {"a\\nb=ba7816@1"}},
        ParseCase{"NoFinalNewline", kAbc + "  f", {"f=ba7816@1"}},
        ParseCase{"EmptyLinesPassedOver", "\n" + kAbc + "  f\n\n", {"f=ba7816@2"}}, ParseCase{"NothingAtAll", "", {}},
        ParseCase{"DigitMissing", kAbc.substr(1) + "  f\n", {NotInFormat(1)}},
        ParseCase{"NotADigit", "x" + kAbc.substr(1) + "  f\n", {NotInFormat(1)}},
        ParseCase{"NoBlank", kAbc + "f\n", {NotInFormat(1)}}, ParseCase{"NoName", kAbc + "  \n", {NotInFormat(1)}},
        ParseCase{"UnknownEscape", "\\" + kAbc + "  a\\tb\n", {NotInFormat(1)}},
        ParseCase{"EscapeAtTheEnd", "\\" + kAbc + "  a\\\n", {NotInFormat(1)}},
        ParseCase{"OtherDigest", "MD5 (f) = 900150983cd24fb0d6963f7d28e17f72\n", {NotInFormat(1)}},
        ParseCase{"ALineOfText", kAbc + "  f\nsome words\n", {NotInFormat(2)}},
        ParseCase{"WindowsLineEnds", kAbc + "  f\r\n", {"f=ba7816@1"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ChecksumFile, LinesEscapeNamesAsSha256sumDoes) {
  EXPECT_EQ(ChecksumLine(Digest(kAbc), "movie.avi.000"), kAbc + "  movie.avi.000\n");
  // One character that needs an escape puts a backslash before the digest, which tells the reader
  // to undo the escapes in the name.
  EXPECT_EQ(ChecksumLine(Digest(kAbc), "a\\b\nc\rd"), "\\" + kAbc + "  a\\\\b\\nc\\rd\n");
  // Each name must survive writing and reading. " lead" guards the separator: its own blank comes
  // third after the digest and must not be swallowed with the other two.
  for (const std::string name : {"plain", "a\\b", "new\nline", "cr\rx", " lead"}) {
    std::vector<ChecksumEntry> back = ParseChecksums(ChecksumLine(Digest(kAbc), name), "F.sha256");
    // An assertion, not an expectation, because the next line indexes the list.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, name);
  }
}

// Our lines and sha256sum's, on real files with names that need escapes.
TEST(ChecksumFile, Sha256sumChecksOurLinesAndWeReadItsOwn) {
  TempDir dir;
  std::vector<std::string> names = {"plain", "back\\slash", "new\nline", "cr\rx", " lead"};
  std::string ours;
  for (size_t i = 0; i < names.size(); ++i) {
    // Length and seed both change with i, so the files differ and a digest put beside the wrong
    // name would fail the check.
    std::string bytes = RandomBytes(1000 + i, static_cast<uint32_t>(i));
    WriteFile(dir / names[i], bytes);
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    ours += ChecksumLine(hash.Finish(), names[i]);
  }
  WriteFile(dir / "ours.sha256", ours);
  // The path stands in single quotes for the shell, so it must not contain one itself.
  std::string folder = "cd '" + dir.Path() + "' && ";
  // With --strict a badly formed line also makes sha256sum exit with an error, not just a wrong
  // digest; --quiet drops the OK line for each good file.
  EXPECT_EQ(std::system((folder + "sha256sum --quiet --strict -c ours.sha256").c_str()), 0);

  // The shell's printf makes the real line break and carriage return in two of the names. The
  // arguments follow the order of `names`, because the output is compared with `ours` byte for
  // byte.
  ASSERT_EQ(std::system((folder + "sha256sum plain 'back\\slash' \"$(printf 'new\\nline')\" \"$(printf 'cr\\rx')\" "
                                  "' lead' > theirs.sha256")
                            .c_str()),
            0);
  EXPECT_EQ(ReadFile(dir / "theirs.sha256"), ours);
  std::vector<ChecksumEntry> theirs = ParseChecksums(ReadFile(dir / "theirs.sha256"), "theirs.sha256");
  ASSERT_EQ(theirs.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(theirs[i].name, names[i]);
}

// ---- the lines of one series ----

std::string Listed(const std::string& text, int64_t firstNumber = 0) {
  try {
    // The entries carry bare names such as F.000, while the series is given as d/F; the error
    // texts therefore speak of d/F.000.
    ListedChecksums listed = ChecksumsOfSeries(ParseChecksums(text, "d/F.sha256"), "d/F", firstNumber, "d/F.sha256");
    // The whole file's digest comes first, then the chunks by number, wherever their lines stood:
    // "whole ba7816, ba7816, e3b0c4".
    std::string shown = listed.whole ? "whole " + HexOf(*listed.whole).substr(0, 6) : "no whole";
    for (const Sha256Digest& chunk : listed.chunks) shown += ", " + HexOf(chunk).substr(0, 6);
    return shown;
  } catch (const Error& error) {
    return ErrorKind(error) + ": " + error.what();
  }
}

struct SeriesCase {
  const char* name;
  std::string text;
  // The number the series starts at; chunk lines with a lower number are left aside.
  int64_t firstNumber;
  std::string expected;
};
void PrintTo(const SeriesCase& row, std::ostream* out) { *out << row.name; }

class ChecksumsOfSeriesTest : public testing::TestWithParam<SeriesCase> {};

TEST_P(ChecksumsOfSeriesTest, TakesTheLinesOfTheFileAndItsChunks) {
  EXPECT_EQ(Listed(GetParam().text, GetParam().firstNumber), GetParam().expected);
}

// A gap is reported ahead of a missing whole: AChunkNotListed lacks both F.001 and F, and the
// error names F.001. A repeated line is harmless while its digest agrees; a different one is
// refused with the number of the later line. F.0001 is no chunk name, though F.1000 is, as numbers
// grow past three digits only after 999. Chunks below firstNumber count for nothing, so
// OnlyChunksBeforeTheFirstNumber is not called incomplete.
INSTANTIATE_TEST_SUITE_P(
    ChecksumFile, ChecksumsOfSeriesTest,
    testing::Values(SeriesCase{"OursInOrder", kAbc + "  F.000\n" + kEmpty + "  F.001\n" + kAbc + "  F\n", 0,
                               "whole ba7816, ba7816, e3b0c4"},
                    SeriesCase{"ChunksInAnyOrder", kEmpty + "  F.001\n" + kAbc + "  F\n" + kAbc + "  F.000\n", 0,
                               "whole ba7816, ba7816, e3b0c4"},
                    SeriesCase{"ChunksWithoutTheFileAreCutShort",
                               kAbc + "  F.000\n" + kAbc + "  F.001\n" + kEmpty + "  F.002\n", 0,
                               "ESeriesError: d/F.sha256 lists d/F.000 to d/F.002 but not d/F: it is incomplete"},
                    SeriesCase{"OneChunkWithoutTheFile", kAbc + "  F.000\n", 0,
                               "ESeriesError: d/F.sha256 lists d/F.000 but not d/F: it is incomplete"},
                    SeriesCase{"TheFileOfAnotherSeriesDoesNotComplete", kAbc + "  F.000\n" + kAbc + "  G\n", 0,
                               "ESeriesError: d/F.sha256 lists d/F.000 but not d/F: it is incomplete"},
                    SeriesCase{"TheFileAlone", kAbc + "  F\n", 0, "whole ba7816"},
                    SeriesCase{"OtherFilesLeftAside",
                               kAbc + "  G\n" + kAbc + "  F.0001\n" + kAbc + "  sub/F\n" + kAbc + "  F.x\n", 0,
                               "no whole"},
                    SeriesCase{"FourDigitNumbers", kAbc + "  F.999\n" + kEmpty + "  F.1000\n" + kEmpty + "  F\n", 999,
                               "whole e3b0c4, ba7816, e3b0c4"},
                    SeriesCase{"ChunksBeforeTheFirstNumberLeftAside",
                               kAbc + "  F.000\n" + kEmpty + "  F.001\n" + kAbc + "  F\n", 1, "whole ba7816, e3b0c4"},
                    SeriesCase{"OnlyChunksBeforeTheFirstNumber", kAbc + "  F.000\n", 1, "no whole"},
                    SeriesCase{"TheSameLineTwice", kAbc + "  F\n" + kAbc + "  F\n", 0, "whole ba7816"},
                    SeriesCase{"AChunkNotListed", kAbc + "  F.000\n" + kAbc + "  F.002\n", 0,
                               "ESeriesError: d/F.sha256 lists d/F.002 but not d/F.001"},
                    SeriesCase{"TheFirstChunkNotListed", kAbc + "  F.001\n", 0,
                               "ESeriesError: d/F.sha256 lists d/F.001 but not d/F.000"},
                    SeriesCase{"TwoDigestsForOneChunk", kAbc + "  F.000\n" + kEmpty + "  F.000\n", 0,
                               "ESeriesError: Line 2 of d/F.sha256 gives F.000 a second, different checksum"},
                    SeriesCase{"TwoDigestsForTheFile", kAbc + "  F\n" + kEmpty + "  F\n", 0,
                               "ESeriesError: Line 2 of d/F.sha256 gives F a second, different checksum"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- on disk ----

TEST(ChecksumFile, AMissingFileOrAFolderIsNoChecksumFile) {
  TempDir dir;
  EXPECT_FALSE(ReadChecksumFile(dir / "F.sha256").has_value());
  EXPECT_FALSE(ReadChecksumFile(dir / "no-folder/F.sha256").has_value());
  // The same name is now taken by a folder, which must also give an empty result and not an
  // exception.
  ASSERT_EQ(mkdir((dir / "F.sha256").c_str(), 0755), 0);
  EXPECT_FALSE(ReadChecksumFile(dir / "F.sha256").has_value());
}

TEST(ChecksumFile, ReadsAFileAndNamesTheLineItCannotRead) {
  TempDir dir;
  WriteFile(dir / "F.sha256", kAbc + "  F.000\n" + kAbc + "  F\n");
  std::optional<std::vector<ChecksumEntry>> entries = ReadChecksumFile(dir / "F.sha256");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].name, "F");

  WriteFile(dir / "F.sha256", kAbc + "  F.000\nnot a checksum\n");
  try {
    ReadChecksumFile(dir / "F.sha256");
    // Reached when nothing was thrown; without it the test would pass silently in that case.
    FAIL() << "read a file that is not in the format";
  } catch (const ESeriesError& error) {
    EXPECT_EQ(error.Message(), "Line 2 of " + (dir / "F.sha256") + " is not in the format of sha256sum");
  }
}

// Lines are read in pieces: one that spans two reads is one line, and one
// longer than any sha256sum writes is refused without being kept whole.
TEST(ChecksumFile, ReadsLineByLineAndRefusesALineWithoutBound) {
  TempDir dir;
  std::string many;
  // Each line takes 73 to 76 bytes, about 227,000 in all. These names are outside the series, and
  // F comes last with another digest, so finding kEmpty shows the reading got to the end.
  for (int i = 0; i < 3000; ++i) many += kAbc + "  other" + std::to_string(i) + "\n";
  WriteFile(dir / "F.sha256", many + kEmpty + "  F\n");
  std::optional<ListedChecksums> listed = ReadSeriesChecksums(dir / "F.sha256", dir / "F", 0);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(HexOf(*listed->whole), kEmpty);

  std::string longName(kLongestChecksumLine, 'n');
  WriteFile(dir / "F.sha256", kAbc + "  F\n" + kAbc + "  " + longName + "\n");
  try {
    ReadChecksumFile(dir / "F.sha256");
    FAIL() << "read a line longer than any checksum line";
  } catch (const ESeriesError& error) {
    EXPECT_EQ(error.Message(), "Line 2 of " + (dir / "F.sha256") + " is not in the format of sha256sum");
  }
  // The other side of the limit: 64 digits, two blanks and this name make exactly
  // kLongestChecksumLine characters, which is still accepted.
  std::string longest(kLongestChecksumLine - kAbc.size() - 2, 'n');
  WriteFile(dir / "F.sha256", kAbc + "  " + longest + "\n");
  EXPECT_EQ((*ReadChecksumFile(dir / "F.sha256"))[0].name, longest);
}

TEST(ChecksumFile, APipeOfThatNameIsRefusedWithoutWaiting) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer comes, and none ever does here: a
  // waiting open would hang the test.
  ASSERT_EQ(mkfifo((dir / "F.sha256").c_str(), 0600), 0);
  EXPECT_THROW(ReadChecksumFile(dir / "F.sha256"), EFOpenError);
}

TEST(ChecksumFile, WritingReplacesTheFileWholeAndLeavesNothingElse) {
  TempDir dir;
  WriteFile(dir / "F.sha256", "an older file");
  WriteChecksumFile(dir / "F.sha256", kAbc + "  F\n", 0640, true);
  EXPECT_EQ(ReadFile(dir / "F.sha256"), kAbc + "  F\n");
  // A temporary file left beside the target would show up in this list.
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"F.sha256"});
  struct stat status {};
  ASSERT_EQ(stat((dir / "F.sha256").c_str(), &status), 0);
  // The umask may take permissions away, so the mode is not compared for equality: 0600 passes,
  // while 0644 leaves the bit 0004 and fails.
  EXPECT_EQ(status.st_mode & 0777 & ~0640u, 0u) << "no permission beyond the ones given";
}

TEST(ChecksumFile, AFileThatCannotBeWrittenLeavesNoPartOfIt) {
  TempDir dir;
  EXPECT_THROW(WriteChecksumFile(dir / "no-folder/F.sha256", "x", 0644, false), EFCreateError);
  // A folder in the way of the rename: the partial file goes again.
  ASSERT_EQ(mkdir((dir / "F.sha256").c_str(), 0755), 0);
  WriteFile(dir / "F.sha256/inside", "keeps the folder from being replaced");
  EXPECT_THROW(WriteChecksumFile(dir / "F.sha256", "x", 0644, false), EFCreateError);
  // The folder in the way is still there and is the sole entry, so the failed write removed its
  // partial file.
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"F.sha256"});
}

}  // namespace
}  // namespace varnop::test
