// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Every way an operation fails: the message on stderr, exit code 1, and the
// files on disk as the failing step leaves them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr size_t kChunk = 104858;  // --size 0.1
const std::string kSource = RandomBytes(300000, 3);

using Files = std::map<std::string, std::string>;
// Something the test holds while the program runs, such as a lock.
using Hold = std::shared_ptr<void>;

// What varnop-cli adds to the core's messages of a chunk size it cannot use.
const std::string kSizeTextHint = " (--size takes megabytes, such as 1.35 or 4095)";
const std::string kSizeRangeHint = " (the chunk size must be less than 8796093022208 MB)";
const std::string kSizeZeroHint = " (the chunk size must be more than 0)";
// A slice's file the file system cannot hold: FAT32 is the usual one.
const std::string kFatHint = " (FAT32 holds files up to 4 GiB less one byte: --bytes 4095M)";

std::string ChunkOf(size_t index) { return kSource.substr(index * kChunk, kChunk); }

// Holds the file with an exclusive lock, as another program holding it without sharing does.
Hold Locked(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path.string());
  return Hold(new int(fd), [](void* held) {
    close(*static_cast<int*>(held));
    delete static_cast<int*>(held);
  });
}

// A chunk series of three parts of kSource under base.
void WriteSeries(const Sandbox& box, const std::string& base) {
  for (size_t index = 0; index < 3; ++index) WriteFile(box / (base + ".00" + std::to_string(index)), ChunkOf(index));
}

Files SeriesFiles(const std::string& base) {
  return {{base + ".000", ChunkOf(0)}, {base + ".001", ChunkOf(1)}, {base + ".002", ChunkOf(2)}};
}

Files With(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

// A path of `length` characters that names "src" in the program's folder.
std::string LongPathToSource(size_t length) {
  std::string path;
  while (path.size() + 3 < length) path += "./";
  return path + "src";
}

struct ErrorCase {
  const char* label;
  std::function<Hold(const Sandbox&)> prepare;
  std::vector<std::string> arguments;
  std::string message;                         // as raised; printed with "varnop-cli: " and "."
  std::function<Files()> regularFiles;         // every regular file of the work folder afterwards
  std::vector<std::string> otherEntries = {};  // folders, symlinks, ... that stay
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.label; }

Hold Source(const Sandbox& box) {
  WriteFile(box / "src", kSource);
  return nullptr;
}

class OperationError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OperationError, PrintsTheMessageExitsOneAndLeavesTheFilesAsTheStepDid) {
  const ErrorCase& c = GetParam();
  Sandbox box;
  Hold held = c.prepare(box);

  Outcome outcome = RunProgram(Cli(c.arguments), {box.Work(), {}, c.fileSizeLimit}, box.Root());
  held.reset();

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: " + c.message + ".\n");
  EXPECT_EQ(outcome.out, "");
  Files files = FilesIn(box.Work());
  Files expected = c.regularFiles();
  EXPECT_TRUE(files == expected) << "regular files: " << ::testing::PrintToString(NamesIn(box.Work()));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : expected) names.push_back(name);
  names.insert(names.end(), c.otherEntries.begin(), c.otherEntries.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(NamesIn(box.Work()), names);
}

