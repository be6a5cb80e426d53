// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/Errors.h"

namespace varnop {

// Pairs each fixed message with the kind of error it is thrown as. Raisers given a path store it
// in the error, with the errno value where they take one, so that ErrorDetail and Described can
// add the file and the system's reason. ErrorHint looks for a chunk-size cause only in errors that
// carry neither.
const char kOutOfMemoryMessage[] = "Out of memory";

void RaiseNotAFloat(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}
// The 4096 here is plain text and has to be kept equal to kMaxFormatted by hand.
void RaiseFormatTooLong() { throw EConvertError("Format result longer than 4096 characters"); }
void RaiseCannotOpen(const std::string& path, int errorNumber) {
  throw EFOpenError("Cannot open file " + path, path, errorNumber);
}
void RaiseCannotCreate(const std::string& path, int errorNumber) {
  throw EFCreateError("Cannot create file " + path, path, errorNumber);
}
// The message leaves the path out, so Described puts the file in front of it.
void RaiseReadError(const std::string& path, int errorNumber) {
  throw EReadError("Stream read error", path, errorNumber);
}
void RaiseWriteError(const std::string& path, int errorNumber) {
  throw EWriteError("Stream write error", path, errorNumber);
}
std::string ChangedSinceReadMessage(const std::string& path) {
  return "File " + path + " has changed since it was read";
}
void RaiseChangedSinceRead(const std::string& path) { throw EReadError(ChangedSinceReadMessage(path), path); }
void RaiseSeriesIncomplete(const std::string& joinedPath) {
  throw EFCreateError(
      "Cannot create file " + joinedPath + ": it is longer than its chunks and begins with them, so chunks are missing",
      joinedPath);
}
void RaiseOutOfMemory() { throw EOutOfMemory(kOutOfMemoryMessage); }
// ErrorHint tells this error from other conversion errors by its opening words "Chunk size";
// rewording them changes the hint.
void RaiseNegativeChunkSize() { throw EConvertError("Chunk size must not be negative"); }
void RaiseInvalidOp() { throw EInvalidOp("Invalid floating point operation"); }
void RaiseZeroDivide() { throw EZeroDivide("Floating point division by zero"); }
void RaiseOverflow() { throw EOverflow("Floating point overflow"); }

}  // namespace varnop
