// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// An error in words for a person: the operation's message, the file it
// concerns and the system's reason. Both front ends say it the same way.
#include <cstdint>
#include <optional>
#include <string>

#include "chunks/rules/Errors.h"
#include "chunks/rules/ProgressSink.h"

namespace varnop {

// The system's words for an errno value.
std::string Reason(int errorNumber);

// What the message leaves out: the file, where the message does not name it
// already, and the system's reason, where one is known ("movie.avi.001: No
// space left on device", "No such file or directory", or empty), then the
// error's own detail after ". ".
std::string ErrorDetail(const Error& error);

// One line: the message, the file in front where the message does not name
// it, the reason in brackets after it ("movie.avi.001: Stream write error (No
// space left on device)").
std::string Described(const Error& error);

// What to do about an error where the program knows, in the words both front
// ends give after the message: for a chunk size refused by the arithmetic (no
// file, no system error) the rule it breaks, told by `chunkSize`, the size in
// bytes where the text gave one; for a file larger than its file system holds
// (EFBIG) the largest file of FAT32, with `fatChunkSize` saying how the front
// end writes a chunk size that fits ("--bytes 4095M"; empty where no chunk
// size helps, as in a join). Empty otherwise.
std::string ErrorHint(const Error& error, std::optional<int64_t> chunkSize, const std::string& fatChunkSize);

// What a run tells when an input it was to delete stays: the file and the
// system's reason ("Cannot delete file movie.avi (Permission denied)").
NoticeText CannotDeleteText(const std::string& path, int errorNumber);

}  // namespace varnop
