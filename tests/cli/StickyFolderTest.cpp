// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// A folder everyone may write in, with the sticky bit, as /tmp is: another
// user plants names where root's outputs go. Root must neither write through
// them nor take the names from that user. The kernel's own protections of
// such folders (fs.protected_symlinks, fs.protected_regular) are turned off
// for the test, as some systems have them, and put back afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "CliSupport.h"

namespace varnop::clitest {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// Sets a sysctl under /proc/sys for as long as it lives; puts the old value back.
class Sysctl {
public:
  Sysctl(const std::string& name, const std::string& value) : path_("/proc/sys/fs/" + name) {
    std::ifstream in(path_);
    std::getline(in, old_);
    ok_ = !old_.empty() && Write(value);
  }
  ~Sysctl() {
    if (ok_) Write(old_);
  }
  bool Ok() const { return ok_; }

private:
  bool Write(const std::string& value) const {
    std::ofstream out(path_);
    out << value << "\n";
    out.flush();
    return static_cast<bool>(out);
  }
  std::string path_;
  std::string old_;
  bool ok_ = false;
};

// A sticky folder of everyone's, removed with everything in it.
class StickyFolder {
public:
  StickyFolder() {
    std::string pattern = (fs::temp_directory_path() / "varnop-sticky-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    chmod(path_.c_str(), 01777);
  }
  ~StickyFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

// Runs a shell command as the other user.
void AsOtherUser(const std::string& command) {
  std::string line = "setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherUser) +
                     " --clear-groups sh -c '" + command + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

struct Planted {
  const char* label;
  // Run as the other user in the folder, SECRET standing for root's file; F.000
  // is the first name root's slice puts a chunk under.
  const char* plant;
  bool deleteSource;
};

void PrintTo(const Planted& c, std::ostream* out) { *out << c.label; }

class OtherUsersNames : public ::testing::TestWithParam<Planted> {};

TEST_P(OtherUsersNames, AreRefusedAndKeptAsTheyWere) {
  const Planted& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
  Sysctl symlinks("protected_symlinks", "0");
  Sysctl regular("protected_regular", "0");
  if (!symlinks.Ok() || !regular.Ok()) GTEST_SKIP() << "the kernel's protections cannot be turned off here";
  StickyFolder folder;
  Sandbox secretBox;
  fs::path secret = secretBox / "secret";
  WriteFile(secret, "root's own");
  const std::string source = RandomBytes(300000, 5);
  WriteFile(folder.Path() / "F", source);
  chmod((folder.Path() / "F").c_str(), 0600);
  std::string plant = c.plant;
  if (size_t at = plant.find("SECRET"); at != std::string::npos) plant.replace(at, 6, secret.string());
  AsOtherUser("cd " + folder.Path().string() + " && " + plant);
  std::map<std::string, std::string> planted = FilesIn(folder.Path());

  std::vector<std::string> arguments{"slice", "--size", "0.1", "F"};
  if (c.deleteSource) arguments.insert(arguments.begin() + 1, "--delete");
  Outcome outcome = RunProgram(Cli(arguments), {folder.Path(), {}, {}}, secretBox.Root());

  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "varnop-cli: Cannot create file F.000 (Operation not permitted).\n");
  EXPECT_EQ(ReadFile(secret), "root's own") << "written through the other user's link";
  EXPECT_TRUE(FilesIn(folder.Path()) == planted)
      << "a file changed: " << ::testing::PrintToString(NamesIn(folder.Path()));
  EXPECT_EQ(ReadFile(folder.Path() / "F"), source);
  struct stat status {};
  ASSERT_EQ(lstat((folder.Path() / "F.000").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOtherUser) << "the other user's name was taken";
}

INSTANTIATE_TEST_SUITE_P(StickyFolders, OtherUsersNames,
                         ::testing::Values(Planted{"SymlinkToRootsFile", "ln -s SECRET F.000", false},
                                           Planted{"SymlinkToRootsFileWithDelete", "ln -s SECRET F.000", true},
                                           Planted{"FileOfTheirOwn", "echo theirs > F.000 && chmod 666 F.000", false},
                                           Planted{"FileOfTheirOwnWithDelete", "echo theirs > F.000 && chmod 666 F.000",
                                                   true}),
                         LabelOf<Planted>);

// A join in such a folder follows a symlink at a chunk name only where the
// kernel's rule for it would, whatever the system is set to: the link is the
// runner's own or the folder owner's. Another user's link to a file of root's
// would otherwise put root's bytes into a joined file.
struct LinkedChunk {
  const char* label;
  const char* protectedSymlinks;  // the sysctl's value during the run
  bool linkIsRoots;               // else the other user's
  bool folderIsTheOthers;         // the other user owns the sticky folder
  bool followed;
};

void PrintTo(const LinkedChunk& c, std::ostream* out) { *out << c.label; }

class LinksAtChunkNames : public ::testing::TestWithParam<LinkedChunk> {};

TEST_P(LinksAtChunkNames, AreFollowedOnlyWhereTheKernelsRuleWould) {
  const LinkedChunk& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be a second user";
  Sysctl symlinks("protected_symlinks", c.protectedSymlinks);
  if (!symlinks.Ok()) GTEST_SKIP() << "the kernel's protection cannot be set here";
  StickyFolder folder;
  if (c.folderIsTheOthers) {
    ASSERT_EQ(chown(folder.Path().c_str(), kOtherUser, kOtherUser), 0);
  }
  Sandbox secretBox;
  fs::path secret = secretBox / "secret";
  const std::string first = RandomBytes(1000, 6), secretBytes = RandomBytes(1000, 7);
  WriteFile(secret, secretBytes);
  chmod(secret.c_str(), 0600);
  WriteFile(folder.Path() / "F.000", first);
  chmod((folder.Path() / "F.000").c_str(), 0644);
  if (c.linkIsRoots) {
    fs::create_symlink(secret, folder.Path() / "F.001");
  } else {
    AsOtherUser("ln -s " + secret.string() + " " + (folder.Path() / "F.001").string());
  }

  Outcome outcome = RunProgram(Cli({"unslice", "F.000"}), {folder.Path(), {}, {}}, secretBox.Root());

  if (c.followed) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(ReadFile(folder.Path() / "F") == first + secretBytes);
    struct stat joined {};
    ASSERT_EQ(stat((folder.Path() / "F").c_str(), &joined), 0);
    EXPECT_EQ(joined.st_mode & 0777, 0600u) << "the joined file is more readable than a chunk of it";
  } else {
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "varnop-cli: Cannot open file F.001 (Permission denied).\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "F")) << "a joined file was made";
  }
  EXPECT_EQ(ReadFile(secret), secretBytes);
}

INSTANTIATE_TEST_SUITE_P(StickyFolders, LinksAtChunkNames,
                         ::testing::Values(LinkedChunk{"OtherUsersLink", "0", false, false, false},
                                           LinkedChunk{"OtherUsersLinkWithTheKernelsProtection", "1", false, false,
                                                       false},
                                           LinkedChunk{"RootsOwnLink", "0", true, false, true},
                                           LinkedChunk{"LinkOfTheFoldersOwner", "0", false, true, true}),
                         LabelOf<LinkedChunk>);

}  // namespace
}  // namespace varnop::clitest