const ErrorCase kSliceErrors[] = {
    {"SourceMissing",
     Source,
     {"slice", "missing.bin"},
     "Cannot open file missing.bin (No such file or directory)",
     [] {
       return Files{{"src", kSource}};
     }},
    // A name that would break the line is quoted as the shell reads it back.
    {"SourceNameWithNewline",
     Source,
     {"slice", "new\nline"},
     "Cannot open file 'new'$'\\n''line' (No such file or directory)",
     [] {
       return Files{{"src", kSource}};
     }},
    {"SourceEmptyPath",
     Source,
     {"slice", ""},
     "Cannot open file  (No such file or directory)",
     [] {
       return Files{{"src", kSource}};
     }},
    {"SourceIsFolder",
     [](const Sandbox& box) {
       fs::create_directory(box / "dir");
       return Hold();
     },
     {"slice", "dir"},
     "Cannot open file dir (Is a directory)",
     [] { return Files{}; },
     {"dir"}},
    {"SizeNotANumber",
     Source,
     {"slice", "-s", "abc", "src"},
     "'abc' is not a valid floating point value" + kSizeTextHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeTextKeptAsTyped",
     Source,
     {"slice", "-s", " 1 x ", "src"},
     "' 1 x ' is not a valid floating point value" + kSizeTextHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeEmpty",
     Source,
     {"slice", "--size=", "src"},
     "'' is not a valid floating point value" + kSizeTextHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeTooLarge",
     Source,
     {"slice", "-s", "8796093022208", "src"},
     "Invalid floating point operation" + kSizeRangeHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeOverflows",
     Source,
     {"slice", "-s", "2e4926", "src"},
     "Floating point overflow" + kSizeRangeHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeZero",
     Source,
     {"slice", "-s", "0", "--delete", "src"},
     "Floating point division by zero" + kSizeZeroHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"SizeZeroEmptySource",
     [](const Sandbox& box) {
       WriteFile(box / "empty", "");
       return Hold();
     },
     {"slice", "-s", "0", "empty"},
     "Invalid floating point operation" + kSizeZeroHint,
     [] {
       return Files{{"empty", ""}};
     }},
    {"SizeNegative",
     Source,
     {"slice", "-s", "-1", "src"},
     "Chunk size must not be negative" + kSizeZeroHint,
     [] {
       return Files{{"src", kSource}};
     }},
    {"ChunkIsFolder",
     [](const Sandbox& box) {
       Source(box);
       fs::create_directory(box / "src.001");
       return Hold();
     },
     {"slice", "-s", "0.1", "--delete", "src"},
     "Cannot create file src.001 (Is a directory)",
     [] {
       return Files{{"src", kSource}};
     },
     {"src.001"}},
    {"FileSizeLimit",
     Source,
     {"slice", "-s", "0.1", "--delete", "src"},
     "src.000: Stream write error (File too large)" + kFatHint,
     [] {
       return Files{{"src", kSource}};
     },
     {},
     50000},
    // The longest path the system opens, whose first chunk name is one character too long.
    {"ChunkNameTooLong",
     Source,
     {"slice", "--delete", LongPathToSource(4093)},
     "Format result longer than 4096 characters",
     [] {
       return Files{{"src", kSource}};
     }},
};

INSTANTIATE_TEST_SUITE_P(Slice, OperationError, ::testing::ValuesIn(kSliceErrors), LabelOf<ErrorCase>);

Hold SeriesOnDisk(const Sandbox& box) {
  WriteSeries(box, "base");
  return nullptr;
}

// The first line a shell command prints; throws when it fails.
std::string OutputOf(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char line[256] = {};
  if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr) throw std::runtime_error(command + " failed");
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A real loop block device over a file beside the work folder, at `name`
// through a symlink; detached again when the hold goes.
Hold LoopDeviceAt(const Sandbox& box, const std::string& name) {
  fs::path backing = box.Root() / "loop-backing";
  WriteFile(backing, std::string(kChunk, 'd'));
  std::string device = OutputOf("losetup --find --show " + backing.string());
  fs::create_symlink(device, box / name);
  return Hold(new std::string(device), [](void* held) {
    auto* attached = static_cast<std::string*>(held);
    std::system(("losetup -d " + *attached).c_str());
    delete attached;
  });
}

// A listening socket of the test's own at `name`, closed when the hold goes.
Hold SocketAt(const Sandbox& box, const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (box / name).string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind a socket at " + path);
  return Hold(new int(fd), [](void* held) {
    close(*static_cast<int*>(held));
    delete static_cast<int*>(held);
  });
}

