// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/rules/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace varnop {
namespace {

bool MessageNamesTheFile(const Error& error) {
  return !error.File().empty() && error.Message().find(error.File()) != std::string::npos;
}

// The file the message leaves unnamed, or empty.
std::string UnnamedFile(const Error& error) { return MessageNamesTheFile(error) ? std::string() : error.File(); }

}  // namespace

std::string Reason(int errorNumber) {
  // A refused lock says "try again" in the system's words, which helps nobody:
  // the file is in use.
  if (errorNumber == EWOULDBLOCK) return "held by another program";
  return std::strerror(errorNumber);
}

namespace {

std::string FileAndReason(const Error& error) {
  std::string file = UnnamedFile(error);
  std::string reason = error.ErrorNumber() != 0 ? Reason(error.ErrorNumber()) : std::string();
  if (file.empty() || reason.empty()) return file + reason;
  return file + ": " + reason;
}

}  // namespace

std::string ErrorDetail(const Error& error) {
  std::string text = FileAndReason(error);
  if (error.Detail().empty()) return text;
  return text.empty() ? error.Detail() : text + ". " + error.Detail();
}

std::string Described(const Error& error) {
  std::string text = error.Message();
  std::string file = UnnamedFile(error);
  if (!file.empty()) text = file + ": " + text;
  if (error.ErrorNumber() != 0) text += " (" + Reason(error.ErrorNumber()) + ")";
  return text;
}

std::string ErrorHint(const Error& error, std::optional<int64_t> chunkSize, const std::string& fatChunkSize) {
  if (error.ErrorNumber() == EFBIG)
    return fatChunkSize.empty() ? std::string() : "FAT32 holds files up to 4 GiB less one byte: " + fatChunkSize;
  if (!error.File().empty() || error.ErrorNumber() != 0) return {};
  bool convert = dynamic_cast<const EConvertError*>(&error) != nullptr;
  // A negative size is refused by a text of its own, as a conversion error.
  if (convert)
    return error.Message().starts_with("Chunk size") ? "the chunk size must be more than 0"
                                                     : "the chunk size is a number of megabytes, such as 1.35 or 4095";
  bool arithmetic = dynamic_cast<const EZeroDivide*>(&error) != nullptr ||
                    dynamic_cast<const EInvalidOp*>(&error) != nullptr ||
                    dynamic_cast<const EOverflow*>(&error) != nullptr;
  if (!arithmetic) return {};
  // A size that was read and is no size of a chunk; one past the range is never read.
  if (chunkSize && *chunkSize <= 0) return "the chunk size must be more than 0";
  return "the chunk size must be less than 8796093022208 MB";
}

NoticeText CannotDeleteText(const std::string& path, int errorNumber) {
  return {"Cannot delete file " + path, Reason(errorNumber), {path}};
}

}  // namespace varnop
