#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds Varnop and runs its whole test suite, installing what it needs first;
# then builds it with the sanitizers and runs the suite again, then once more
# built by clang, and fuzzes the chunk-size reader for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
# The layout first: it takes seconds and names every file that strays from it.
cmake --build --preset default --target format-check
cmake --build --preset default
ctest --preset default -j "$(nproc)"
# The same suite once more with the address and undefined-behaviour sanitizers.
cmake --preset debug
cmake --build --preset debug
ctest --preset debug -j "$(nproc)"
# And built by clang, with its own warnings as errors: the whole suite runs,
# since the arithmetic must come out the same from either compiler.
cmake --preset clang
cmake --build --preset clang
ctest --preset clang -j "$(nproc)"
scripts/fuzz.sh 60
