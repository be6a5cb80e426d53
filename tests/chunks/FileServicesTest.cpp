// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "TestSupport.h"
#include "chunks/files/FileServices.h"
#include "chunks/rules/Errors.h"

namespace varnop::test {
namespace {

// Exercises the file primitives on real files: the presence test, opening to read and to write,
// deletion, and how File owns its descriptor and reports failed transfers. Each test works in a
// TempDir of its own. Two tables of rows drive the parameterized tests, and the function stored in
// a row runs inside the test body, on that test's own folder or file. Failed opens, reads and
// writes are expected as exceptions that name the file, while deletion answers with a bool.
struct PresenceCase {
  std::string name;
  std::function<std::string(const TempDir&)> prepare;  // returns the name to test
  bool present;
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct; without it a failing row would be printed as raw bytes.
void PrintTo(const PresenceCase& row, std::ostream* out) { *out << row.name; }

class FilePresence : public testing::TestWithParam<PresenceCase> {};

// The row's prepare runs before FilePresent is called, in an empty folder, so a row meets only the
// entries it made itself.
TEST_P(FilePresence, CountsOnlyNonDirectoriesUnderTheExactName) {
  TempDir dir;
  EXPECT_EQ(FilePresent(GetParam().prepare(dir)), GetParam().present);
}

// Creates a file of one byte and returns its full path, so that a row can make and name it in one
// expression.
std::string Made(const TempDir& dir, const std::string& name) {
  WriteFile(dir / name, "x");
  return dir / name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FilePresence,
    testing::Values(PresenceCase{"RegularFile", [](const TempDir& d) { return Made(d, "f.000"); }, true},
                    PresenceCase{"EmptyFile",
                                 [](const TempDir& d) {
                                   // Zero bytes still make a file: the answer must not depend on
                                   // the size.
                                   WriteFile(d / "e", "");
                                   return d / "e";
                                 },
                                 true},
                    PresenceCase{"Missing", [](const TempDir& d) { return d / "none"; }, false},
                    PresenceCase{"EmptyName", [](const TempDir&) { return std::string(); }, false},
                    PresenceCase{"Directory",
                                 [](const TempDir& d) {
                                   // The name exists, so a bare check for existence would wrongly
                                   // say true.
                                   mkdir((d / "dir").c_str(), 0755);
                                   return d / "dir";
                                 },
                                 false},
                    PresenceCase{"SymlinkToFile",
                                 [](const TempDir& d) {
                                   Made(d, "t");
                                   // The target is relative and is resolved from the link's own
                                   // folder, so "t" leads to the file just made whatever the
                                   // working directory is.
                                   symlink("t", (d / "l").c_str());
                                   return d / "l";
                                 },
                                 true},
                    PresenceCase{"SymlinkToDirectory",
                                 [](const TempDir& d) {
                                   mkdir((d / "t").c_str(), 0755);
                                   // The link is followed and its target judged, hence the same
                                   // answer as for the directory itself.
                                   symlink("t", (d / "l").c_str());
                                   return d / "l";
                                 },
                                 false},
                    PresenceCase{"DanglingSymlink",
                                 [](const TempDir& d) {
                                   // The link exists but its target does not, which counts as
                                   // plain absence; the symlink loop tested further down raises an
                                   // error instead.
                                   symlink("gone", (d / "l").c_str());
                                   return d / "l";
                                 },
                                 false},
                    PresenceCase{"StarMatchesNothingElse",
                                 [](const TempDir& d) {
                                   // Taken as a pattern, a*.000 would match ab.000 and give true.
                                   // Taken literally, no such file exists.
                                   Made(d, "ab.000");
                                   return d / "a*.000";
                                 },
                                 false},
                    PresenceCase{"QuestionMarkMatchesNothingElse",
                                 [](const TempDir& d) {
                                   Made(d, "ab.000");
                                   return d / "a?.000";
                                 },
                                 false},
                    PresenceCase{"OldFileStillCounts",
                                 [](const TempDir& d) {
                                   std::string name = Made(d, "old");
                                   timespec times[2] = {{0, 0}, {0, 0}};  // 1970, before any date a DOS clock can hold
                                   // The first time is the last access and the second the last
                                   // modification; both become zero seconds since the epoch.
                                   utimensat(AT_FDCWD, name.c_str(), times, 0);
                                   return name;
                                 },
                                 true}),
    [](const testing::TestParamInfo<PresenceCase>& param) { return param.param.name; });

// Only "no such file" means absent: a name the system cannot resolve is an
// error, never the end of a series.
TEST(FilePresence, AFailureOfTheSystemIsAnErrorWithItsReason) {
  TempDir dir;
  // Each link points at the other, so resolving either one never reaches a file and the system
  // gives up with ELOOP.
  symlink("loop.b", (dir / "loop.a").c_str());
  symlink("loop.a", (dir / "loop.b").c_str());
  try {
    FilePresent(dir / "loop.a");
    ADD_FAILURE() << "a symlink loop counted as an answer";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + dir / "loop.a");
    EXPECT_EQ(error.File(), dir / "loop.a");
    EXPECT_EQ(error.ErrorNumber(), ELOOP);
  }
}

// Covers a file of 16 bytes and a name not yet there. Size 0 before the write shows that opening
// already emptied the file; had the old bytes stayed, "old" would end as "abcvious content".
TEST(CreateForWriting, CreatesOrEmptiesAndPositionsAtTheStart) {
  TempDir dir;
  WriteFile(dir / "old", "previous content");
  for (const char* name : {"old", "new"}) {
    File file = CreateForWriting(dir / name);
    EXPECT_EQ(file.Size(), 0) << name;
    EXPECT_EQ(file.Write("abc", 3), 3);
    EXPECT_EQ(file.Position(), 3);
  }
  EXPECT_EQ(ReadFile(dir / "old"), "abc");
  EXPECT_EQ(ReadFile(dir / "new"), "abc");
}

TEST(CreateForWriting, FailsWithTheNameForFoldersAndMissingFolders) {
  TempDir dir;
  mkdir((dir / "folder").c_str(), 0755);
  // Three ways to fail: the name is a folder, its parent does not exist, or it is empty.
  // ADD_FAILURE does not end the test, so the remaining names are still tried.
  for (const std::string& name : {dir / "folder", dir / "missing/file", std::string()}) {
    try {
      CreateForWriting(name);
      ADD_FAILURE() << name << " was created";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot create file " + name);
    }
  }
}

// A flock lock belongs to one opening of the file, so a second open in the same process conflicts
// just as another process would. Being refused even beside a shared lock means that the reader
// must hold the file exclusively, and EWOULDBLOCK that it does not wait.
TEST(OpenForReading, RefusesAnyOtherHolder) {
  TempDir dir;
  std::string name = Made(dir, "held");
  for (int otherLock : {LOCK_SH, LOCK_EX}) {
    int other = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, otherLock), 0);
    try {
      OpenForReading(name);
      ADD_FAILURE() << "opened beside lock " << otherLock;
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + name);
      EXPECT_EQ(error.ErrorNumber(), EWOULDBLOCK);
    }
    // Closing the only descriptor of this opening drops its lock, which the next pass and the
    // final open depend on.
    close(other);
  }
  EXPECT_NO_THROW(OpenForReading(name)) << "free again once the other holder closed";
}

