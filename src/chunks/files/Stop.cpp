// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "chunks/files/Stop.h"

#include <atomic>

namespace varnop {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

}  // namespace

void RequestStop() noexcept { stopRequested.store(true, std::memory_order_relaxed); }

bool StopRequested() noexcept { return stopRequested.load(std::memory_order_relaxed); }

}  // namespace varnop
