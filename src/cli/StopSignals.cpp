// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/StopSignals.h"

#include <csignal>

#include "chunks/Stop.h"

namespace varnop::cli {
namespace {

volatile std::sig_atomic_t received = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The stop signals are blocked while it runs, so the first one stays the one kept.
void RecordStop(int signal) {
  if (received == 0) received = signal;
  RequestStop();
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  // No SA_RESTART: a wait in open (a pipe, a stalled network share, a lease
  // being broken) ends with EINTR at once. The copies retry what a signal
  // interrupts, so a chunk in progress is still written whole.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int StopSignal() { return received; }

}  // namespace varnop::cli
