// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Fixtures shared by the core's tests: real files in a fresh folder, a sink
// that records every call, and a child process for faults that need one.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chunks/checksums/RecoveryRun.h"
#include "chunks/files/FileServices.h"
#include "chunks/operations/Repair.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ProgressSink.h"
#include "support/TestFiles.h"

namespace varnop::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  // In another folder than the system's temporary one (another file system).
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The SHA-256 of the bytes, in hex, as our own hashing gives it.
std::string HashOf(const std::string& bytes);

// A file created or emptied for writing, positioned at its start; EFCreateError naming it when it cannot be.
File CreateForWriting(const std::string& path);

bool Exists(const std::string& path);  // any kind of entry, dangling symlinks included
// The text with its first `placeholder` replaced by value, for expected messages.
std::string Expand(std::string text, const std::string& placeholder, const std::string& value);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// How many descriptors this process has open now.
int OpenDescriptors();

// Records each sink call as a line: "Start <title>", "Set <text> <percent>",
// "Pump"; a Cancelled read is "Cancelled?" and answers true from the pump
// numbered cancelAtPump (1-based) on. onPump runs inside each PumpEvents with
// the pump's number, to change the disk between two chunks.
class RecordingSink : public ProgressSink {
public:
  void StartProgress(const std::string& title) override;
  void SetProgress(const std::string& text, int32_t percent) override;
  void PumpEvents() override;
  bool Cancelled() const override;
  void Notice(const NoticeText& notice) override { notices.push_back(notice.Line()); }

  mutable std::vector<std::string> calls;  // Cancelled() is const but logs too
  std::vector<std::string> notices;        // the Notice texts, kept apart from the calls
  int cancelAtPump = 0;
  std::function<void(int pump)> onPump;
  int pumps = 0;
  // The percents of the "Set" calls, in order.
  std::vector<int32_t> percents;
};

// What a function run in a child process raised: its error kind, message and
// system error number, "ok" when it returned, or "signal N" when the child was killed.
struct ChildOutcome {
  std::string kind;
  std::string message;
  int errorNumber = 0;
};
// Runs body in a child set up as the programs are, its files limited to fileSizeLimit bytes.
ChildOutcome RunInChildWithFileLimit(const std::function<void()>& body, uint64_t fileSizeLimit);

// Runs the operation and returns what it raised as "<kind>: <message>", or ""
// when it returned; checks that it left no descriptor open.
std::string Slice(const std::string& path, int32_t chunkSize, bool deleteSource, RecordingSink& sink);
std::string Unslice(const std::string& chunk, bool deleteChunks, RecordingSink& sink);
std::string Slice(const SliceRequest& request, RecordingSink& sink);
std::string Unslice(const UnsliceRequest& request, RecordingSink& sink);
std::string Repair(const RepairRequest& request, RecordingSink& sink);

// The error kind's name, for comparing what was raised.
std::string ErrorKind(const std::exception& error);

}  // namespace varnop::test
