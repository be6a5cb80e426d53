#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# A file dragged from a real file manager (pcmanfm) onto the path box of the
# real program, on an X server of its own (Xvfb), by xdotool's pointer: the
# box then holds the file's path, read through AT-SPI as a screen reader
# reads it, and the file is still where it was. Usage: drag-from-file-manager.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
own_display
mkdir "$work/files" "$work/home"
echo "some bytes" > "$work/files/holiday movie.avi"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_RUNTIME_DIR="$work" LC_ALL=C
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Inside one D-Bus session: the file manager and the program, each stopped by its pid.
dbus-run-session -- bash -c '
  set -u
  program=$1 folder=$2 here=$3
  pcmanfm --no-desktop "$folder" >/dev/null 2>&1 & manager=$!
  "$program" >/dev/null 2>&1 & window=$!
  trap "kill $manager $window 2>/dev/null; wait $manager $window 2>/dev/null" EXIT
  varnop=$(xdotool search --sync --onlyvisible --name "^Varnop$" | head -1)
  files=$(xdotool search --sync --onlyvisible --name "^files$" | head -1)
  # The file manager below the program; its first icon sits at 205,95 of it.
  xdotool windowmove --sync "$files" 0 400
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$files")"
  fromX=$((X + 205)) fromY=$((Y + 95))
  eval "$(xdotool getwindowgeometry --shell "$varnop")"
  # The middle of the "File to slice" box.
  toX=$((X + 106)) toY=$((Y + 64))
  xdotool mousemove --sync $fromX $fromY
  sleep 0.3
  xdotool mousedown 1
  for step in $(seq 1 20); do
    xdotool mousemove $((fromX + (toX - fromX) * step / 20)) $((fromY + (toY - fromY) * step / 20))
    sleep 0.05
  done
  sleep 0.5
  xdotool mouseup 1
  /usr/bin/python3 "$here/atspi_text.py" varnop "File to slice" 10
' check "$program" "$work/files" "$here" > "$work/box"

# The last line: the accessibility services may say hello before it.
box=$(tail -n 1 "$work/box")
echo "the box holds: $box"
[ "$box" = "$work/files/holiday movie.avi" ] || { echo "expected: $work/files/holiday movie.avi" >&2; exit 1; }
[ -f "$work/files/holiday movie.avi" ] || { echo "the file manager lost the file" >&2; exit 1; }