// A series whose middle chunk is no regular file, made by `make`.
std::function<Hold(const Sandbox&)> SeriesWithMiddle(const std::function<Hold(const Sandbox&)>& make) {
  return [make](const Sandbox& box) {
    WriteFile(box / "base.000", ChunkOf(0));
    WriteFile(box / "base.002", ChunkOf(2));
    return make(box);
  };
}

Files OuterChunks() { return {{"base.000", ChunkOf(0)}, {"base.002", ChunkOf(2)}}; }

const ErrorCase kUnsliceErrors[] = {
    {"NoChunkZero",
     [](const Sandbox& box) {
       WriteFile(box / "base", "old content");
       WriteFile(box / "base.001", ChunkOf(1));
       return Hold();
     },
     {"unslice", "-d", "base.000"},
     "Cannot open file base.000 (No such file or directory) (the series starts at base.001: add --start 1)",
     [] {
       return Files{{"base", "old content"}, {"base.001", ChunkOf(1)}};
     }},
    // The remains of a join whose deletions went from the first chunk: joining
    // from 001 would replace the whole file with less, so no such advice.
    {"NoChunkZeroWhereTheJoinedFileIsLonger",
     [](const Sandbox& box) {
       WriteFile(box / "base", kSource);
       WriteFile(box / "base.001", ChunkOf(1));
       WriteFile(box / "base.002", ChunkOf(2));
       return Hold();
     },
     {"unslice", "-d", "base.000"},
     "Cannot open file base.000 (No such file or directory)",
     [] {
       return Files{{"base", kSource}, {"base.001", ChunkOf(1)}, {"base.002", ChunkOf(2)}};
     }},
    // Only regular files are chunks: nothing is read from a device, pipe or socket.
    {"ChunkLeadsToABlockDevice",
     SeriesWithMiddle([](const Sandbox& box) { return LoopDeviceAt(box, "base.001"); }),
     {"unslice", "base.000"},
     "Cannot open file base.001",
     OuterChunks,
     {"base.001"}},
    {"ChunkIsAPipe",
     SeriesWithMiddle([](const Sandbox& box) {
       mkfifo((box / "base.001").c_str(), 0644);
       return Hold();
     }),
     {"unslice", "--delete", "base.000"},
     "Cannot open file base.001",
     OuterChunks,
     {"base.001"}},
    {"ChunkIsASocket",
     SeriesWithMiddle([](const Sandbox& box) { return SocketAt(box, "base.001"); }),
     {"unslice", "--delete", "base.000"},
     "Cannot open file base.001",
     OuterChunks,
     {"base.001"}},
    {"JoinedIsFolder",
     [](const Sandbox& box) {
       SeriesOnDisk(box);
       fs::create_directory(box / "base");
       return Hold();
     },
     {"unslice", "--delete", "base.000"},
     "Cannot create file base (Is a directory)",
     [] { return SeriesFiles("base"); },
     {"base"}},
    {"JoinedHeldByAnother",
     [](const Sandbox& box) {
       SeriesOnDisk(box);
       WriteFile(box / "base", "kept whole");
       return Locked(box / "base");
     },
     {"unslice", "--delete", "base.000"},
     "Cannot create file base (held by another program)",
     [] {
       return With(SeriesFiles("base"), {{"base", "kept whole"}});
     }},
    {"ChunkHeldByAnother",
     [](const Sandbox& box) {
       SeriesOnDisk(box);
       return Locked(box / "base.001");
     },
     {"unslice", "--delete", "base.000"},
     "Cannot open file base.001 (held by another program)",
     [] { return SeriesFiles("base"); }},
    {"FileSizeLimit",
     SeriesOnDisk,
     {"unslice", "--delete", "base.000"},
     "base: Stream write error (File too large)",
     [] { return SeriesFiles("base"); },
     {},
     150000},
    {"TitleTooLong",
     SeriesOnDisk,
     {"unslice", std::string(4080, 'b') + ".000"},
     "Format result longer than 4096 characters",
     [] { return SeriesFiles("base"); }},
    {"LongestTitle",
     SeriesOnDisk,
     {"unslice", std::string(4079, 'b') + ".000"},
     "Cannot open file " + std::string(4079, 'b') + ".000 (No such file or directory)",
     [] { return SeriesFiles("base"); }},
};

