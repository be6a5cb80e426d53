// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// What kind of file a name leads to, and with which permission bits the
// outputs are made: sources that are no regular file, and outputs that are
// never more exposed than the bytes they came from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TestSupport.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// Fails the test instead of hanging it when an open would wait for ever.
class Deadline {
public:
  explicit Deadline(unsigned seconds) { alarm(seconds); }
  ~Deadline() { alarm(0); }
};

struct SourceKind {
  std::string name;
  // Makes the source in dir and returns its path.
  std::function<std::string(const TempDir& dir)> make;
};
void PrintTo(const SourceKind& row, std::ostream* out) { *out << row.name; }

class SliceOfASourceThatIsNoFile : public testing::TestWithParam<SourceKind> {};

// A pipe, socket or character device gives no length to cut by, and a file
// under /proc reports none although it has bytes: each is refused at once,
// before any chunk is made, and nothing is deleted.
TEST_P(SliceOfASourceThatIsNoFile, IsRefusedAtOnceWithNothingWritten) {
  TempDir dir;
  std::string source = GetParam().make(dir);
  std::vector<std::string> before = ListFolder(dir.Path());
  RecordingSink sink;
  Deadline deadline(10);
  EXPECT_EQ(Slice(source, 100, true, sink), "EFOpenError: Cannot open file " + source);
  EXPECT_EQ(ListFolder(dir.Path()), before);
  EXPECT_TRUE(Exists(source));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SliceOfASourceThatIsNoFile,
    testing::Values(SourceKind{"PipeWithoutWriter",
                               [](const TempDir& d) {
                                 EXPECT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0) << std::strerror(errno);
                                 return d / "pipe";
                               }},
                    SourceKind{"Socket",
                               [](const TempDir& d) {
                                 sockaddr_un address{};
                                 address.sun_family = AF_UNIX;
                                 std::string path = d / "socket";
                                 std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                                 int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                                 EXPECT_GE(fd, 0) << std::strerror(errno);
                                 EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
                                     << std::strerror(errno);
                                 close(fd);
                                 return path;
                               }},
                    SourceKind{"CharacterDevice",
                               [](const TempDir& d) {
                                 EXPECT_EQ(symlink("/dev/zero", (d / "zero").c_str()), 0) << std::strerror(errno);
                                 return d / "zero";
                               }},
                    SourceKind{"ProcFileWithoutLength",
                               [](const TempDir&) { return std::string("/proc/self/status"); }}),
    [](const testing::TestParamInfo<SourceKind>& param) { return param.param.name; });

TEST(Unslice, AChunkThatIsAPipeIsRefusedWithoutWaiting) {
  TempDir dir;
  WriteFile(dir / "j.000", "first");
  mkfifo((dir / "j.001").c_str(), 0600);
  for (bool deleteChunks : {false, true}) {
    RecordingSink sink;
    Deadline deadline(10);
    EXPECT_EQ(Unslice(dir / "j.000", deleteChunks, sink), "EFOpenError: Cannot open file " + dir / "j.001");
    EXPECT_EQ(ReadFile(dir / "j.000"), "first");
  }
}

