// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The errors an operation can raise. Each carries its one-line message, formed
// when it is raised; front ends show it followed by ".".
#include <stdexcept>
#include <string>

namespace varnop {

class Error : public std::runtime_error {
public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

#define VARNOP_ERROR_KIND(Kind)                                         \
  class Kind : public Error {                                           \
  public:                                                               \
    explicit Kind(const std::string& message) : Error(message) {}       \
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

#undef VARNOP_ERROR_KIND

// Raisers with the fixed texts, so that no call site spells a message of its own.
[[noreturn]] void RaiseNotAFloat(const std::string& text);
[[noreturn]] void RaiseFormatTooLong();
[[noreturn]] void RaiseCannotOpen(const std::string& path);
[[noreturn]] void RaiseCannotCreate(const std::string& path);
[[noreturn]] void RaiseReadError();
[[noreturn]] void RaiseWriteError();
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseOverflow();

}  // namespace varnop
