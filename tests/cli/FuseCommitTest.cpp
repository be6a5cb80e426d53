// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// A slice over an older series on a bindfs mount (FUSE, which can neither
// exchange two names nor promise not to replace one), its commit failing at
// each rename in turn (strace makes that rename fail with EIO): the older
// series stays whole every time, and nothing hidden is left.
#include <unistd.h>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "Tracing.h"

namespace varnop::clitest {
namespace {

const std::string kOlder = RandomBytes(6000, 41);  // six chunks of 1,000 bytes
const std::string kNewer = RandomBytes(4000, 42);  // four: two stale ones after them

// A bindfs mount of a folder of the sandbox over another, unmounted on every way out.
class BindfsMount {
public:
  explicit BindfsMount(const Sandbox& box) : store_(box.Root() / "store"), mount_(box.Root() / "mounted") {
    fs::create_directories(store_);
    fs::create_directories(mount_);
    Outcome mounted = RunProgram({"bindfs", store_.string(), mount_.string()}, {box.Root(), {}, {}}, box.Root());
    mounted_ = mounted.exitCode == 0;
    why_ = mounted.err;
  }
  ~BindfsMount() {
    if (mounted_) RunProgram({"fusermount3", "-u", mount_.string()}, {"/", {}, {}}, store_.parent_path());
  }
  BindfsMount(const BindfsMount&) = delete;
  BindfsMount& operator=(const BindfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const fs::path& Folder() const { return mount_; }

private:
  fs::path store_, mount_;
  bool mounted_ = false;
  std::string why_;
};

std::vector<std::string> FailingRename(int call, const fs::path& log) {
  return Injected({"slice", "--bytes", "1000", "F"}, "renameat,renameat2", log,
                  "renameat:error=EIO:when=" + std::to_string(call));
}

std::map<std::string, std::string> OlderSeries() {
  std::map<std::string, std::string> files{{"F", kNewer}};
  for (size_t index = 0; index < 6; ++index) files["F.00" + std::to_string(index)] = kOlder.substr(index * 1000, 1000);
  return files;
}

class FailedCommitOnFuse : public ::testing::TestWithParam<int> {};

TEST_P(FailedCommitOnFuse, KeepsTheOlderChunks) {
  if (geteuid() != 0) GTEST_SKIP() << "a FUSE mount needs root here";
  if (std::optional<std::string> problem = StraceProblem()) GTEST_SKIP() << *problem;
  Sandbox box;
  BindfsMount mount(box);
  ASSERT_TRUE(mount.Mounted()) << mount.Why();
  const fs::path& folder = mount.Folder();
  for (const auto& [name, bytes] : OlderSeries()) WriteFile(folder / name, bytes);

  Outcome failed =
      RunProgram(FailingRename(GetParam(), box.Root() / "trace.log"), {folder, TracedEnvironment(), {}}, box.Root());
  ASSERT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_EQ(failed.err.rfind("varnop-cli: Cannot create ", 0), 0u) << failed.err;
  ExpectSameFiles(FilesIn(folder), OlderSeries());
  EXPECT_EQ(NamesIn(folder).size(), OlderSeries().size()) << "nothing hidden is left";
}

// Without an exchange or a no-replace rename every rename of the commit is a
// plain one: its record, then each chunk's older file aside and the new one in,
// then the stale chunks aside.
INSTANTIATE_TEST_SUITE_P(EachRename, FailedCommitOnFuse, ::testing::Range(1, 12),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "RenameFails" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace varnop::clitest
