// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The jobs people slice files for, from the terminal: chunks of a size as
// split reads it, a series written elsewhere or numbered from 001, several
// files in one call, and a progress stream that closes under the run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

using Files = std::map<std::string, std::string>;

// Lengths and counts below follow from these 300000 bytes: 1000 byte chunks come out as exactly
// 300, and chunks of 104858 as two full ones and a last of 90284.
const std::string kSource = RandomBytes(300000, 15);

// What split leaves beside a copy of the source, given its options.
Files SplitOf(const Sandbox& box, const std::vector<std::string>& options) {
  // A sibling of the work folder, so the reference files never show up among those the program
  // under test leaves there.
  fs::path folder = box.Root() / "reference";
  fs::create_directory(folder);
  WriteFile(folder / "f", kSource);
  std::vector<std::string> command{"split"};
  command.insert(command.end(), options.begin(), options.end());
  // Three numeric digits after the prefix "f." give names such as f.000, the form the program's
  // own chunks have. The caller's options stand before "--", as split would take what follows for
  // file names.
  command.insert(command.end(), {"-d", "-a", "3", "--", "f", "f."});
  Outcome split = RunProgram(command, {folder, {}, {}}, box.Root());
  // Not an ASSERT, which cannot be used in a function that returns a value. After a failure the
  // comparison in the caller still runs.
  EXPECT_EQ(split.exitCode, 0) << split.err;
  // The copy of the source is in this map too. That matches the work folder, where a slice without
  // --delete keeps its f.
  return FilesIn(folder);
}

// Two option lists meant to cut alike: `ours` goes to slice, `split` to the reference command.
// They differ where the spelling does, as --start=1 against --numeric-suffixes=1.
struct SplitCase {
  const char* label;
  std::vector<std::string> ours;
  std::vector<std::string> split;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SameAsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SameAsSplit, WritesTheSameChunksAndJoinsThemBack) {
  const SplitCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "f", kSource);
  std::vector<std::string> slice{"slice"};
  slice.insert(slice.end(), c.ours.begin(), c.ours.end());
  slice.push_back("f");

  Outcome sliced = RunProgram(Cli(slice), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
  EXPECT_EQ(sliced.err, "");
  // Compares names and contents of the whole folder, so the source must still be there; it is
  // removed only after this.
  ExpectSameFiles(FilesIn(box.Work()), SplitOf(box, c.split));
  // Without this the last check could read the old source and pass though the join wrote nothing.
  fs::remove(box / "f");
  // Looks for the exact single argument. A case that passed "--start" and "1" apart would be
  // missed here, and the join would then begin at f.000, which such a series does not have.
  bool fromOne = std::find(c.ours.begin(), c.ours.end(), "--start=1") != c.ours.end();
  std::vector<std::string> join{"unslice", fromOne ? "f.001" : "f.000"};
  if (fromOne) join.insert(join.begin() + 1, "--start=1");
  Outcome joined = RunProgram(Cli(join), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  // EXPECT_TRUE on the comparison keeps a mismatch from printing 300000 bytes twice.
  EXPECT_TRUE(ReadFile(box / "f") == kSource);
}

// The units differ: 64K is 65536 bytes and gives five chunks, the last of 37856, while 100KB is
// 100000 and divides the source into exactly three, with no empty fourth. The size 0.1 counts
// mebibytes: 0.1 * 1048576 = 104857.6, hence 104858 for split.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SameAsSplit,
    ::testing::Values(
        SplitCase{"BytesWithoutUnit", {"-b", "1000"}, {"-b", "1000"}},
        SplitCase{"Kibibytes", {"--bytes=64K"}, {"-b", "64K"}},
        SplitCase{"Kilobytes", {"--bytes", "100KB"}, {"-b", "100KB"}},
        SplitCase{"KibibytesSpelledOut", {"-b", "7KiB"}, {"-b", "7KiB"}},
        SplitCase{"LargerThanTheFile", {"-b", "1M"}, {"-b", "1M"}},
        SplitCase{"FromOne", {"-b", "64K", "--start=1"}, {"-b", "64K", "--numeric-suffixes=1"}},
        SplitCase{"FromOneWithMegabytes", {"-s", "0.1", "--start=1"}, {"-b", "104858", "--numeric-suffixes=1"}}),
    LabelOf<SplitCase>);

