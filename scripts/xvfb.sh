# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# Sourced by the scripts that run the window on an X server of their own.
# start_xvfb FOLDER starts Xvfb on a free display (it picks the number and
# writes it to FOLDER/display), sets xvfb_pid and xvfb_display and exports
# DISPLAY; when no display came within 15 seconds it stops the server again
# and returns 1 (the server's messages are in FOLDER/xvfb.log). Stopping a
# server that started is the caller's.
start_xvfb() {
  local folder=$1
  : >"$folder/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 150); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$folder/display" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    return 1
  fi
  xvfb_display=":$(head -1 "$folder/display")"
  export DISPLAY=$xvfb_display
}

# own_display makes a scratch folder (work), a list of the processes to stop
# (pids) and a trap that stops them and removes the folder on any way out,
# then starts Xvfb there; without a display it says so and exits 1.
own_display() {
  work=$(mktemp -d)
  pids=()
  trap stop_own_display EXIT
  start_xvfb "$work" || { echo "Xvfb gave no display: $(cat "$work/xvfb.log")" >&2; exit 1; }
  pids+=("$xvfb_pid")
}

stop_own_display() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
