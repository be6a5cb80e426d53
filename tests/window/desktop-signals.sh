#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# What the desktop hears of a long run: the real program on an X server of its
# own, in a D-Bus session of its own that dbus-monitor records. A slice of 24
# chunks whose copies strace holds back by half a second each, so that it
# takes about 12 s, ends while another window is in front: the task bar entry
# got its progress and lost it again, and a notification says it finished.
# Usage: desktop-signals.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
own_display
export XDG_CONFIG_HOME="$work" XDG_RUNTIME_DIR="$work" LC_ALL=C QT_QPA_PLATFORM=xcb
head -c $((24 * 524288)) /dev/urandom >"$work/movie.avi"

dbus-run-session -- bash -s "$program" "$work" <<'SESSION'
set -euo pipefail
program=$1 work=$2
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done' EXIT
dbus-monitor --session "interface='com.canonical.Unity.LauncherEntry'" \
  "interface='org.freedesktop.Notifications'" >"$work/monitor.log" 2>&1 &
pids+=($!)
# The leak checker of a sanitizer build cannot run under a tracer.
ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=copy_file_range -e inject=copy_file_range:delay_exit=500000 \
  "$program" /s "$work/movie.avi" &
varnop=$!
pids+=("$varnop")

# The first visible window xdotool finds with these search options, within 15 s.
find_window() {
  local found
  for _ in $(seq 150); do
    found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1) && [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
window=$(find_window --name '^Varnop$')
[ -n "$window" ] || { echo "FAIL: the window did not show" >&2; exit 1; }
xdotool windowfocus --sync "$window"
xdotool key --delay 40 Tab Tab Tab
xdotool type --delay 40 0.5
xdotool key --delay 40 Tab space
# Another window in front while the run works.
xmessage -name other "another program" &
pids+=($!)
other=$(find_window --classname '^other$')
[ -n "$other" ] || { echo "FAIL: no other window" >&2; exit 1; }
xdotool windowfocus --sync "$other"

for _ in $(seq 400); do
  [ "$(stat -c %s "$work/movie.avi.023" 2>/dev/null || echo 0)" = 524288 ] && break
  sleep 0.1
done
sleep 1
failures=0
expect() {
  if grep -qE "$2" "$work/monitor.log"; then echo "ok: $1"; else echo "FAIL: $1" >&2; failures=$((failures + 1)); fi
}
expect "the launcher entry is named" 'string "application://io.github.varnop.Varnop.desktop"'
expect "its progress is shown" 'string "progress-visible"'
expect "a progress half-way" 'double 0\.5'
expect "the progress is hidden at the end" 'boolean false'
expect "a notification is sent" 'member=Notify'
expect "it says the run finished" 'string "Finished"'
expect "it names the file" 'string "Slicing file .*movie\.avi.*"'
if [ $failures -gt 0 ]; then
  echo "--- what the bus carried" >&2
  cat "$work/monitor.log" >&2
fi
# OK ends the program.
xdotool mousemove --window "$window" 202 139 click 1
for _ in $(seq 100); do kill -0 "$varnop" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$varnop" 2>/dev/null; then echo "FAIL: OK did not end the program" >&2; exit 1; fi
wait "$varnop" || { echo "FAIL: exit status $?" >&2; exit 1; }
exit $failures
SESSION
