// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Slicing a stream: standard input, /dev/stdin and named pipes, fed by real
// pipes from tar, head and a writer in the test; faults by strace and signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

// A word the shell reads back as it is.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Shell(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + Quoted(word);
  return line;
}

// varnop-cli with these arguments, as one word list of a shell line.
std::string CliLine(const std::vector<std::string>& arguments) { return Shell(Cli(arguments)); }

// Runs a shell line in the work folder; a pipeline fails with its first failing part.
Outcome RunShell(const Sandbox& box, const std::string& line) {
  return RunProgram({"bash", "-c", "set -o pipefail; " + line}, {box.Work(), {}, {}}, box.Root());
}

// A folder of files as a backup would take, beside the work folder.
void MakePhotos(const Sandbox& box) {
  fs::create_directories(box.Root() / "photos" / "2026");
  WriteFile(box.Root() / "photos" / "beach.jpg", RandomBytes(310000, 1));
  WriteFile(box.Root() / "photos" / "notes.txt", "sand, sea\n");
  WriteFile(box.Root() / "photos" / "2026" / "snow.jpg", RandomBytes(420001, 2));
}

const std::vector<std::string> kPhotoNames = {"photos/", "photos/2026/", "photos/2026/snow.jpg", "photos/beach.jpg",
                                              "photos/notes.txt"};

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// tar's stream, kept beside the work folder, goes both into the slice and into a file that split cuts.
std::string TarInto(const Sandbox& box) {
  return "tar c -C " + Quoted(box.Root().string()) + " photos | tee " + Quoted((box.Root() / "stream.tar").string());
}

