// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Slicing and joining through the command line: the chunks are those that
// coreutils split writes for the same size, and the join gives the source back.
#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

// Runs varnop-cli on random sources in a sandbox and compares the files it leaves, byte for byte,
// with those coreutils split writes for the same size or with sizes worked out by hand. Most tests
// then remove or overwrite the source and join the chunks, so that the result can come from the
// chunks alone. The parameterized suites cover size texts, chunk counts and forms of path; the
// single tests cover deletion, empty files, long series and series made by split -n.
constexpr int64_t kDefaultChunk = 1415578;  // the text "1.35" in bytes

// What `split -b SIZE -d -a 3 NAME NAME.` leaves next to a copy of the source.
std::map<std::string, std::string> SplitReference(const Sandbox& box, const std::string& name,
                                                  const std::string& source, const std::string& size) {
  // A sibling of the work folder, so that the reference files do not show up when a test lists
  // box.Work().
  fs::path folder = box.Root() / "reference";
  fs::create_directory(folder);
  // The copy of the source stays in the listing, as the source stays beside the chunks in the work
  // folder; the two maps can be compared whole.
  WriteFile(folder / name, source);
  // The "--" keeps a name such as "-x.bin" from being read as options of split.
  Outcome split =
      RunProgram({"split", "-b", size, "-d", "-a", "3", "--", name, name + "."}, {folder, {}, {}}, box.Root());
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(split.exitCode, 0) << split.err;
  return FilesIn(folder);
}

// Both streams must be empty: a warning or a progress line on success counts as a failure.
void ExpectQuietSuccess(const Outcome& outcome) {
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "");
}

struct SliceCase {
  const char* label;
  std::string name;
  size_t sourceSize;
  // Placed between "slice" and the name, so a case can end its options with "--" to protect a name
  // that starts with a dash.
  std::vector<std::string> sizeOptions;
  // The size option times 1048576, rounded to the nearest byte: 0.01 is 10485.76 and gives 10486,
  // 0.1 is 104857.6 and gives 104858, 0.000001 is about 1.05 and gives 1.
  int64_t chunkBytes;
};

void PrintTo(const SliceCase& c, std::ostream* out) { *out << c.label; }

class SliceLikeSplit : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceLikeSplit, WritesSplitsChunksAndJoinsThemBack) {
  const SliceCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(c.sourceSize, 7);
  WriteFile(box / c.name, source);
  std::vector<std::string> arguments{"slice"};
  arguments.insert(arguments.end(), c.sizeOptions.begin(), c.sizeOptions.end());
  arguments.push_back(c.name);

  ExpectQuietSuccess(RunProgram(Cli(arguments), {box.Work(), {}, {}}, box.Root()));
  // Compared while the source still lies in the work folder, since the reference holds a copy of
  // it too. Whole listings are compared, so an extra or a missing chunk fails as well as a wrong
  // byte.
  ExpectSameFiles(FilesIn(box.Work()), SplitReference(box, c.name, source, std::to_string(c.chunkBytes)));

  fs::remove(box / c.name);
  std::vector<std::string> unslice{"unslice", c.name + ".000"};
  // The name's leading dash is carried over to its first chunk, so the command becomes: unslice --
  // -x.bin.000.
  if (c.name.front() == '-') unslice.insert(unslice.begin() + 1, "--");
  ExpectQuietSuccess(RunProgram(Cli(unslice), {box.Work(), {}, {}}, box.Root()));
  // Compared with == inside EXPECT_TRUE so that a failure does not print megabytes of random
  // bytes.
  EXPECT_TRUE(ReadFile(box / c.name) == source) << "the join differs from the source";
}