INSTANTIATE_TEST_SUITE_P(Unslice, OperationError, ::testing::ValuesIn(kUnsliceErrors), LabelOf<ErrorCase>);

// A missing file's name in the message is written as cat writes it in its own,
// in the locale the program runs in.
struct MissingNameCase {
  const char* label;
  std::string locale;
  std::string name;
};

void PrintTo(const MissingNameCase& c, std::ostream* out) { *out << c.label; }

class NameAsCatWritesIt : public ::testing::TestWithParam<MissingNameCase> {};

TEST_P(NameAsCatWritesIt, InTheMessageOfAMissingSource) {
  const MissingNameCase& c = GetParam();
  Sandbox box;
  RunOptions options{box.Work(), {"LC_ALL=" + c.locale}, {}};
  Outcome cat = RunProgram({"cat", "--", c.name}, options, box.Root());
  std::string prefix = "cat: ", suffix = ": No such file or directory\n";
  ASSERT_TRUE(cat.err.starts_with(prefix) && cat.err.ends_with(suffix)) << cat.err;
  std::string written = cat.err.substr(prefix.size(), cat.err.size() - prefix.size() - suffix.size());

  Outcome outcome = RunProgram(Cli({"slice", "--", c.name}), options, box.Root());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: Cannot open file " + written + " (No such file or directory).\n");
}

// How cat writes name in its message of a file that is not there.
std::string AsCatWritesIt(const std::string& name, const RunOptions& options, const fs::path& captureFolder) {
  Outcome cat = RunProgram({"cat", "--", name}, options, captureFolder);
  std::string prefix = "cat: ", suffix = ": No such file or directory\n";
  if (!cat.err.starts_with(prefix) || !cat.err.ends_with(suffix)) return "cat wrote " + cat.err;
  return cat.err.substr(prefix.size(), cat.err.size() - prefix.size() - suffix.size());
}

TEST_P(NameAsCatWritesIt, InTheNoticeOfTheChunksAResliceRemoves) {
  const MissingNameCase& c = GetParam();
  Sandbox box;
  RunOptions options{box.Work(), {"LC_ALL=" + c.locale}, {}};
  WriteFile(box / c.name, "abc");
  ASSERT_EQ(RunProgram(Cli({"slice", "-b", "1", "--", c.name}), options, box.Root()).exitCode, 0);
  WriteFile(box / c.name, "a");
  Outcome outcome = RunProgram(Cli({"slice", "-b", "1", "--", c.name}), options, box.Root());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "varnop-cli: " + AsCatWritesIt(c.name + ".001", options, box.Root()) + " to " +
                             AsCatWritesIt(c.name + ".002", options, box.Root()) +
                             " of an earlier series were removed.\n");
}

INSTANTIATE_TEST_SUITE_P(Names, NameAsCatWritesIt,
                         ::testing::Values(MissingNameCase{"C1Control", "C.UTF-8",
                                                           "a\xc2\x9b"
                                                           "b"},
                                           MissingNameCase{"NotUtf8", "C.UTF-8",
                                                           "a\xff\xfe"
                                                           "b"},
                                           MissingNameCase{"Escape", "C.UTF-8", "a\x1b[31mb"},
                                           MissingNameCase{"LeadingNewline", "C.UTF-8", "\nx"},
                                           MissingNameCase{"Utf8InUtf8", "C.UTF-8", "f\xc3\xbcr"},
                                           MissingNameCase{"Utf8InAscii", "C", "f\xc3\xbcr"}),
                         LabelOf<MissingNameCase>);

}  // namespace
}  // namespace varnop::clitest
