// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "StopSignals.h"

#include <csignal>

namespace varnop::cli {
namespace {

volatile std::sig_atomic_t received = 0;

// Both signals are blocked while it runs, so the first one stays the one kept.
void RecordStop(int signal) {
  if (received == 0) received = signal;
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return received; }

}  // namespace varnop::cli