// The first two cases sit on either side of a boundary: 3 chunks and 5 bytes give a fourth chunk
// of 5 bytes, while exactly 2 chunks must not leave an empty third. OneByteChunks stops at 999
// bytes, numbered .000 to .998, which still fits the three digits that split is told to use.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SliceLikeSplit,
    ::testing::Values(SliceCase{"DefaultSizeWithRest", "movie.avi", 3 * kDefaultChunk + 5, {}, kDefaultChunk},
                      SliceCase{"DefaultSizeExactMultiple", "movie.avi", 2 * kDefaultChunk, {}, kDefaultChunk},
                      SliceCase{"SmallerThanOneChunk", "movie.avi", 1000, {}, kDefaultChunk},
                      SliceCase{"OneMegabyte", "data.bin", 3 * 1048576 + 1, {"--size", "1"}, 1048576},
                      SliceCase{"Hundredth", "data.bin", 100000, {"--size=0.01"}, 10486},
                      SliceCase{"Exponent", "data.bin", 300000, {"-s", "1e-1"}, 104858},
                      SliceCase{"OneByteChunks", "data.bin", 999, {"-s0.000001"}, 1},
                      SliceCase{"NameWithBlanks", "my movie.avi", 2500000, {"-s", "0.5"}, 524288},
                      SliceCase{"NameWithLeadingDash", "-x.bin", 200000, {"-s", "0.1", "--"}, 104858}),
    LabelOf<SliceCase>);

// --bytes takes every size text split -b takes, and cuts where split cuts.
struct BytesCase {
  const char* label;
  // Handed unchanged to both programs, so no byte count is written down here: split itself decides
  // what the text means.
  std::string size;
  size_t sourceSize;
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.label; }

class BytesLikeSplit : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesLikeSplit, CutsWhereSplitCutsForTheSameText) {
  const BytesCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(c.sourceSize, 29);
  WriteFile(box / "data.bin", source);
  ExpectQuietSuccess(RunProgram(Cli({"slice", "-b", c.size, "data.bin"}), {box.Work(), {}, {}}, box.Root()));
  std::map<std::string, std::string> reference = SplitReference(box, "data.bin", source, c.size);
  // The listing includes the source, so more than 2 files means at least two chunks. With a single
  // chunk, two different readings of the size could leave the same files.
  EXPECT_GT(reference.size(), 2u) << "split cut the source into one chunk only";
  ExpectSameFiles(FilesIn(box.Work()), reference);
}

// Each source is long enough for its unit to be cut several times: "2b" is 1024 bytes and cuts
// 5000 into five chunks, "b" alone is 512 and cuts 2000 into four. "0100" is decimal: 450 bytes
// give five chunks of up to 100, where an octal reading of 64 would give eight.
INSTANTIATE_TEST_SUITE_P(SizeTexts, BytesLikeSplit,
                         ::testing::Values(BytesCase{"Blocks", "2b", 5000}, BytesCase{"BlockAlone", "b", 2000},
                                           BytesCase{"LowerCaseKibi", "1k", 5000}, BytesCase{"Kibi", "1K", 5000},
                                           BytesCase{"Kilo", "1KB", 5000}, BytesCase{"LowerCaseKilo", "1kB", 5000},
                                           BytesCase{"KiloWithD", "1KD", 5000},
                                           BytesCase{"KibiSpelledOut", "1KiB", 5000},
                                           BytesCase{"LowerCaseMebi", "1m", 2500000}, BytesCase{"Mega", "1MB", 2500000},
                                           BytesCase{"LowerCaseMegaWithD", "1mD", 2500000},
                                           BytesCase{"UnitAlone", "K", 3000}, BytesCase{"Plus", "+5", 23},
                                           BytesCase{"BlankAndPlus", " +2b", 3000},
                                           BytesCase{"LeadingZeros", "0100", 450}),
                         LabelOf<BytesCase>);

// --number N: chunks of the size divided by N, rounded up; the last one smaller.
struct NumberCase {
  const char* label;
  size_t sourceSize;
  std::string count;
  // In chunk order. Ten bytes by 4 round up to 3, giving 3, 3, 3 and 1; nine bytes by 4 also give
  // 3, and three chunks already cover the file, so no fourth is written. An empty file still gets
  // one empty chunk.
  std::vector<size_t> chunkSizes;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.label; }

class NumberOption : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberOption, CutsIntoAtMostNChunksOfEqualSizeAndJoinsBack) {
  const NumberCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(c.sourceSize, 31);
  WriteFile(box / "f", source);
  ExpectQuietSuccess(RunProgram(Cli({"slice", "-n", c.count, "f"}), {box.Work(), {}, {}}, box.Root()));

