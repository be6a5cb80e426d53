// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/CheckReport.h"

#include "chunks/checksums/ChecksumFile.h"
#include "cli/Quoting.h"

namespace varnop::cli {
namespace {

// What a chunk's line says of it after "NAME: ".
std::string WordsFor(const CheckedName& name, const SeriesCheck& check) {
  // A wrong size carries its reason within the line itself, while an unreadable chunk shows only
  // the fixed words here and leaves its reason to AddLine, which sends it to stderr.
  switch (name.verdict) {
    case CheckVerdict::Sound: return "OK";
    case CheckVerdict::Damaged: return "FAILED";
    case CheckVerdict::Unreadable: return "FAILED open or read";
    case CheckVerdict::Missing: return "MISSING";
    case CheckVerdict::Unlisted: return "not listed in " + QuotedName(check.checksumPath);
    case CheckVerdict::Present: return "present";
    case CheckVerdict::WrongSize: return "WRONG SIZE (" + name.reason + ")";
  }
  // With no default label above, a compiler can warn when a verdict has no case; such a verdict
  // would print nothing after the colon.
  return {};
}

// An unlisted chunk does not count as OK, so it keeps its line under Quiet.
bool IsOk(const CheckedName& name) {
  return name.verdict == CheckVerdict::Sound || name.verdict == CheckVerdict::Present;
}

void AddLine(CheckReport& report, const CheckedName& name, const SeriesCheck& check, CheckOutput output) {
  if (output == CheckOutput::Quiet && IsOk(name)) return;
  report.out += QuotedName(name.path) + ": " + WordsFor(name, check) + "\n";
  if (name.verdict == CheckVerdict::Unreadable)
    report.err += "varnop-cli: " + QuotedName(name.path) + ": " + name.reason + "\n";
}

std::string CountText(const SeriesCheck& check) {
  std::string of = " of " + std::to_string(check.SeriesCount()) + " chunks ";
  if (check.Verified()) return std::to_string(check.Counted(CheckVerdict::Sound)) + of + "sound";
  // Without verification, whatever is not missing counts as there, even a chunk of the wrong size:
  // 64 in the series less 3 missing gives "61 of 64 chunks present".
  int64_t there = check.SeriesCount() - check.Counted(CheckVerdict::Missing);
  return std::to_string(there) + of + "present";
}

}  // namespace

std::string SummaryOf(const SeriesCheck& check) {
  std::string problems = ProblemsText(check, [](const std::string& name) { return QuotedName(name); });
  return QuotedName(check.basePath) + ": " + CountText(check) + (problems.empty() ? "" : "; " + problems);
}

CheckReport ReportOf(const SeriesCheck& check, CheckOutput output, const std::string& repair) {
  CheckReport report;
  // Leaves before AddLine can run, so the reasons meant for stderr are dropped too.
  if (output == CheckOutput::Status) return report;
  for (const CheckedName& chunk : check.chunks) AddLine(report, chunk, check, output);
  if (check.whole) AddLine(report, *check.whole, check, output);
  // Unlisted chunks are counted apart from Sound(), so that one of them is enough to bring the
  // summary out under Quiet.
  bool sound = check.Sound() && check.Counted(CheckVerdict::Unlisted) == 0;
  if (output == CheckOutput::Every || !sound)
    report.out += SummaryOf(check) + (repair.empty() ? "" : "; " + repair) + "\n";
  // Not tied to the output mode: Quiet prints this as well, even when it has dropped each chunk's
  // line.
  if (!check.Verified())
    report.out += QuotedName(check.basePath) + ": the bytes were not verified (no checksum file " +
                  QuotedName(ChecksumPathOf(check.basePath)) + " lists the chunks)\n";
  return report;
}

}  // namespace varnop::cli
