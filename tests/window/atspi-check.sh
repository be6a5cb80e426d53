#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# The window as a screen reader sees it: the real program on an X server of
# its own (Xvfb), in a D-Bus session of its own with the accessibility bus,
# its tree read through AT-SPI (pyatspi). Usage: atspi-check.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
own_display
export XDG_CONFIG_HOME="$work" XDG_RUNTIME_DIR="$work" LC_ALL=C
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Inside the session: the program, then the reader; the program is stopped by its pid.
# The reader is the system's Python, where Debian installs pyatspi.
dbus-run-session -- bash -c '
  "$1" & program=$!
  /usr/bin/python3 "$2" varnop; status=$?
  kill $program; wait $program 2>/dev/null
  exit $status' check "$program" "$here/atspi_names.py"
