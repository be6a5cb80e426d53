#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds Varnop and runs its whole test suite, installing what it needs first;
# then builds it with the sanitizers and runs the suite again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
# The same suite once more with the address and undefined-behaviour sanitizers.
cmake --preset debug
cmake --build --preset debug
ctest --preset debug -j "$(nproc)"
