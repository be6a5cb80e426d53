#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# Times the window against varnop-cli on the cost per chunk: 20,000 bytes
# sliced into chunks of one byte. The window runs on an X server of its own
# (Xvfb) and is driven from the keyboard as a user would drive it (xdotool):
# the chunk size is typed, "Slice" pressed with the space bar, and "OK"
# pressed once the last chunk is on disk. Its time runs from the press of
# "Slice" to the end of the program; varnop-cli's is the whole command. Prints
# both medians and their ratio with its target.
#
# Usage: bench/window.sh [BUILD_DIR]        (default: build)
#   VARNOP_BENCH_DIR   folder for the temporary files; default: BUILD_DIR
#   VARNOP_BENCH_RUNS  timed runs of each program (default 5)
# Installs Xvfb and xdotool when missing. Exits 1 when the target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/xvfb.sh"
build=$(realpath "${1:-$repo/build}")
cli="$build/src/cli/varnop-cli"
window="$build/src/varnop"
runs=${VARNOP_BENCH_RUNS:-5}
chunks=20000
target=2.0

for program in "$cli" "$window"; do
  [ -x "$program" ] || { echo "no $program: build first (cmake --build --preset default)" >&2; exit 2; }
done
"$repo/scripts/install-deps.sh" xvfb xdotool

work=$(mktemp -d "${VARNOP_BENCH_DIR:-$build}/bench-window.XXXXXX")
server=""
program=""
# Stops what this script started, by its pid, also when a step fails.
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Sets elapsed to the seconds since an $EPOCHREALTIME reading.
measure_since() { elapsed=$(awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'); }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
remove_chunks() { find "$work" -maxdepth 1 -name 'small.[0-9]*' -delete; }

start_server() {
  start_xvfb "$work" || { echo "Xvfb gave no display number" >&2; exit 2; }
  server=$xvfb_pid
}

# Waits until a file exists, looking every few milliseconds.
wait_for_file() {
  until [ -e "$1" ]; do
    kill -0 "$program" 2>/dev/null || { echo "the window ended before $1 was written" >&2; exit 2; }
    sleep 0.002
  done
}

# One run of the window: elapsed := its seconds from "Slice" to the end of the program.
time_window() {
  (cd "$work" && exec env QT_QPA_PLATFORM=xcb LC_ALL=C XDG_RUNTIME_DIR="$work" "$window" /s small) &
  program=$!
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnop$' | head -1)
  [ -n "$id" ] || { echo "the window did not show" >&2; exit 2; }
  xdotool windowfocus --sync "$id"
  # The tabs, the path, "...", then the size: typing replaces the selected "1.35".
  xdotool key --delay 20 Tab Tab Tab
  xdotool type --delay 20 0.000001
  xdotool key --delay 20 Tab
  local start=$EPOCHREALTIME
  xdotool key space
  wait_for_file "$work/small.$((chunks - 1))"
  # The focus moved to "Cancel" with the run; it reads "OK" by now.
  xdotool key space
  wait "$program"
  program=""
  measure_since "$start"
}

time_cli() {
  local start=$EPOCHREALTIME
  # Not on a terminal, as the window is not: no progress line is drawn.
  (cd "$work" && "$cli" slice --size 0.000001 small >/dev/null 2>"$work/cli-errors") ||
    { cat "$work/cli-errors" >&2; exit 2; }
  measure_since "$start"
}

head -c "$chunks" /dev/urandom >"$work/small"
start_server
echo "window:     $window on display $DISPLAY"
echo "varnop-cli: $cli"
echo "folder:     $work ($(stat -f -c %T "$work")); $runs runs each, alternating"
echo
echo "== cost per chunk in the window: $chunks bytes into chunks of 1 byte"
window_times=() cli_times=()
for _ in $(seq "$runs"); do
  remove_chunks
  time_cli
  cli_times+=("$elapsed")
  [ -e "$work/small.$((chunks - 1))" ] || { echo "varnop-cli wrote no chunk $((chunks - 1))" >&2; exit 2; }
  remove_chunks
  time_window
  window_times+=("$elapsed")
done
ours=$(median "${window_times[@]}")
theirs=$(median "${cli_times[@]}")
echo "  window       median ${ours} s   (runs: ${window_times[*]})"
echo "  varnop-cli   median ${theirs} s   (runs: ${cli_times[*]})"
awk -v a="$ours" -v b="$theirs" -v t="$target" 'BEGIN {
  r = a / b
  printf "  window time against varnop-cli: %5.2f   (target <= %.2f)  %s\n", r, t, (r <= t ? "met" : "MISSED")
  exit (r <= t ? 0 : 1) }'
