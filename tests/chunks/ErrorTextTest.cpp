// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// An error in words: the message, the file it leaves unnamed and the system's
// reason, for errors as the operations raise them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "chunks/ErrorText.h"
#include "chunks/Slice.h"
#include "TestSupport.h"

namespace varnop {
namespace {

struct TextCase {
  const char* name;
  void (*raise)();
  const char* detail;
  const char* described;
};

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, SaysTheFileOnceAndTheReason) {
  const TextCase& c = GetParam();
  try {
    c.raise();
    FAIL() << "nothing raised";
  } catch (const Error& error) {
    EXPECT_EQ(ErrorDetail(error), c.detail);
    EXPECT_EQ(Described(error), c.described);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ErrorText, ErrorTextTest,
    ::testing::Values(
        TextCase{"WriteErrorNamesFileAndReason", [] { RaiseWriteError("movie.avi.001", ENOSPC); },
                 "movie.avi.001: No space left on device", "movie.avi.001: Stream write error (No space left on device)"},
        TextCase{"ReadErrorWithoutReason", [] { RaiseReadError("movie.avi"); }, "movie.avi",
                 "movie.avi: Stream read error"},
        TextCase{"OpenErrorNamesTheFileInItsMessage", [] { RaiseCannotOpen("movie.avi", ENOENT); },
                 "No such file or directory", "Cannot open file movie.avi (No such file or directory)"},
        TextCase{"CreateErrorNamesTheFileInItsMessage", [] { RaiseCannotCreate("out/x.000", EACCES); },
                 "Permission denied", "Cannot create file out/x.000 (Permission denied)"},
        TextCase{"RefusedLockSaysInUse", [] { RaiseCannotOpen("a.000", EWOULDBLOCK); }, "held by another program",
                 "Cannot open file a.000 (held by another program)"},
        TextCase{"NoFileNoReason", [] { RaiseZeroDivide(); }, "", "Floating point division by zero"}),
    [](const auto& row) { return std::string(row.param.name); });

// A real full disk: the chunk that cannot be written is named, with the system's words.
TEST(ErrorTextOfARun, FullDeviceWhereAChunkGoes) {
  test::TempDir dir;
  std::string source = dir / "source.bin";
  std::ofstream(source, std::ios::binary) << std::string(3000, 'x');
  ASSERT_EQ(symlink("/dev/full", (source + ".001").c_str()), 0);
  class Quiet : public ProgressSink {
    void StartProgress(const std::string&) override {}
    void SetProgress(const std::string&, int32_t) override {}
    void PumpEvents() override {}
    bool Cancelled() const override { return false; }
  } sink;
  try {
    RunSlice({.sourcePath = source, .chunkSize = 1000}, sink);
    FAIL() << "the full device took the chunk";
  } catch (const Error& error) {
    EXPECT_EQ(error.Message(), "Stream write error");
    EXPECT_NE(ErrorDetail(error).find("No space left on device"), std::string::npos) << ErrorDetail(error);
    EXPECT_NE(ErrorDetail(error).find("source.bin.001"), std::string::npos) << ErrorDetail(error);
  }
}

}  // namespace
}  // namespace varnop