// A loop device over a file of known bytes: a real block device, where the
// test runs as root and the system has loop devices.
class LoopDevice {
public:
  explicit LoopDevice(const std::string& backing) {
    std::string command = "losetup --find --show " + backing + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256] = {};
      if (fgets(line, sizeof line, pipe)) path_ = std::string(line, strcspn(line, "\n"));
      pclose(pipe);
    }
  }
  ~LoopDevice() {
    if (!path_.empty()) std::system(("losetup --detach " + path_).c_str());
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// A block device reports no length in its status; its length is where its
// end lies. It is sliced whole, and never removed, even when asked to be.
TEST(Slice, ABlockDeviceIsSlicedToItsRealSizeAndNeverDeleted) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  TempDir dir;
  std::string bytes = RandomBytes(307200, 41);  // whole sectors
  WriteFile(dir / "backing", bytes);
  LoopDevice loop(dir / "backing");
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device could be set up here";
  struct stat device {};
  ASSERT_EQ(stat(loop.Path().c_str(), &device), 0);
  std::string node = dir / "disk";  // a device node of its own, so that the chunks land here
  if (mknod(node.c_str(), S_IFBLK | 0600, device.st_rdev) != 0) GTEST_SKIP() << "mknod is not allowed here";

  RecordingSink sink;
  EXPECT_EQ(Slice(node, 100000, true, sink), "");

  EXPECT_EQ(ReadFile(node + ".000") + ReadFile(node + ".001") + ReadFile(node + ".002") + ReadFile(node + ".003"),
            bytes);
  EXPECT_EQ(ReadFile(node + ".003").size(), 7200u);
  struct stat after {};
  ASSERT_EQ(lstat(node.c_str(), &after), 0) << "the device node was deleted";
  EXPECT_TRUE(S_ISBLK(after.st_mode));
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// Sets the umask for the test's span.
class Umask {
public:
  explicit Umask(mode_t mask) : before_(umask(mask)) {}
  ~Umask() { umask(before_); }

private:
  mode_t before_;
};

struct PermissionCase {
  std::string name;
  mode_t inputMode;           // the source's, or chunk 000's
  mode_t mask;                // the umask
  std::optional<mode_t> old;  // an output there already, with these bits
  mode_t expected;            // the new outputs' bits afterwards
  mode_t expectedOld;         // the older output's bits afterwards
};
void PrintTo(const PermissionCase& row, std::ostream* out) { *out << row.name; }

class OutputPermissions : public testing::TestWithParam<PermissionCase> {};

TEST_P(OutputPermissions, AreNeverWiderThanTheInputs) {
  const PermissionCase& row = GetParam();
  Umask mask(row.mask);
  TempDir dir;
  std::string bytes = RandomBytes(250, 43);
  WriteFile(dir / "s", bytes);
  chmod((dir / "s").c_str(), row.inputMode);
  if (row.old) {
    WriteFile(dir / "s.000", "an older chunk");
    chmod((dir / "s.000").c_str(), *row.old);
  }
  RecordingSink slicing;
  ASSERT_EQ(Slice(dir / "s", 100, false, slicing), "");
  EXPECT_EQ(ModeOf(dir / "s.000"), row.old ? row.expectedOld : row.expected);
  for (const char* chunk : {"s.001", "s.002"}) EXPECT_EQ(ModeOf(dir / chunk), row.expected) << chunk;

  // The join takes chunk 000's bits, with the same rules.
  chmod((dir / "s.000").c_str(), row.inputMode);
  if (row.old)
    chmod((dir / "s").c_str(), *row.old);
  else
    unlink((dir / "s").c_str());
  RecordingSink joining;
  ASSERT_EQ(Unslice(dir / "s.000", false, joining), "");
  EXPECT_EQ(ReadFile(dir / "s"), bytes);
  EXPECT_EQ(ModeOf(dir / "s"), row.old ? row.expectedOld : row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, OutputPermissions,
    testing::Values(PermissionCase{"PrivateInputGivesPrivateOutputs", 0600, 022, std::nullopt, 0600, 0},
                    PermissionCase{"GroupReadableStaysSo", 0640, 022, std::nullopt, 0640, 0},
                    PermissionCase{"UmaskStillApplies", 0666, 077, std::nullopt, 0600, 0},
                    PermissionCase{"OlderWideOutputIsNarrowed", 0600, 022, 0666, 0600, 0600},
                    // A replaced output is a new file: it has the input's bits, as every new output.
                    PermissionCase{"OlderNarrowOutputGetsTheInputsBits", 0644, 022, 0600, 0644, 0644}),
    [](const testing::TestParamInfo<PermissionCase>& param) { return param.param.name; });

}  // namespace
}  // namespace varnop::test
