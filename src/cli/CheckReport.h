// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// What `varnop-cli check` prints of a checked series: a line per chunk in
// sha256sum's words, then one summary line.
#include <string>

#include "chunks/operations/SeriesCheck.h"

namespace varnop::cli {

// How much the check prints: every line, only those that are not OK (as
// sha256sum --quiet), or nothing (sha256sum --status).
enum class CheckOutput { Every, Quiet, Status };

// The text for stdout and the one for stderr (why a chunk cannot be read).
struct CheckReport {
  std::string out;
  std::string err;
};

// `repair`, when not empty, follows the summary: what the recovery files can do.
CheckReport ReportOf(const SeriesCheck& check, CheckOutput output, const std::string& repair = {});

// The summary line, without its newline: "movie.avi: 61 of 64 chunks sound;
// movie.avi.047 damaged, movie.avi.048 and .050 missing".
std::string SummaryOf(const SeriesCheck& check);

}  // namespace varnop::cli