// A folder on another file system than the work folder, when there is one
// (a tmpfs at /dev/shm), else another folder beside it. Removed afterwards.
class Elsewhere {
public:
  explicit Elsewhere(const Sandbox& box) {
    struct stat shm {
    }, work{};
    // The device numbers are compared only once both stat calls have succeeded. A /dev/shm that is
    // missing, on the same device or not writable leads to the fallback under the sandbox root.
    bool otherFileSystem = stat("/dev/shm", &shm) == 0 && stat(box.Work().c_str(), &work) == 0 &&
                           shm.st_dev != work.st_dev && access("/dev/shm", W_OK) == 0;
    std::string pattern = (otherFileSystem ? fs::path("/dev/shm") : box.Root()) / "target.XXXXXX";
    // mkdtemp writes the final name over the X's in place, so pattern holds the real path
    // afterwards. A throw here leaves no object, and the destructor does not run.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The folder may lie in /dev/shm, outside the sandbox, so it has to be removed here.
  ~Elsewhere() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

TEST(TargetDirectory, ASliceWritesItsChunksThereAndTheJoinComesBackHere) {
  Sandbox box;
  Elsewhere target(box);
  WriteFile(box / "movie.avi", kSource);

  Outcome sliced = RunProgram(Cli({"slice", "-s", "0.1", "--delete", "-t", target.Path(), "movie.avi"}),
                              {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(sliced.exitCode, 0) << sliced.err;
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{}) << "the source went, nothing was left here";
  // The third chunk is the rest from 2 * 104858 = 209716 on, 90284 bytes.
  ExpectSameFiles(FilesIn(target.Path()), {{"movie.avi.000", kSource.substr(0, 104858)},
                                           {"movie.avi.001", kSource.substr(104858, 104858)},
                                           {"movie.avi.002", kSource.substr(209716)}});

  // Run from the sandbox root, which is neither the chunks' folder nor the work folder: movie.avi
  // can turn up in the work folder only through --target-directory.
  Outcome joined = RunProgram(Cli({"unslice", "--target-directory=" + box.Work().string(), "--delete",
                                   (target.Path() / "movie.avi.000").string()}),
                              {box.Root(), {}, {}}, box.Root());

  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(FilesIn(box.Work()) == (Files{{"movie.avi", kSource}}));
  EXPECT_EQ(NamesIn(target.Path()), std::vector<std::string>{});
}

TEST(TargetDirectory, AMissingFolderIsTheErrorOfTheFirstChunk) {
  Sandbox box;
  WriteFile(box / "f", kSource);

  // The slash at the end of the folder must not be doubled in the message. With --delete given,
  // the last check also shows that a failed slice keeps its source.
  Outcome outcome = RunProgram(Cli({"slice", "-t", "gone/", "--delete", "f"}), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: Cannot create file gone/f.000 (No such file or directory).\n");
  EXPECT_TRUE(FilesIn(box.Work()) == (Files{{"f", kSource}}));
}

// Each file is worked through in order; one that fails is named and the
// rest go on; the exit status tells that one failed.
struct ManyCase {
  const char* label;
  Files before;
  std::vector<std::string> arguments;
  int exitCode;
  std::string err;
  // The whole folder as it must be afterwards, so a leftover file fails the case as much as a
  // missing one.
  Files after;
};

void PrintTo(const ManyCase& c, std::ostream* out) { *out << c.label; }

class SeveralFiles : public ::testing::TestWithParam<ManyCase> {};

TEST_P(SeveralFiles, AreWorkedThroughInOrderPastAFailure) {
  const ManyCase& c = GetParam();
  Sandbox box;
  for (const auto& [name, bytes] : c.before) WriteFile(box / name, bytes);

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_TRUE(FilesIn(box.Work()) == c.after) << ::testing::PrintToString(NamesIn(box.Work()));
}

// With -b 3, "aaaa" becomes "aaa" and "a", while "bb" fits in one chunk. In
// JoinGoesOnPastAMissingSeries the missing b.000 sets the exit code to 1, yet a.000 and c.000 are
// joined and deleted.
INSTANTIATE_TEST_SUITE_P(
    Calls, SeveralFiles,
    ::testing::Values(ManyCase{"SlicesAll",
                               {{"a", "aaaa"}, {"b", "bb"}},
                               {"slice", "-b", "3", "--delete", "a", "b"},
                               0,
                               "",
                               {{"a.000", "aaa"}, {"a.001", "a"}, {"b.000", "bb"}}},
                      ManyCase{"SliceGoesOnPastAMissingFile",
                               {{"a", "aaaa"}, {"c", "cc"}},
                               {"slice", "-b", "3", "a", "b", "c"},
                               1,
                               "varnop-cli: Cannot open file b (No such file or directory).\n",
                               {{"a", "aaaa"}, {"a.000", "aaa"}, {"a.001", "a"}, {"c", "cc"}, {"c.000", "cc"}}},
                      ManyCase{"JoinsAll",
                               {{"a.000", "aa"}, {"a.001", "a"}, {"b.000", "bb"}},
                               {"unslice", "a.000", "b.000"},
                               0,
                               "",
                               {{"a", "aaa"}, {"a.000", "aa"}, {"a.001", "a"}, {"b", "bb"}, {"b.000", "bb"}}},
                      ManyCase{"JoinGoesOnPastAMissingSeries",
                               {{"a.000", "aa"}, {"c.000", "cc"}},
                               {"unslice", "--delete", "a.000", "b.000", "c.000"},
                               1,
                               "varnop-cli: Cannot open file b.000 (No such file or directory).\n",
                               {{"a", "aa"}, {"c", "cc"}}},
                      // Every file would fail alike: the first says so and the call ends.
                      ManyCase{"AZeroSizeEndsTheCall",
                               {{"a", "aaaa"}, {"b", "bb"}},
                               {"slice", "-b", "0", "a", "b"},
                               1,
                               "varnop-cli: Floating point division by zero (the chunk size must be more than 0).\n",
                               {{"a", "aaaa"}, {"b", "bb"}}}),
    LabelOf<ManyCase>);

// `--progress 2>&1 | head`: the reader has gone before the first line is
// drawn, so every write of the line meets a closed pipe.
TEST(ProgressStream, ThatClosesEndsTheLineNotTheRun) {
  Sandbox box;
  WriteFile(box / "f", kSource);
  // `true` exits without reading, and the sleep gives it time to do so before the slice starts.
  // "$0" is the program's path, the first argument after the script. The pipeline returns the
  // status of `true`, so the slice's own goes to a file, one level up to stay out of the folder
  // counted below.
  std::string script = "{ sleep 0.5; \"$0\" slice --progress -b 1000 f; echo $? > ../status; } 2>&1 | true";

  Outcome outcome = RunProgram({"sh", "-c", script, VARNOP_CLI_PATH}, {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 0);
  // A shell reports death by a signal as 128 plus its number, and SIGPIPE is 13.
  EXPECT_EQ(ReadFile(box.Root() / "status"), "0\n") << "141 is a death by SIGPIPE";
  Files files = FilesIn(box.Work());
  // 300 chunks and the source, which is kept.
  EXPECT_EQ(files.size(), 301u);
  EXPECT_TRUE(files["f.299"] == kSource.substr(299000));
}

// The joining recipe of --help, run by the shell as a user copies it, on a
// series whose names widen past 999.
TEST(JoiningRecipe, KeepsTheOrderPastAThousandChunks) {
  Sandbox box;
  Outcome help = RunProgram(Cli({"--help"}), {box.Work(), {}, {}}, box.Root());
  size_t begin = help.out.find("  printf ");
  ASSERT_NE(begin, std::string::npos) << help.out;
  // Takes the one line from `printf` to its end: begin + 2 skips the indentation, and the length
  // leaves out those two characters and the line break.
  std::string recipe = help.out.substr(begin + 2, help.out.find('\n', begin) - begin - 2);
  // At one byte a chunk this gives 1100 chunks, .000 to .1099. Sorted as plain text .1000 would
  // come between .100 and .101, so a recipe that relied on that order would mix up the bytes.
  const std::string source = RandomBytes(1100, 16);
  WriteFile(box / "movie.avi", source);
  // --delete takes the source away, so the movie.avi read at the end can only be the recipe's
  // work.
  ASSERT_EQ(RunProgram(Cli({"slice", "-b", "1", "--delete", "movie.avi"}), {box.Work(), {}, {}}, box.Root()).exitCode,
            0);

  Outcome joined = RunProgram({"sh", "-c", recipe}, {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(joined.exitCode, 0) << recipe << ": " << joined.err;
  EXPECT_TRUE(ReadFile(box / "movie.avi") == source) << recipe;
}

}  // namespace
}  // namespace varnop::clitest
