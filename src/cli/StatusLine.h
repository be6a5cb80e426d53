// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The terminal's progress line, in its own words: what it shows and how it
// fits the width of the terminal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chunks/rules/ProgressSink.h"

namespace varnop::cli {

// The parts of one progress line; an empty part is left out.
struct StatusFields {
  std::string step;     // "chunk 2 of 3"
  std::string percent;  // "33%"
  int32_t barPercent = 0;
  bool bar = true;      // false where no share of the whole is known
  std::string bytes;    // "3.00 GiB of 9.00 GiB"
  std::string rate;     // "412 MiB/s"
  std::string elapsed;  // "0:00:07"
  std::string left;     // "2 min 5 s left"
};

// "[#####.....]" with `width` cells; percents outside 0..100 show as empty or full.
std::string ProgressBar(int32_t percent, int width);

// The step in the line's words: a chunk step reads "chunk 1 of 3", counted
// from 1 whether written or read; the first steps read "starting" and
// "finding chunks". A step the line has no words of its own for reads as the
// core's text.
std::string StepWords(const ProgressStep& step);

// "1 s", "59 s", "2 min 5 s", "1 h 0 min": a duration as a person says it,
// to the second below an hour, to the minute above.
std::string SpokenDuration(int64_t seconds);

// The line in at most `width` characters (no limit when width is 0): the
// parts in their order, two blanks apart, with a bar of 20 cells after the
// percent. Where they do not all fit, the bar goes first, then the elapsed
// time, the rate, the bytes, the time left and the percent; a step that does
// not fit on its own is cut.
std::string FittedLine(const StatusFields& fields, size_t width);

}  // namespace varnop::cli
