// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "cli/StopSignals.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "chunks/files/Stop.h"

namespace varnop::cli {
namespace {

volatile std::sig_atomic_t received = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The stop signals are blocked while it runs, so the first one stays the one kept.
void RecordStop(int signal) {
  if (received == 0) received = signal;
  varnop::RequestStop();
}

bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  // No SA_RESTART: a wait in open (a pipe, a stalled network share, a lease
  // being broken) ends with EINTR at once.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals)
    if (!IgnoredAtStart(signal)) sigaction(signal, &action, nullptr);
}

int StopSignal() { return received; }

void EndByStopSignal() { EndBySignal(received); }

void EndBySignal(int signal) {
  // SIGQUIT's default action would also write a core file.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of these signals ends the process
}

}  // namespace varnop::cli
