// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// A FAT stick as Linux reaches it without a kernel driver: a FAT image
// mounted through FUSE (fusefat), which refuses to lengthen a file by
// ftruncate. A sparse source is sliced onto it whole all the same.
#include <sys/statfs.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr long kFuseMagic = 0x65735546;

bool IsFuseMount(const fs::path& folder) {
  struct statfs status {};
  return statfs(folder.c_str(), &status) == 0 && status.f_type == kFuseMagic;
}

// A fresh FAT image under the sandbox, mounted through fusefat by a child of
// this test at `Folder()` while it lives; unmounted again on every way out,
// and the child reaped (killed by its pid should it outlive the unmount).
class FatStick {
public:
  explicit FatStick(const Sandbox& box) : image_(box.Root() / "stick.img"), folder_(box.Root() / "stick") {
    fs::create_directory(folder_);
    RunProgram({"truncate", "-s", "64M", image_.string()}, {box.Root(), {}, {}}, box.Root());
    Outcome made = RunProgram({"mkfs.vfat", image_.string()}, {box.Root(), {}, {}}, box.Root());
    if (made.exitCode != 0) return;
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"fusefat", "-f", "-o", "rw+", image_.string(), folder_.string()},
        RunOptions{box.Root(), {}, {}}, box.Root());
    mounted_ = WaitUntil([&] { return IsFuseMount(folder_) || !daemon_->Running(); }, 10) && IsFuseMount(folder_);
  }
  ~FatStick() {
    if (mounted_) RunProgram({"umount", folder_.string()}, {folder_.parent_path(), {}, {}}, folder_.parent_path());
    if (daemon_) WaitUntil([&] { return !daemon_->Running(); }, 10);
    daemon_.reset();  // kills and reaps a daemon still running
  }
  FatStick(const FatStick&) = delete;
  FatStick& operator=(const FatStick&) = delete;

  bool Mounted() const { return mounted_; }
  const fs::path& Folder() const { return folder_; }

private:
  fs::path image_, folder_;
  std::unique_ptr<Child> daemon_;
  bool mounted_ = false;
};

TEST(FatStick, ASparseImageIsSlicedOntoItWhole) {
  Sandbox box;
  // A disk image as a virtual machine leaves it: data, then a long hole to its end.
  std::string data = RandomBytes(200000, 41);
  WriteFile(box / "disk.img", data);
  fs::resize_file(box / "disk.img", 3 * 1048576 + 100);
  std::string source = ReadFile(box / "disk.img");
  FatStick stick(box);
  ASSERT_TRUE(stick.Mounted()) << "fusefat could not mount the image";

  Outcome outcome = RunProgram(Cli({"slice", "-b", "1M", "-t", stick.Folder().string(), "disk.img"}),
                               {box.Work(), {}, {}}, box.Root());

  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  std::map<std::string, std::string> chunks = FilesIn(stick.Folder());
  ASSERT_EQ(chunks.size(), 4u) << ::testing::PrintToString(NamesIn(stick.Folder()));
  std::string joined;
  for (const auto& [name, bytes] : chunks) joined += bytes;
  EXPECT_TRUE(joined == source) << "the chunks on the stick are not the image";
  EXPECT_EQ(chunks["disk.img.003"].size(), 100u);
}

// FUSE names no file system of its own: the chunk size is not refused before
// the run, and the write that the limit stops (here the process's file size
// limit, as FAT's 4 GiB would) says what FAT holds. Nothing is left on the stick.
TEST(FatStick, ThroughFuseAChunkOverTheFatLimitFailsOnlyAtTheWriteWithTheHint) {
  Sandbox box;
  // Sparse: long enough that a chunk of 4 GiB is whole, and no room taken.
  WriteFile(box / "huge.img", RandomBytes(4096, 43));
  fs::resize_file(box / "huge.img", 4294967296 + 100);
  FatStick stick(box);
  ASSERT_TRUE(stick.Mounted()) << "fusefat could not mount the image";

  Outcome outcome = RunProgram(Cli({"slice", "-b", "4G", "-t", stick.Folder().string(), "huge.img"}),
                               {box.Work(), {}, 1048576}, box.Root());

  EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
  EXPECT_EQ(outcome.err, "varnop-cli: " + (stick.Folder() / "huge.img.000").string() +
                             ": Stream write error (File too large)"
                             " (FAT32 holds files up to 4 GiB less one byte: --bytes 4095M).\n");
  EXPECT_TRUE(NamesIn(stick.Folder()).empty()) << ::testing::PrintToString(NamesIn(stick.Folder()));
}

// The kernel's FAT driver, which this kernel may lack: a folder that statfs
// reports as vfat (a preloaded shim answers so for it alone, and every other
// call is the real one). A chunk over the largest file FAT holds is refused
// before anything is written; one at the limit, or a shorter source, is not.
struct KernelFatCase {
  const char* name;
  std::string bytes;   // -b
  int64_t sourceSize;  // sparse but for its first bytes
  std::string err;     // after "varnop-cli: ", with DIR for the folder
  int exitCode;
  std::vector<std::string> chunks;  // left in the folder
};

std::ostream& operator<<(std::ostream& out, const KernelFatCase& c) { return out << c.name; }

const std::string kFatHint = " (FAT32 holds files up to 4 GiB less one byte: --bytes 4095M).\n";
constexpr int64_t kOverFat = 4294967296 + 100;

class KernelFatTest : public ::testing::TestWithParam<KernelFatCase> {};

TEST_P(KernelFatTest, RefusesAChunkOverTheLimitBeforeWriting) {
  const KernelFatCase& c = GetParam();
  Sandbox box;
  WriteFile(box / "src.img", RandomBytes(4096, 47));
  fs::resize_file(box / "src.img", static_cast<uintmax_t>(c.sourceSize));
  fs::path folder = box.Root() / "fat";
  fs::create_directory(folder);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // A sanitizer build's runtime must otherwise come first of all libraries.
  std::string asan = std::string(sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "") +
                     "verify_asan_link_order=0";
  // The process's file size limit stands in for FAT's at the write: no 4 GiB are written.
  RunOptions options{box.Work(),
                     {std::string("LD_PRELOAD=") + VARNOP_FAT_TYPE_SHIM, "VARNOP_TEST_FAT_FOLDER=" + folder.string(),
                      "ASAN_OPTIONS=" + asan},
                     1048576};

  Outcome outcome = RunProgram(Cli({"slice", "-b", c.bytes, "-t", folder.string(), "src.img"}), options, box.Root());

  std::string err = c.err;
  if (size_t at = err.find("DIR"); at != std::string::npos) err.replace(at, 3, folder.string());
  EXPECT_EQ(outcome.err, err.empty() ? "" : "varnop-cli: " + err);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(NamesIn(folder), c.chunks);
}

INSTANTIATE_TEST_SUITE_P(
    Fat, KernelFatTest,
    ::testing::Values(
        KernelFatCase{"OneByteOver",
                      "4294967296",
                      kOverFat,
                      "Cannot create file DIR/src.img.000 (File too large)" + kFatHint,
                      1,
                      {}},
        KernelFatCase{
            "FarOver", "1T", kOverFat, "Cannot create file DIR/src.img.000 (File too large)" + kFatHint, 1, {}},
        // Not refused: the write stops at the process's limit, with the same hint.
        KernelFatCase{"AtTheLimit",
                      "4294967295",
                      kOverFat,
                      "DIR/src.img.000: Stream write error (File too large)" + kFatHint,
                      1,
                      {}},
        KernelFatCase{"SourceShorterThanTheChunkSize", "4294967296", 10000, "", 0, {"src.img.000"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnop::clitest
