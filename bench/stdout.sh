# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# The rows of bench/throughput.sh for a join to standard output (sourced, not
# run): unslice --stdout of 1 GiB in 10 chunks into a file against cat of the
# same chunks, the chunks in the page cache, without a checksum file; with
# one, against one pass of openssl dgst -sha256 over the same bytes.
# With one, each chunk is hashed before it is written out (the next ones while
# it is), and read a second time for the copy, from the page cache.

stdout_join() {
  local where=$1
  mkdir stdout
  cd stdout || return 1
  cp "$work/source" j
  "$cli" slice --number 10 j
  rm j
  cat j.[0-9]* >/dev/null  # in the page cache, as cat finds them

  echo "  unslice --stdout of 10 chunks into a 1 GiB file"
  timed "$work/$where-o10.csv" "rm -f out" \
    -n varnop-cli "'$cli' unslice --stdout j.000 > out" -n cat "cat j.[0-9]* > out"
  timed_row "$where" "unslice --stdout 1 GiB in 10 chunks" "$work/$where-o10.csv" cat 1.05

  echo "  unslice --stdout of 10 chunks checked against j.sha256"
  rm -f j.[0-9]*
  cp "$work/source" j
  "$cli" slice --checksum --number 10 j
  rm j
  cat j.[0-9]* >/dev/null
  # Checked, it cannot beat the one pass of SHA-256 over the whole, which
  # alone takes longer than cat's copy: its yardstick is that pass, as for
  # every checked run (bench/checksums.sh).
  timed "$work/$where-oc10.csv" "rm -f out" \
    -n varnop-cli "'$cli' unslice --stdout j.000 > out" -n cat "cat j.[0-9]* > out" \
    -n openssl "openssl dgst -sha256 j.[0-9]* > /dev/null"
  timed_row "$where" "unslice --stdout checked 1 GiB in 10 chunks" "$work/$where-oc10.csv" openssl 1.15
  cd ..
  rm -rf stdout
}
