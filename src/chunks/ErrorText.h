// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// An error in words for a person: the operation's message, the file it
// concerns and the system's reason. Both front ends say it the same way.
#include <string>

#include "chunks/Errors.h"
#include "chunks/ProgressSink.h"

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

// What a run tells when an input it was to delete stays: the file and the
// system's reason ("Cannot delete file movie.avi (Permission denied)").
NoticeText CannotDeleteText(const std::string& path, int errorNumber);

}  // namespace varnop
