// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// What a killed run leaves hidden (a staging folder with chunks in it) is
// removed by the next run in that folder, which says so; on FAT it is marked
// hidden for Windows too.
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

const std::string kSource = RandomBytes(5000, 51);

std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : NamesIn(folder))
    if (name.rfind(".varnop-", 0) == 0) hidden.push_back(name);
  return hidden;
}

// The slice of F in folder under strace, logging its openat calls, killed
// (SIGKILL as it enters it) at the call numbered killAt when one is given.
Outcome TracedSlice(const Sandbox& box, const fs::path& folder, const std::string& log, std::optional<int> killAt) {
  std::optional<std::string> kill;
  if (killAt) kill = "openat:signal=SIGKILL:when=" + std::to_string(*killAt);
  return RunProgram(Injected({"slice", "--bytes", "1000", "F"}, "openat", box.Root() / log, kill),
                    {folder, TracedEnvironment(), {}}, box.Root());
}

// Kills a slice of F in folder once it has staged two chunks, as it creates
// the third. Which openat that is, is read from a trial run on a copy of F.
void KillSliceWhileStaging(const Sandbox& box, const fs::path& folder) {
  Sandbox trial;
  WriteFile(trial / "F", ReadFile(folder / "F"));
  ASSERT_EQ(TracedSlice(trial, trial.Work(), "trial.log", std::nullopt).exitCode, 0);
  int call = 0, number = 0;
  for (const std::string& line : Lines(TextIfThere(trial.Root() / "trial.log"))) {
    if (WhatOf(line).rfind("openat(", 0) != 0) continue;
    ++number;
    if (call == 0 && line.find("\"F.002\"") != std::string::npos && line.find("O_CREAT") != std::string::npos)
      call = number;
  }
  ASSERT_GT(call, 0) << "the trial run created no F.002";
  Outcome killed = TracedSlice(box, folder, "killed.log", call);
  ASSERT_NE(killed.exitCode, 0) << killed.err;
}

TEST(Leftovers, AKilledSlicesStagingFolderIsRemovedByTheNextRunThere) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  WriteFile(box / "F", kSource);
  KillSliceWhileStaging(box, box.Work());
  std::vector<std::string> left = Hidden(box.Work());
  ASSERT_EQ(left.size(), 1u) << "the kill leaves the staging folder";
  EXPECT_FALSE(fs::is_empty(box / left[0])) << "with chunks in it";
  WriteFile(box / "G", kSource);
  Outcome next = RunProgram(Cli({"slice", "--bytes", "1000", "G"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err, "varnop-cli: Removed ./" + left[0] + ", left by a run that was cut short.\n");
  EXPECT_EQ(Hidden(box.Work()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(box / "F.000")) << "the killed run put nothing in place";
}

TEST(Leftovers, AKilledSliceOfTheSameSeriesIsClearedByItsNextSlice) {
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  WriteFile(box / "F", kSource);
  KillSliceWhileStaging(box, box.Work());
  std::vector<std::string> left = Hidden(box.Work());
  ASSERT_EQ(left.size(), 1u);
  Outcome next = RunProgram(Cli({"slice", "--bytes", "1000", "F"}), {box.Work(), {}, {}}, box.Root());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err, "varnop-cli: Removed ./" + left[0] + ", left by a run that was cut short.\n");
  EXPECT_EQ(Hidden(box.Work()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(box / "F.004"), kSource.substr(4000));
}

// A FAT file system in an image on a loop device, unmounted and freed on every way out.
class FatMount {
public:
  explicit FatMount(const Sandbox& box) : image_(box.Root() / "fat.img"), folder_(box.Root() / "fat") {
    fs::create_directories(folder_);
    RunOptions here{box.Root(), {}, {}};
    if (RunProgram({"truncate", "-s", "64M", image_.string()}, here, box.Root()).exitCode != 0) return;
    Outcome device = RunProgram({"losetup", "--find", "--show", image_.string()}, here, box.Root());
    if (device.exitCode != 0) return;
    device_ = device.out.substr(0, device.out.find('\n'));
    if (RunProgram({"mkfs.vfat", device_}, here, box.Root()).exitCode != 0) return;
    mounted_ = RunProgram({"mount", "-t", "vfat", device_, folder_.string()}, here, box.Root()).exitCode == 0;
  }
  ~FatMount() {
    RunOptions here{"/", {}, {}};
    if (mounted_) RunProgram({"umount", folder_.string()}, here, image_.parent_path());
    if (!device_.empty()) RunProgram({"losetup", "-d", device_}, here, image_.parent_path());
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool Mounted() const { return mounted_; }
  const fs::path& Folder() const { return folder_; }

private:
  fs::path image_, folder_;
  std::string device_;
  bool mounted_ = false;
};

TEST(Leftovers, AStagingFolderOnFatIsHiddenFromWindowsToo) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  FatMount fat(box);
  if (!fat.Mounted()) GTEST_SKIP() << "no FAT file system on a loop device here";
  WriteFile(fat.Folder() / "F", kSource);
  KillSliceWhileStaging(box, fat.Folder());
  std::vector<std::string> left = Hidden(fat.Folder());
  ASSERT_EQ(left.size(), 1u);
  int fd = open((fat.Folder() / left[0]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint32_t attributes = 0;
  EXPECT_EQ(ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes), 0);
  close(fd);
  EXPECT_NE(attributes & ATTR_HIDDEN, 0u) << "the staging folder is not marked hidden";
  Outcome next = RunProgram(Cli({"slice", "--bytes", "1000", "F"}), {fat.Folder(), {}, {}}, box.Root());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(Hidden(fat.Folder()), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnop::clitest