// split's pieces of the same stream, named as the slice names its chunks.
std::map<std::string, std::string> SplitPieces(const Sandbox& box, int64_t bytes) {
  fs::path pieces = box.Root() / "split";
  fs::create_directories(pieces);
  Outcome split = RunProgram({"split", "-b", std::to_string(bytes), "-d", "-a", "3",
                              (box.Root() / "stream.tar").string(), (pieces / "photos.tar.").string()},
                             {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(split.exitCode, 0) << split.err;
  return FilesIn(pieces);
}

struct ChunkSizeCase {
  std::string label;
  int64_t bytes;
};

class FromTar : public ::testing::TestWithParam<ChunkSizeCase> {};

// The classic backup to chunks: the chunks are split's pieces of the same
// bytes, and cat of them is the archive again.
TEST_P(FromTar, ChunksAreSplitsPiecesAndCatGivesTheArchive) {
  Sandbox box;
  MakePhotos(box);
  const int64_t bytes = GetParam().bytes;
  Outcome sliced = RunShell(
      box, TarInto(box) + " | " + CliLine({"slice", "-b", std::to_string(bytes), "--name", "photos.tar", "-"}));
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  ExpectSameFiles(FilesIn(box.Work()), SplitPieces(box, bytes));
  Outcome listed = RunShell(box, "cat photos.tar.[0-9]* | tar t");
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(SortedLines(listed.out), kPhotoNames);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, FromTar,
    ::testing::Values(ChunkSizeCase{"SmallerThanOnePipeRead", 1000},
                      // tar writes whole records of 10240 bytes: the stream ends right at a chunk's end.
                      ChunkSizeCase{"EndingAtAChunksEnd", 10240}, ChunkSizeCase{"LargerThanOneBufferOfReads", 300000},
                      ChunkSizeCase{"WholeStreamInOneChunk", 100 << 20}),
    LabelOf<ChunkSizeCase>);

struct SpellingCase {
  std::string label;
  std::string line;  // the shell line that slices photos.tar from tar's stream; %TAR% is tar's part
};

class StreamSpelling : public ::testing::TestWithParam<SpellingCase> {};

// /dev/stdin and a named pipe given with --name are read as standard input is.
TEST_P(StreamSpelling, SlicesWhatTheStreamGives) {
  Sandbox box;
  MakePhotos(box);
  std::string line = GetParam().line;
  line.replace(line.find("%TAR%"), 5, TarInto(box));
  line.replace(line.find("%CLI%"), 5, CliLine({"slice", "-b", "100000", "--name", "photos.tar"}));
  Outcome sliced = RunShell(box, line);
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  fs::remove(box.Root() / "pipe");
  ExpectSameFiles(FilesIn(box.Work()), SplitPieces(box, 100000));
}

INSTANTIATE_TEST_SUITE_P(Pipes, StreamSpelling,
                         ::testing::Values(SpellingCase{"Dash", "%TAR% | %CLI% -"},
                                           SpellingCase{"DevStdin", "%TAR% | %CLI% /dev/stdin"},
                                           SpellingCase{"NamedPipe",
                                                        "mkfifo ../pipe; { %TAR% > ../pipe & } ; "
                                                        "%CLI% ../pipe; status=$?; wait $! && exit $status"}),
                         LabelOf<SpellingCase>);

// Without a name for its series, a pipe is refused with the reason and the way to slice it.
TEST(StandardInput, APipeWithoutANameSaysWhyAndWhatToGive) {
  Sandbox box;
  Outcome refused = RunShell(box, "echo bytes | " + CliLine({"slice", "-b", "10", "/dev/stdin"}));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "varnop-cli: Cannot open file /dev/stdin (a pipe has no size to cut by: name its series with --name "
            "NAME).\n");
  EXPECT_TRUE(NamesIn(box.Work()).empty());
}

// The checksum file's whole line is NAME's; a lost chunk comes back from the recovery file.
TEST(StandardInput, ChecksumsAndRecoveryWorkOnAStream) {
  Sandbox box;
  MakePhotos(box);
  Outcome sliced = RunShell(
      box, TarInto(box) + " | " +
               CliLine({"slice", "-b", "100000", "--checksum", "--recovery", "1", "--name", "photos.tar", "-"}));
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  ASSERT_TRUE(fs::exists(box / "photos.tar.rec1"));
  Outcome checked = RunShell(box, "sha256sum -c --ignore-missing photos.tar.sha256");
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  fs::remove(box / "photos.tar.003");
  Outcome joined = RunProgram(Cli({"unslice", "photos.tar.000"}), {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(ReadFile(box / "photos.tar") == ReadFile(box.Root() / "stream.tar"));
  // Now the whole file's line is checked too.
  Outcome whole = RunShell(box, "sha256sum -c --ignore-missing photos.tar.sha256 | grep -x 'photos.tar: OK'");
  EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
}

// An empty stream gives what a slice of an empty file gives: one empty chunk.
TEST(StandardInput, AnEmptyStreamIsOneEmptyChunk) {
  Sandbox box;
  Outcome sliced = RunShell(box, "printf '' | " + CliLine({"slice", "-b", "10", "--name", "empty", "-"}));
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  ExpectSameFiles(FilesIn(box.Work()), {{"empty.000", ""}});
}

// A writer that dies closes the pipe early: that is the stream's end, and the chunks hold what came.
TEST(StandardInput, AWriterThatDiesEndsTheStreamWhereItStopped) {
  Sandbox box;
  std::string data = RandomBytes(400000, 3);
  WriteFile(box.Root() / "data", data);
  Outcome sliced = RunProgram(
      {"bash", "-c",
       "(head -c 250000 ../data; kill -KILL $BASHPID) | " + CliLine({"slice", "-b", "100000", "--name", "part", "-"})},
      {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  ExpectSameFiles(FilesIn(box.Work()), {{"part.000", data.substr(0, 100000)},
                                        {"part.001", data.substr(100000, 100000)},
                                        {"part.002", data.substr(200000, 50000)}});
}

// A slice of a stream that replaces a longer series takes its stale chunks with the commit.
TEST(StandardInput, AShorterStreamReplacesTheWholeEarlierSeries) {
  Sandbox box;
  std::string data = RandomBytes(600000, 4);
  WriteFile(box.Root() / "data", data);
  Outcome earlier =
      RunProgram(Cli({"slice", "-b", "100000", "--name", "x", "../data"}), {box.Work(), {}, {}}, box.Root());
  ASSERT_EQ(earlier.exitCode, 0) << earlier.err;
  ASSERT_EQ(FilesIn(box.Work()).size(), 6U);
  Outcome sliced = RunShell(box, "head -c 150000 ../data | " + CliLine({"slice", "-b", "100000", "--name", "x", "-"}));
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  ExpectSameFiles(FilesIn(box.Work()), {{"x.000", data.substr(0, 100000)}, {"x.001", data.substr(100000, 50000)}});
  EXPECT_NE(sliced.err.find("x.002"), std::string::npos) << sliced.err;
}

// The progress of a stream: the chunk, bytes, rate and time, never a share of a whole not known.
TEST(StandardInput, TheProgressLineShowsNoShareOfAnUnknownWhole) {
  Sandbox box;
  WriteFile(box.Root() / "data", RandomBytes(3000000, 5));
  Outcome sliced = RunOnTerminal(
      {"bash", "-c", "cat ../data | " + CliLine({"slice", "--progress", "-b", "1000000", "--name", "x", "-"})},
      {box.Work(), {}, {}}, box.Root(), 100);
  ASSERT_EQ(sliced.exitCode, 0) << sliced.err;
  EXPECT_NE(sliced.err.find("sliced x: 3 chunks, 2.86 MiB in "), std::string::npos) << sliced.err;
  EXPECT_EQ(sliced.err.find('%'), std::string::npos) << sliced.err;
  EXPECT_EQ(sliced.err.find(" left"), std::string::npos) << sliced.err;
  EXPECT_EQ(sliced.err.find("[...."), std::string::npos) << sliced.err;
}

// An earlier series in the work folder, to be found as it was after a run that failed or stopped.
std::map<std::string, std::string> EarlierSeries(const Sandbox& box) {
  WriteFile(box.Root() / "old", RandomBytes(250000, 6));
  Outcome earlier =
      RunProgram(Cli({"slice", "-b", "100000", "--name", "x", "../old"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(earlier.exitCode, 0) << earlier.err;
  return FilesIn(box.Work());
}

// Feeds bytes into a pipe from a thread of the test; the read end is the
// child's standard input. A reader that leaves ends the writing.
class PipeFeed {
public:
  explicit PipeFeed(std::string bytes) : bytes_(std::move(bytes)) {
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~PipeFeed() {
    CloseReadEnd();
    if (writer_.joinable()) writer_.join();
    if (ends_[1] >= 0) close(ends_[1]);
    std::signal(SIGPIPE, SIG_DFL);
  }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;

  int ReadEnd() const { return ends_[0]; }
  // Once the child has it: only the child reads from here on.
  void CloseReadEnd() {
    if (ends_[0] >= 0) close(ends_[0]);
    ends_[0] = -1;
  }
  // Writes every byte, then closes the pipe when asked; true once written.
  void Start(bool closeAfter) {
    writer_ = std::thread([this, closeAfter] {
      for (size_t done = 0; done < bytes_.size();) {
        ssize_t put = write(ends_[1], bytes_.data() + done, bytes_.size() - done);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
      }
      written_ = true;
      if (closeAfter) {
        close(ends_[1]);
        ends_[1] = -1;
      }
    });
  }
  bool Written() const { return written_; }

private:
  std::string bytes_;
  int ends_[2] = {-1, -1};
  std::thread writer_;
  std::atomic<bool> written_ = false;
};

// A stop in the middle of a stream leaves no chunk and the earlier series as it was.
TEST(StandardInput, AStopInTheMiddleLeavesEverythingAsItWas) {
  Sandbox box;
  std::map<std::string, std::string> before = EarlierSeries(box);
  std::vector<std::string> names = NamesIn(box.Work());
  PipeFeed feed(RandomBytes(600000, 7));
  Child slice(Cli({"slice", "-b", "100000", "--name", "x", "-"}), {box.Work(), {}, {}, feed.ReadEnd()}, box.Root());
  feed.CloseReadEnd();
  // Kept open after its last byte: the slice waits for more, in the middle of its fourth chunk at most.
  feed.Start(false);
  ASSERT_TRUE(WaitUntil([&] { return feed.Written(); }));
  kill(slice.Pid(), SIGTERM);
  Outcome stopped = slice.Wait();
  EXPECT_EQ(stopped.signal, SIGTERM) << stopped.err;
  EXPECT_EQ(NamesIn(box.Work()), names);
  ExpectSameFiles(FilesIn(box.Work()), before);
}

// A read error of the stream, injected into its fourth read, leaves no chunk and the earlier series as it was.
TEST(StandardInput, AReadErrorLeavesEverythingAsItWas) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  std::map<std::string, std::string> before = EarlierSeries(box);
  std::vector<std::string> names = NamesIn(box.Work());
  std::vector<std::string> arguments = {"slice", "-b", "100000", "--name", "x", "-"};
  // A run without the fault finds which read is the stream's first: the reads before it are the same each time.
  fs::path log = box.Root() / "reads.log";
  int firstStreamRead = 0;
  {
    PipeFeed feed(RandomBytes(600000, 8));
    Child counted(Injected(arguments, "read", log, std::nullopt), {box.Root(), TracedEnvironment(), {}, feed.ReadEnd()},
                  box.Root());
    feed.CloseReadEnd();
    feed.Start(true);
    ASSERT_EQ(counted.Wait().exitCode, 0);
    std::vector<std::string> reads = Lines(TextIfThere(log));
    auto first = std::find_if(reads.begin(), reads.end(),
                              [](const std::string& line) { return line.find(", 262144) = ") != std::string::npos; });
    ASSERT_NE(first, reads.end()) << TextIfThere(log);
    firstStreamRead = static_cast<int>(first - reads.begin()) + 1;
  }
  // The counting run worked in the folder above, and left its series there.
  ASSERT_EQ(NamesIn(box.Work()), names);
  PipeFeed feed(RandomBytes(600000, 8));
  Child failing(Injected(arguments, "read", log, "read:error=EIO:when=" + std::to_string(firstStreamRead + 3)),
                {box.Work(), TracedEnvironment(), {}, feed.ReadEnd()}, box.Root());
  feed.CloseReadEnd();
  feed.Start(true);
  Outcome failed = failing.Wait();
  ASSERT_NE(TextIfThere(log).find("(INJECTED)"), std::string::npos) << "the fault was never injected";
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("varnop-cli: -: Stream read error (Input/output error)."), std::string::npos) << failed.err;
  EXPECT_EQ(NamesIn(box.Work()), names);
  ExpectSameFiles(FilesIn(box.Work()), before);
}

struct UsageCase {
  std::string label;
  std::vector<std::string> arguments;
  std::string problem;
};

class StandardInputUsage : public ::testing::TestWithParam<UsageCase> {};

// What standard input cannot be asked to do is a usage error before anything is read or written.
TEST_P(StandardInputUsage, IsRefusedWithItsReason) {
  Sandbox box;
  WriteFile(box / "f", "bytes");
  Outcome refused = RunShell(box, "echo bytes | " + CliLine(GetParam().arguments));
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "varnop-cli: " + GetParam().problem + "\nTry 'varnop-cli --help' for more information.\n");
  EXPECT_EQ(NamesIn(box.Work()), std::vector<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, StandardInputUsage,
    ::testing::Values(
        UsageCase{"WithoutAName", {"slice", "-"}, "standard input ('-') needs --name NAME, the name of its series"},
        UsageCase{"Twice", {"slice", "--name", "x", "-", "-"}, "standard input ('-') can be sliced only once"},
        UsageCase{"WithAnotherFile",
                  {"slice", "--name", "x", "-", "f"},
                  "standard input ('-') is sliced on its own, without other FILEs"},
        UsageCase{
            "WithDelete", {"slice", "--delete", "--name", "x", "-"}, "--delete cannot delete standard input ('-')"},
        UsageCase{"WithNumber",
                  {"slice", "-n", "3", "--name", "x", "-"},
                  "--number cannot divide standard input ('-'): its size is known only once it ends"},
        UsageCase{"NameWithASlash",
                  {"slice", "--name", "a/b", "-"},
                  "--name 'a/b' is no file name (a name without '/', not '.' or '..')"},
        UsageCase{
            "NameEmpty", {"slice", "--name=", "-"}, "--name '' is no file name (a name without '/', not '.' or '..')"},
        UsageCase{"NameDot",
                  {"slice", "--name", ".", "-"},
                  "--name '.' is no file name (a name without '/', not '.' or '..')"},
        UsageCase{"NameDotDot",
                  {"slice", "--name", "..", "-"},
                  "--name '..' is no file name (a name without '/', not '.' or '..')"},
        UsageCase{"NameForTwoFiles", {"slice", "--name", "x", "f", "f"}, "--name names one series: give one FILE"},
        UsageCase{"NameWithNumber",
                  {"slice", "-n", "2", "--name", "x", "f"},
                  "--number and --name cannot be given together (a stream's size is known only once it ends)"},
        UsageCase{"NameOfAJoin", {"unslice", "--name", "x", "f.000"}, "--name applies to slice only"}),
    LabelOf<UsageCase>);

}  // namespace
}  // namespace varnop::clitest
