# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# The recovery rows of bench/throughput.sh (sourced, not run), on 1 GiB in the
# page cache: a slice into 10 chunks with 2 recovery files against the same
# slice with a checksum file only, and against par2 of the same redundancy (2
# recovery blocks of 20 %, timed once: it takes minutes); a join that rebuilds
# one missing 100 MiB chunk against a checked join of the whole series; and a
# repair of that chunk against the rebuilding join plus the writing of one
# chunk (cp).

# The seconds one run of a command takes, measured once.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

recovery() {
  local where=$1
  mkdir rec
  cd rec || return 1
  cp "$work/source" src
  cat src >/dev/null # in the page cache, as every command finds it
  local tenth=$((1073741824 / 10 + 1)) # ten chunks, the last a little shorter

  echo "  slice --recovery 2 of 1 GiB into 10 chunks"
  timed "$work/$where-r2.csv" "rm -f src.[0-9]* src.rec* src.sha256" \
    -n varnop-cli "'$cli' slice --recovery 2 --bytes $tenth src" \
    -n checksum "'$cli' slice --checksum --bytes $tenth src"
  timed_row "$where" "slice --recovery 2 1 GiB, 10 chunks" "$work/$where-r2.csv" checksum 1.50
  if command -v par2 >/dev/null; then
    rm -f src.[0-9]* src.rec* src.sha256
    local par2_seconds
    par2_seconds=$(seconds_of par2 create -q -q -r20 -n2 src.par2 src)
    echo "    par2       once   $par2_seconds s"
    rm -f src*.par2
    # varnop-cli within a tenth of par2's time: ratio at most 0.10.
    row "$where" "slice --recovery 2 1 GiB, 10 chunks" "$(median "$work/$where-r2.csv" varnop-cli)" \
      "par2 -r20 -n2" "$par2_seconds" 0.10
  fi

  echo "  unslice rebuilding one missing 100 MiB chunk, against a checked join"
  rm -f src.[0-9]* src.rec* src.sha256
  mv src j
  "$cli" slice --recovery 2 --size 100 j
  cp j c
  "$cli" slice --checksum --size 100 c
  mv j src
  rm c
  timed "$work/$where-rj.csv" "rm -f j c; mv j.003 j.003.away 2>/dev/null || true" \
    -n varnop-cli "'$cli' unslice j.000" -n checked "'$cli' unslice c.000"
  mv j.003.away j.003 2>/dev/null || true
  timed_row "$where" "unslice rebuilding 1 of 11 chunks" "$work/$where-rj.csv" checked 2.00

  echo "  repair of one 100 MiB chunk, against the rebuilding join plus writing a chunk"
  timed "$work/$where-rr.csv" "rm -f j j.003 j.003.copy" \
    -n varnop-cli "'$cli' repair j.000" -n rebuild "'$cli' unslice j.000" -n cp "cp c.000 j.003.copy"
  local rebuild_plus_copy
  rebuild_plus_copy=$(awk -v a="$(median "$work/$where-rr.csv" rebuild)" -v b="$(median "$work/$where-rr.csv" cp)" \
    'BEGIN { printf "%.4f", a + b }')
  row "$where" "repair of 1 of 11 chunks" "$(median "$work/$where-rr.csv" varnop-cli)" "rebuild+cp" \
    "$rebuild_plus_copy" 1.00
  cd ..
  rm -rf rec
}
