// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// A FAT stick as Linux reaches it without a kernel driver: a FAT image
// mounted through FUSE (fusefat), which refuses to lengthen a file by
// ftruncate. A sparse source is sliced onto it whole all the same.
#include <sys/statfs.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnop::clitest
