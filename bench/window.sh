#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# Times the window against varnop-cli on the cost per chunk: 20,000 bytes
# sliced into chunks of one byte; and on the cost of staying responsive inside
# a chunk: 2047 MiB sliced into one chunk of 2047 MB, during which the window takes its
# events and moves its bar a few times a second. The window runs on an X server of its own
# (Xvfb) and is driven from the keyboard as a user would drive it (xdotool):
# the chunk size is typed, "Slice" pressed with the space bar, and "OK"
# pressed once the last chunk is on disk. Its time runs from the press of
# "Slice" to the end of the program; varnop-cli's is the whole command. Prints
# both medians of each and their ratio with its target.
#
# Usage: bench/window.sh [BUILD_DIR]        (default: build)
#   VARNOP_BENCH_DIR   folder for the temporary files; default: BUILD_DIR
#   VARNOP_BENCH_RUNS  timed runs of each program (default 5; 3 for the large chunk)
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
large_bytes=$((2047 << 20))
large_target=1.05
large_runs=${VARNOP_BENCH_RUNS:-3}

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
remove_large_chunk() { rm -f "$work/large.000"; }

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

# Waits until a file has its size, looking every few milliseconds.
wait_for_size() {
  until [ "$(stat -c %s "$1" 2>/dev/null || echo -1)" = "$2" ]; do
    kill -0 "$program" 2>/dev/null || { echo "the window ended before $1 was written" >&2; exit 2; }
    sleep 0.002
  done
}

# One run of the window on FILE with the chunk size typed, done once DONE_TEST
# (a command) succeeds: elapsed := its seconds from "Slice" to the end of the program.
time_window_on() {
  local file=$1 size=$2
  shift 2
  (cd "$work" && exec env QT_QPA_PLATFORM=xcb LC_ALL=C XDG_RUNTIME_DIR="$work" "$window" /s "$file") &
  program=$!
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnop$' | head -1)
  [ -n "$id" ] || { echo "the window did not show" >&2; exit 2; }
  xdotool windowfocus --sync "$id"
  # The tabs, the path, "...", then the size: typing replaces the selected "1.35".
  xdotool key --delay 20 Tab Tab Tab
  xdotool type --delay 20 "$size"
  xdotool key --delay 20 Tab
  local start=$EPOCHREALTIME
  xdotool key space
  "$@"
  # The focus moved to "Cancel" with the run; it reads "OK" by now.
  xdotool key space
  wait "$program"
  program=""
  measure_since "$start"
}

time_window() { time_window_on small 0.000001 wait_for_file "$work/small.$((chunks - 1))"; }
time_window_large() { time_window_on large 2047 wait_for_size "$work/large.000" "$large_bytes"; }

time_cli_on() {
  local start=$EPOCHREALTIME
  # Not on a terminal, as the window is not: no progress line is drawn.
  (cd "$work" && "$cli" slice --size "$2" "$1" >/dev/null 2>"$work/cli-errors") ||
    { cat "$work/cli-errors" >&2; exit 2; }
  measure_since "$start"
}
time_cli() { time_cli_on small 0.000001; }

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
status=0
ratio() {
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN {
    r = a / b
    printf "  window time against varnop-cli: %5.2f   (target <= %.2f)  %s\n", r, t, (r <= t ? "met" : "MISSED")
    exit (r <= t ? 0 : 1) }'
}
ratio "$ours" "$theirs" "$target" || status=1

echo
echo "== inside one chunk: $((large_bytes >> 20)) MiB into one chunk of 2047 MB"
head -c 1048576 /dev/urandom >"$work/large"
# Real bytes, not a hole: copied, not skipped, by either program.
for _ in $(seq 11); do cat "$work/large" "$work/large" >"$work/large.next" && mv "$work/large.next" "$work/large"; done
truncate -s "$large_bytes" "$work/large"
window_times=() cli_times=()
# Each run starts with nothing left to write back: the 2 GiB the run before
# left in the page cache would slow the next one down, whichever it is.
for _ in $(seq "$large_runs"); do
  remove_large_chunk
  sync
  time_cli_on large 2047
  cli_times+=("$elapsed")
  remove_large_chunk
  sync
  time_window_large
  window_times+=("$elapsed")
done
remove_large_chunk
ours=$(median "${window_times[@]}")
theirs=$(median "${cli_times[@]}")
echo "  one-chunk window       median ${ours} s   (runs: ${window_times[*]})"
echo "  one-chunk varnop-cli   median ${theirs} s   (runs: ${cli_times[*]})"
ratio "$ours" "$theirs" "$large_target" || status=1
exit $status
