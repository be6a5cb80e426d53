# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# The checksum rows of bench/throughput.sh (sourced, not run): a slice that
# writes a checksum file and a join that checks each chunk and the joined
# file, on 1 GiB in the page cache, against sha256sum of the file alone (the
# hash must hide the copy) and against split followed by sha256sum of the
# chunks. With VARNOP_BENCH_BASELINE naming an earlier varnop-cli, also the
# joins without a checksum file against it: the series checks read names and
# sizes only.

checksums() {
  local where=$1
  mkdir sums
  cd sums || return 1
  cp "$work/source" src
  cat src >/dev/null  # in the page cache, as sha256sum finds it
  local yardsticks=(-n sha256sum "sha256sum src > /dev/null"
    -n split+sha256sum "split -b 104857600 -d -a 3 src s. && sha256sum s.[0-9]* > s.sha256")

  echo "  slice --checksum of 1 GiB, --size 100"
  timed "$work/$where-c100.csv" "rm -f src.[0-9]* src.sha256 s.[0-9]* s.sha256" \
    -n varnop-cli "'$cli' slice --checksum --size 100 src" "${yardsticks[@]}"
  timed_row "$where" "slice --checksum 1 GiB --size 100" "$work/$where-c100.csv" sha256sum 1.25
  timed_row "$where" "slice --checksum 1 GiB --size 100" "$work/$where-c100.csv" split+sha256sum 0.60

  echo "  unslice of 11 chunks checked against j.sha256"
  mv src j
  "$cli" slice --checksum --size 100 j
  mv j src
  timed "$work/$where-v100.csv" "rm -f j s.[0-9]* s.sha256" \
    -n varnop-cli "'$cli' unslice j.000" "${yardsticks[@]}"
  timed_row "$where" "unslice checked 1 GiB --size 100" "$work/$where-v100.csv" sha256sum 1.25
  timed_row "$where" "unslice checked 1 GiB --size 100" "$work/$where-v100.csv" split+sha256sum 0.60
  rm -f j.[0-9]* j.sha256 j

  if [ -n "${VARNOP_BENCH_BASELINE:-}" ]; then
    local chunks
    for chunks in 100 default; do
      echo "  unslice of 1 GiB, ${chunks/100/--size 100}, against $VARNOP_BENCH_BASELINE"
      mv src j
      if [ $chunks = 100 ]; then "$cli" slice --size 100 j; else "$cli" slice j; fi
      mv j src
      timed "$work/$where-b$chunks.csv" "rm -f j" \
        -n varnop-cli "'$cli' unslice j.000" -n baseline "'$VARNOP_BENCH_BASELINE' unslice j.000"
      timed_row "$where" "unslice 1 GiB ${chunks/100/--size 100} vs baseline" "$work/$where-b$chunks.csv" baseline 1.03
      rm -f j.[0-9]* j
    done
  fi
  cd ..
  rm -rf sums
}
