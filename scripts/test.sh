#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds Varnop and runs its whole test suite, installing what it needs first;
# then builds it with the sanitizers and runs the suite again, once more built
# by clang, runs the threaded tests under the thread sanitizer, and fuzzes the
# chunk-size reader for a minute.
#
# Every stage runs, whatever failed before it: a failed build stops only the
# tests of that build. At the end the failed stages and the failed tests of
# each suite are listed; the exit status is non-zero if anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

failed_stages=()
failed_tests=()

# Runs one stage: its name, then the command. False when it failed.
stage() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then return 0; fi
  failed_stages+=("$name")
  return 1
}

# A suite of one preset, its failed tests kept by name for the summary.
suite() {
  local preset=$1 folder=$2
  shift 2
  local status=0
  ctest --preset "$preset" -j "$(nproc)" "$@" || status=$?
  local log=$folder/Testing/Temporary/LastTestsFailed.log
  if ((status != 0)) && [[ -f $log ]]; then
    local line
    while IFS= read -r line; do failed_tests+=("$preset: ${line#*:}"); done <"$log"
  fi
  return "$status"
}

# Configures and builds a preset, then runs its suite: no suite without a build.
build_and_test() {
  local preset=$1 folder=$2
  shift 2
  stage "$preset: configure" cmake --preset "$preset" &&
    stage "$preset: build" cmake --build --preset "$preset" &&
    stage "$preset: tests" suite "$preset" "$folder" "$@"
}

stage "dependencies" scripts/install-deps.sh
# The layout first: it takes seconds and names every file that strays from it.
stage "default: configure" cmake --preset default &&
  stage "layout" cmake --build --preset default --target format-check
stage "default: build" cmake --build --preset default &&
  stage "default: tests" suite default build
# The same suite once more with the address and undefined-behaviour sanitizers.
build_and_test debug build-debug
# And built by clang, with its own warnings as errors: the whole suite runs,
# since the arithmetic must come out the same from either compiler.
build_and_test clang build-clang
# The tests whose work runs on several threads, under the thread sanitizer
# (the preset selects the label threaded).
build_and_test tsan build-tsan
stage "fuzz" scripts/fuzz.sh 60

echo
if ((${#failed_stages[@]} == 0)); then
  echo "=== every stage passed"
  exit 0
fi
echo "=== failed stages:"
printf '  %s\n' "${failed_stages[@]}"
if ((${#failed_tests[@]} > 0)); then
  echo "=== failed tests:"
  printf '  %s\n' "${failed_tests[@]}"
fi
exit 1