TEST(File, ClosesItsDescriptorHoweverItGoes) {
  TempDir dir;
  std::string name = Made(dir, "f");
  // Counted after the file is made, so only descriptors held by File objects can change the
  // number.
  int before = OpenDescriptors();
  {
    File moved;
    {
      File file = OpenForReading(name);
      // The source is destroyed at the next brace and must not close the descriptor it gave away,
      // or the count below would be back at its starting value.
      moved = std::move(file);
    }
    EXPECT_EQ(OpenDescriptors(), before + 1);
    // The new file is opened while the old one is still held; if the assignment did not close the
    // old one, the count would be two above the start.
    moved = OpenForReading(Made(dir, "g"));  // the first one closes here
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DeleteFile, TellsWhetherTheSystemDeleted) {
  TempDir dir;
  std::string name = Made(dir, "f");
  EXPECT_TRUE(DeleteFile(name));
  EXPECT_FALSE(Exists(name));
  EXPECT_FALSE(DeleteFile(name));
  mkdir((dir / "folder").c_str(), 0755);
  // Even an empty folder must be refused, so a removal that also takes folders would fail here.
  EXPECT_FALSE(DeleteFile(dir / "folder"));
}

// A failed read or write is an error with the system's reason, never a short
// count that a caller could take for the end of the file.
struct Transfer {
  const char* label;
  const char* kind;  // the error raised
  int errorNumber;
  // Expected to throw, so the count it would return is ignored.
  std::function<void(File&)> transfer;
  int flags;  // how the file is opened
  // When true, the temporary folder itself is opened instead of a file in it.
  bool folder;
};

void PrintTo(const Transfer& row, std::ostream* out) { *out << row.label; }

class FailedTransfers : public testing::TestWithParam<Transfer> {};

TEST_P(FailedTransfers, RaiseWithTheReason) {
  const Transfer& row = GetParam();
  TempDir dir;
  std::string name = row.folder ? dir.Path() : Made(dir, "f");
  // Opened with the plain system call so that the flags can contradict the transfer; the name
  // handed over is the one the error must report.
  File file(open(name.c_str(), row.flags | O_CLOEXEC), name);
  // A system call on descriptor -1 also reports EBADF, so without this check a failed open could
  // pass for the expected failure.
  ASSERT_TRUE(file.IsOpen());
  try {
    row.transfer(file);
    ADD_FAILURE() << "the failure read as a count";
  } catch (const Error& error) {
    // The catch takes the common base type, so the exact kind has to be compared here.
    EXPECT_EQ(ErrorKind(error), row.kind);
    EXPECT_EQ(error.File(), name);
    EXPECT_EQ(error.ErrorNumber(), row.errorNumber);
  }
}

// Opening a folder for reading succeeds and only the read fails, with EISDIR. In the other two
// rows the descriptor is valid but was opened for the opposite direction, which the system reports
// as EBADF.
INSTANTIATE_TEST_SUITE_P(File, FailedTransfers,
                         testing::Values(Transfer{"ReadOfAFolder", "EReadError", EISDIR,
                                                  [](File& file) {
                                                    char buffer[16];
                                                    file.Read(buffer, sizeof buffer);
                                                  },
                                                  O_RDONLY | O_DIRECTORY, true},
                                         Transfer{"ReadOfAFileOpenOnlyForWriting", "EReadError", EBADF,
                                                  [](File& file) {
                                                    char buffer[16];
                                                    file.Read(buffer, sizeof buffer);
                                                  },
                                                  O_WRONLY, false},
                                         Transfer{"WriteToAFileOpenOnlyForReading", "EWriteError", EBADF,
                                                  [](File& file) { file.Write("abc", 3); }, O_RDONLY, false}),
                         [](const testing::TestParamInfo<Transfer>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace varnop::test
