#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds the libFuzzer targets (the fuzz preset) and runs each for a bounded
# time, from the seeds in fuzz/seeds and what earlier runs found. A finding
# ends the run with its input saved in build-fuzz/findings/ and a failure.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz
mkdir -p build-fuzz/corpus/chunk-size build-fuzz/corpus/recovery-header build-fuzz/findings
# -timeout: a single text that takes a second has hung.
build-fuzz/fuzz/chunk_size_fuzzer -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus/chunk-size fuzz/seeds/chunk-size
build-fuzz/fuzz/recovery_header_fuzzer -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus/recovery-header fuzz/seeds/recovery-header