  std::map<std::string, std::string> files = FilesIn(box.Work());
  // Only chunks may be left for the loop below, or the source would be counted and joined as one
  // of them.
  files.erase("f");
  std::vector<size_t> sizes;
  std::string joined;
  // The map is ordered by name, which is chunk order for these few three-digit numbers, so joined
  // is what a plain cat of the chunks gives.
  for (const auto& [name, bytes] : files) {
    sizes.push_back(bytes.size());
    joined += bytes;
  }
  EXPECT_EQ(sizes, c.chunkSizes);
  EXPECT_TRUE(joined == source);
  fs::remove(box / "f");
  ExpectQuietSuccess(RunProgram(Cli({"unslice", "f.000"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_TRUE(ReadFile(box / "f") == source);
}

INSTANTIATE_TEST_SUITE_P(Counts, NumberOption,
                         ::testing::Values(NumberCase{"LastSmaller", 10, "4", {3, 3, 3, 1}},
                                           NumberCase{"FewerWhereThatCoversTheFile", 9, "4", {3, 3, 3}},
                                           NumberCase{"EvenlyDivided", 3000000, "3", {1000000, 1000000, 1000000}},
                                           NumberCase{"One", 5000, "1", {5000}},
                                           NumberCase{"MoreThanBytes", 3, "5", {1, 1, 1}},
                                           NumberCase{"EmptyFile", 0, "3", {0}}),
                         LabelOf<NumberCase>);

// Each file of the call is cut by its own size.
TEST(NumberOption, EachFileByItsOwnSize) {
  Sandbox box;
  WriteFile(box / "a", RandomBytes(100, 1));
  WriteFile(box / "b", RandomBytes(10, 2));
  ExpectQuietSuccess(RunProgram(Cli({"slice", "--number", "2", "a", "b"}), {box.Work(), {}, {}}, box.Root()));
  std::map<std::string, std::string> files = FilesIn(box.Work());
  EXPECT_EQ(files["a.000"].size(), 50u);
  EXPECT_EQ(files["a.001"].size(), 50u);
  EXPECT_EQ(files["b.000"].size(), 5u);
  EXPECT_EQ(files["b.001"].size(), 5u);
  // Two sources and two chunks of each; a third chunk of either file would show here.
  EXPECT_EQ(files.size(), 6u);
}

// split -n's last part can be larger than the others: such a series is
// refused as it is and joins with --allow-unequal.
TEST(NumberOption, SplitsSeriesJoinsWithAllowUnequal) {
  Sandbox box;
  std::string source = RandomBytes(10, 37);
  WriteFile(box / "f", source);
  ASSERT_EQ(RunProgram({"split", "-n", "4", "-d", "-a", "3", "f", "f."}, {box.Work(), {}, {}}, box.Root()).exitCode, 0);
  // The test rests on split rounding down: 10 bytes by 4 give parts of 2, 2, 2 and 4. If split
  // shares out the remainder differently, the series no longer has a larger last part and the
  // steps below would prove nothing.
  ASSERT_EQ(ReadFile(box / "f.003").size(), 4u) << "split's last part is no longer the larger one";
  fs::remove(box / "f");
  // The refused join must leave the chunks alone, because the next call joins the same files.
  EXPECT_EQ(RunProgram(Cli({"unslice", "f.000"}), {box.Work(), {}, {}}, box.Root()).exitCode, 1);
  ExpectQuietSuccess(RunProgram(Cli({"unslice", "--allow-unequal", "f.000"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_TRUE(ReadFile(box / "f") == source);
}

TEST(DeleteOption, SliceDeletesTheSourceAndUnsliceTheChunks) {
  Sandbox box;
  std::string source = RandomBytes(3000000, 11);
  WriteFile(box / "movie.avi", source);

  ExpectQuietSuccess(
      RunProgram(Cli({"slice", "--delete", "--size", "1", "movie.avi"}), {box.Work(), {}, {}}, box.Root()));
  // Three chunks, since 3000000 bytes are two of 1048576 and a rest of 902848. The exact listing
  // proves both that the source went and that nothing else was left behind.
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"movie.avi.000", "movie.avi.001", "movie.avi.002"}));

  ExpectQuietSuccess(RunProgram(Cli({"unslice", "-d", "movie.avi.000"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"movie.avi"});
  EXPECT_TRUE(ReadFile(box / "movie.avi") == source);
}

TEST(SliceRoundTrip, EmptySourceGivesOneEmptyChunkThatJoinsBack) {
  Sandbox box;
  WriteFile(box / "empty", "");
  ExpectQuietSuccess(RunProgram(Cli({"slice", "empty"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_EQ(FilesIn(box.Work()), (std::map<std::string, std::string>{{"empty", ""}, {"empty.000", ""}}));

  // The target exists with other content before the join. A join that wrote nothing because there
  // are zero bytes to copy would leave this text in place.
  WriteFile(box / "empty", "left over");
  ExpectQuietSuccess(RunProgram(Cli({"unslice", "empty.000"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_EQ(ReadFile(box / "empty"), "");
}

// Past 999 the numbers take all their digits: .1000, .1001, ...
TEST(SliceRoundTrip, ChunksPastNineHundredNinetyNineKeepTheirOrder) {
  Sandbox box;
  std::string source = RandomBytes(1500, 13);
  WriteFile(box / "f", source);
  // A size of 0.000001 rounds to one byte, so 1500 bytes become 1500 chunks, f.000 to f.1499.
  ExpectQuietSuccess(RunProgram(Cli({"slice", "-s", "0.000001", "f"}), {box.Work(), {}, {}}, box.Root()));

  std::map<std::string, std::string> files = FilesIn(box.Work());
  ASSERT_EQ(files.size(), 1501u);
  for (int index = 0; index < 1500; ++index) {
    char name[16];
    // %03d pads to at least three digits and cuts none off: 7 gives f.007 and 1000 gives f.1000.
    std::snprintf(name, sizeof name, "f.%03d", index);
    ASSERT_EQ(files.count(name), 1u) << name;
    EXPECT_EQ(files[name], source.substr(static_cast<size_t>(index), 1)) << name;
  }
  fs::remove(box / "f");
  // Sorted as text, f.1000 comes between f.100 and f.101. The join has to go by number, or the
  // bytes come out in another order than the source's.
  ExpectQuietSuccess(RunProgram(Cli({"unslice", "f.000"}), {box.Work(), {}, {}}, box.Root()));
  EXPECT_TRUE(ReadFile(box / "f") == source);
}

// The path reaches the operations exactly as typed, resolved against the
// folder the program runs in.
struct PathCase {
  const char* label;
  std::string folder;  // relative to the sandbox's root; "" is the root itself
  std::string path;    // "@" stands for the sandbox's root
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class PathsAsGiven : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathsAsGiven, ChunksLieNextToTheSourceAndJoinBackThere) {
  const PathCase& c = GetParam();
  Sandbox box;
  std::string source = RandomBytes(1500000, 17);
  WriteFile(box / "in.bin", source);
  std::string path = c.path;
  // The sandbox's root is known only at run time, so the table holds "@" and "@/work/in.bin"
  // becomes the absolute path here.
  if (path.front() == '@') path = box.Root().string() + path.substr(1);
  RunOptions where{box.Root() / c.folder, {}, {}};

  ExpectQuietSuccess(RunProgram(Cli({"slice", path}), where, box.Root()));
  // At 1500000 bytes the source is a little longer than the default chunk of 1415578, which gives
  // two chunks. They must lie beside the source whatever folder the program was started in.
  EXPECT_EQ(NamesIn(box.Work()), (std::vector<std::string>{"in.bin", "in.bin.000", "in.bin.001"}));
  fs::remove(box / "in.bin");
  // Started from the second chunk on purpose: the join must find .000 itself and still name its
  // result after the path given.
  ExpectQuietSuccess(RunProgram(Cli({"unslice", path + ".001"}), where, box.Root()));
  EXPECT_TRUE(ReadFile(box / "in.bin") == source);
}

INSTANTIATE_TEST_SUITE_P(Forms, PathsAsGiven,
                         ::testing::Values(PathCase{"Bare", "work", "in.bin"}, PathCase{"DotSlash", "work", "./in.bin"},
                                           PathCase{"Relative", "", "work/in.bin"},
                                           PathCase{"Parent", "work", "../work/in.bin"},
                                           PathCase{"Absolute", "work", "@/work/in.bin"},
                                           PathCase{"DoubleSlash", "", "work//in.bin"}),
                         LabelOf<PathCase>);

}  // namespace
}  // namespace varnop::clitest
