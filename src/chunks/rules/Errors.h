// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The errors an operation can raise. Each carries its one-line message, formed
// when it is raised; front ends show it followed by ".".
#include <stdexcept>
#include <string>
#include <utility>

namespace varnop {

class Error : public std::runtime_error {
public:
  // file and errorNumber, when known, tell which file failed and the system's
  // reason (an errno value), so that a front end can say more than the message.
  explicit Error(const std::string& message, std::string file = {}, int errorNumber = 0)
      : std::runtime_error(message), file_(std::move(file)), errorNumber_(errorNumber) {}
  std::string Message() const { return what(); }
  const std::string& File() const { return file_; }
  int ErrorNumber() const { return errorNumber_; }
  // More for a person to know beside the message and the reason, such as
  // every damaged chunk of a series refused for the first; empty when none.
  const std::string& Detail() const { return detail_; }
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

private:
  std::string file_;
  int errorNumber_;
  std::string detail_;
};

#define VARNOP_ERROR_KIND(Kind) \
  class Kind : public Error {   \
  public:                       \
    using Error::Error;         \
  }

VARNOP_ERROR_KIND(EConvertError);
VARNOP_ERROR_KIND(EFOpenError);
VARNOP_ERROR_KIND(EFCreateError);
VARNOP_ERROR_KIND(EReadError);
VARNOP_ERROR_KIND(EWriteError);
VARNOP_ERROR_KIND(EOutOfMemory);
VARNOP_ERROR_KIND(EInvalidOp);
VARNOP_ERROR_KIND(EZeroDivide);
VARNOP_ERROR_KIND(EOverflow);
// A series that is not the file that was sliced: a chunk of a size no slice
// writes, one that does not match its checksum, a checksum file that cannot be read.
VARNOP_ERROR_KIND(ESeriesError);

#undef VARNOP_ERROR_KIND

// Raisers with the fixed texts, so that no call site spells a message of its own.
[[noreturn]] void RaiseNotAFloat(const std::string& text);
[[noreturn]] void RaiseFormatTooLong();
[[noreturn]] void RaiseCannotOpen(const std::string& path, int errorNumber = 0);
[[noreturn]] void RaiseCannotCreate(const std::string& path, int errorNumber = 0);
[[noreturn]] void RaiseReadError(const std::string& path = {}, int errorNumber = 0);
[[noreturn]] void RaiseWriteError(const std::string& path = {}, int errorNumber = 0);
[[noreturn]] void RaiseChangedSinceRead(const std::string& path);
// Its message, for a run that tells it without failing.
std::string ChangedSinceReadMessage(const std::string& path);
[[noreturn]] void RaiseSeriesIncomplete(const std::string& joinedPath);
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseNegativeChunkSize();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseOverflow();

// The message of EOutOfMemory, also for a front end that catches std::bad_alloc.
extern const char kOutOfMemoryMessage[];

}  // namespace varnop
