// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// An error in words: the message, the file it leaves unnamed and the system's
// reason, for errors as the operations raise them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>

#include "TestSupport.h"
#include "chunks/operations/Slice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"

namespace varnop {
namespace {

// Checks how a raised Error is turned into words, at three levels: ErrorDetail and Described on
// single raised errors, the same detail after a real failed slice, and ErrorHint for advice on
// what to do next. The two tables hold a callable that raises and the exact text expected; the
// parameterized tests call it, catch the Error and compare. The slice test instead changes
// process-wide state, the file size limit and the SIGXFSZ handler, and puts both back before it
// checks anything.
struct TextCase {
  // Also becomes the test's name through the generator below, so it must be unique and hold only
  // letters, digits or underscores.
  const char* name;
  void (*raise)();
  // File and reason joined by ": " for read and write errors, but the reason alone where the
  // message already names the file.
  const char* detail;
  const char* described;
};
void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, SaysTheFileOnceAndTheReason) {
  const TextCase& c = GetParam();
  try {
    // Has to throw: FAIL() returns from the test body without an exception, so the catch below
    // can't mistake it for a raised error.
    c.raise();
    FAIL() << "nothing raised";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorDetail(error), c.detail);
    EXPECT_EQ(Described(error), c.described);
  }
}

// EWOULDBLOCK is the one code here with wording of its own; the other reasons are the system's
// texts in English, so the rows depend on the message locale.
INSTANTIATE_TEST_SUITE_P(
    ErrorText, ErrorTextTest,
    ::testing::Values(TextCase{"WriteErrorNamesFileAndReason", [] { RaiseWriteError("movie.avi.001", ENOSPC); },
                               "movie.avi.001: No space left on device",
                               "movie.avi.001: Stream write error (No space left on device)"},
                      TextCase{"ReadErrorWithoutReason", [] { RaiseReadError("movie.avi"); }, "movie.avi",
                               "movie.avi: Stream read error"},
                      TextCase{"OpenErrorNamesTheFileInItsMessage", [] { RaiseCannotOpen("movie.avi", ENOENT); },
                               "No such file or directory", "Cannot open file movie.avi (No such file or directory)"},
                      TextCase{"CreateErrorNamesTheFileInItsMessage", [] { RaiseCannotCreate("out/x.000", EACCES); },
                               "Permission denied", "Cannot create file out/x.000 (Permission denied)"},
                      TextCase{"RefusedLockSaysInUse", [] { RaiseCannotOpen("a.000", EWOULDBLOCK); },
                               "held by another program", "Cannot open file a.000 (held by another program)"},
                      TextCase{"NoFileNoReason", [] { RaiseZeroDivide(); }, "", "Floating point division by zero"}),
    [](const auto& row) { return std::string(row.param.name); });

// A real limit on the size of files: the chunk that passes it is named, with
// the system's words. The limit is this process's own for the run, as the
// ignored SIGXFSZ turns passing it into a failed write.
TEST(ErrorTextOfARun, FileSizeLimitPassedByAChunk) {
  test::TempDir dir;
  std::string source = dir / "source.bin";
  // The temporary stream closes at the end of the statement, so all 300000 bytes are on disk
  // before the limit drops below that size.
  std::ofstream(source, std::ios::binary) << std::string(300000, 'x');
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  // Copying keeps the hard limit, which lets the soft limit be raised again afterwards without
  // privileges.
  rlimit lowered = before;
  // Must stay below the chunk size: the first chunk wants 200000 bytes and fails past 150000.
  lowered.rlim_cur = 150000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  class Quiet : public ProgressSink {
    void StartProgress(const std::string&) override {}
    void SetProgress(const std::string&, int32_t) override {}
    void PumpEvents() override {}
    bool Cancelled() const override { return false; }
  } sink;
  // Both stay empty if nothing is raised, and the check of the message then fails.
  std::string detail, message;
  try {
    RunSlice({.sourcePath = source, .chunkSize = 200000}, sink);
  } catch (const Error& error) {
    message = error.Message();
    detail = ErrorDetail(error);
  }
  // Restored ahead of the expectations, so neither their output nor later tests in this process
  // run under the lowered limit.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(message, "Stream write error");
  // Searched for, not compared whole, because the detail may carry the path of the temporary
  // directory.
  EXPECT_NE(detail.find("File too large"), std::string::npos) << detail;
  EXPECT_NE(detail.find("source.bin"), std::string::npos) << detail;
}

// What to do, as both front ends say it after an error.
struct HintCase {
  const char* name;
  std::function<void()> raise;
  // Empty where no chunk size applies, as in a join or when the size text itself could not be
  // read.
  std::optional<int64_t> chunkSize;
  // The option as the front end spells it, which the expected hint repeats at its end.
  std::string fatChunkSize;
  std::string hint;
};

std::ostream& operator<<(std::ostream& out, const HintCase& c) { return out << c.name; }

class ErrorHintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(ErrorHintTest, SaysWhatToDoWhereTheProgramKnows) {
  const HintCase& c = GetParam();
  try {
    c.raise();
    FAIL() << "nothing raised";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorHint(error, c.chunkSize, c.fatChunkSize), c.hint);
  }
}

const char kMoreThanZero[] = "the chunk size must be more than 0";

// EFBIG brings the FAT32 hint only with a chunk size: 4294967296 is 4 GiB exactly, one byte over
// that limit. An empty hint means there is no advice to give.
INSTANTIATE_TEST_SUITE_P(
    Hints, ErrorHintTest,
    ::testing::Values(HintCase{"ZeroChunkSize", [] { ChunkCount(10, 0); }, 0, "", kMoreThanZero},
                      HintCase{"ZeroChunkSizeOfAnEmptyFile", [] { ChunkCount(0, 0); }, 0, "", kMoreThanZero},
                      HintCase{"SizeTextTooLarge", [] { ChunkSizeFromText("8796093022208", '.'); }, std::nullopt, "",
                               "the chunk size must be less than 8796093022208 MB"},
                      HintCase{"SizeTextNoNumber", [] { ChunkSizeFromText("abc", '.'); }, std::nullopt, "",
                               "the chunk size is a number of megabytes, such as 1.35 or 4095"},
                      HintCase{"FileTooLargeInASlice", [] { RaiseWriteError("f.000", EFBIG); }, 4294967296,
                               "--bytes 4095M", "FAT32 holds files up to 4 GiB less one byte: --bytes 4095M"},
                      HintCase{"FileTooLargeInAJoin", [] { RaiseWriteError("f", EFBIG); }, std::nullopt, "", ""},
                      HintCase{"DiskFull", [] { RaiseWriteError("f.000", ENOSPC); }, 100, "--bytes 4095M", ""},
                      HintCase{"MissingFile", [] { RaiseCannotOpen("f"); }, 100, "--bytes 4095M", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnop
