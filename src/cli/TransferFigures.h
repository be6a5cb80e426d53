// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The figures a transfer shows beside its bar: bytes done of the total in
// binary units, the current rate and the time since the start.
#include <cstdint>
#include <string>

#include "progress/TimeEstimate.h"

namespace varnop::cli {

// "0 B", "1023 B", "1.00 KiB", "10.5 MiB", "512 GiB": at most three figures,
// in the largest unit of 1024 that the rounded value still reaches.
std::string BinarySize(int64_t bytes);

// "0:00:00", "0:01:05", "27:46:40": hours, minutes and seconds, as a stopwatch shows them.
std::string ElapsedText(int64_t milliseconds);

// Bytes done of a total, measured against ticks from the start. The rate is
// that of the latest stretch of at least kRateStretch milliseconds, or the
// average until one has passed; once all is done, the average of the whole.
class TransferMeter {
public:
  static constexpr Tick kRateStretch = 1000;

  void Start(Tick now);
  void Update(int64_t done, int64_t total, Tick now);
  // False until the first Update since Start: the total is not known yet.
  bool Known() const { return known_; }
  int64_t Done() const { return done_; }
  int64_t Total() const { return total_; }
  // Bytes per second: over the latest stretch of kRateStretch while bytes
  // still come, the run's average before the first stretch and at the end.
  int64_t Rate(Tick now) const;
  Tick Elapsed(Tick now) const { return now - start_; }

private:
  int64_t AverageRate(Tick now) const;

  Tick start_ = 0;
  bool known_ = false;
  int64_t done_ = 0, total_ = 0;
  Tick stretchStart_ = 0;
  int64_t stretchDone_ = 0;
  bool measured_ = false;  // a whole stretch has passed
  int64_t rate_ = 0;       // bytes per second over the latest stretch
};

}  // namespace varnop::cli
