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
# sizes only. Then one_pass, on 2 GiB, against one pass of openssl dgst
# -sha256 over the same bytes.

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
  rm -f src
  one_pass "$where"
  cd ..
  rm -rf sums
}

# The checksum paths at the speed of one hash pass, on 2 GiB in 20 chunks in
# the page cache: check hashes the chunks on one thread per core (up to 8),
# a joined file that is there too on one more,
# slice --checksum and a checked join hash the chunks' lines on those threads
# and the whole file's line on one of its own, beside the copy. Also the plain
# join right after the slice that wrote its chunks, against cat of the same
# chunks in the same state, and check's peak memory against the chunk size and count.
# On a quiet machine (15 cores, 6.18 kernel, tmpfs, 3 runs each) check took
# 0.26 s against 1.68 s for openssl (0.16x), slice --checksum 1.74 s against
# 1.78 s (0.98x) and the checked join 1.72 s against 1.72 s (1.00x): the whole
# file's hash is the one pass both wait for. Under the load of four builds
# the join's ratio rose to 1.18x.
one_pass() {
  local where=$1 cores check_target
  cores=$(nproc)
  check_target=$([ "$cores" -ge 4 ] && echo 0.50 || echo 1.20)
  cat "$work/source" "$work/source" >w
  cat w >/dev/null
  local openssl=(-n openssl "openssl dgst -sha256 w > /dev/null")

  # As the chunks arrive: the joined file is not there, else check hashes it
  # too, one sequential pass of its own.
  echo "  check of 2 GiB in 20 chunks ($cores cores)"
  "$cli" slice --checksum --number 20 w
  mv w whole
  timed "$work/$where-check.csv" "true" -n varnop-cli "'$cli' check --quiet w.000" \
    -n openssl "openssl dgst -sha256 whole > /dev/null"
  timed_row "$where" "check 2 GiB, 20 chunks, $cores cores" "$work/$where-check.csv" openssl "$check_target"
  mv whole w

  echo "  slice --checksum of 2 GiB in 20 chunks"
  timed "$work/$where-s2g.csv" "rm -f w.[0-9]* w.sha256" \
    -n varnop-cli "'$cli' slice --checksum --number 20 w" "${openssl[@]}"
  timed_row "$where" "slice --checksum 2 GiB, 20 chunks" "$work/$where-s2g.csv" openssl 1.15

  echo "  unslice of 2 GiB checked against w.sha256"
  "$cli" slice --checksum --number 20 w
  mkdir joined
  timed "$work/$where-j2g.csv" "rm -f joined/w" \
    -n varnop-cli "'$cli' unslice -t joined w.000" "${openssl[@]}"
  timed_row "$where" "unslice checked 2 GiB, 20 chunks" "$work/$where-j2g.csv" openssl 1.15

  echo "  peak memory of check: 2 GiB against 20 MiB in 20 chunks, 2000 chunks against 20"
  local big small many
  big=$(peak_kib check --quiet w.000)
  rm -f w.[0-9]* w.sha256 joined/w
  head -c 20M w >m
  "$cli" slice --checksum --number 20 m
  small=$(peak_kib check --quiet m.000)
  rm -f m.[0-9]* m.sha256
  "$cli" slice --checksum --number 2000 m
  many=$(peak_kib check --quiet m.000)
  row "$where" "peak KiB check 2 GiB/20 MiB, 20 chunks" "$big" "20 MiB" "$small" 1.10
  row "$where" "peak KiB check 2000/20 chunks of 20 MiB" "$many" "20 chunks" "$small" 1.10
  rm -f m m.[0-9]* m.sha256

  # Each run right after a slice wrote the chunks, still in the page cache
  # and not yet written back: no sync in between. The join copies with
  # copy_file_range in portions that follow the speed it finds (CopyBytes),
  # as in every other state. On a 6.18 kernel, ext4, 15 cores under the load
  # of other builds, the join of 1 GiB in 100 MB chunks right after their
  # slice took 0.365 s in the median of 6 runs against 0.455 s for cat of
  # the same chunks; a read/write copy through 128 KiB and sendfile showed the
  # same spread as copy_file_range there, cat too: the slow runs came with
  # memory pressure, not with the copy method. On tmpfs, quiet, 2 GiB in 20
  # chunks: 1.97 s (1.69 to 2.27) against 1.95 s (1.85 to 2.11) for cat in 8
  # runs, the same within their spread. This row tells it again on the
  # machine at hand.
  echo "  unslice right after the slice of 2 GiB in 20 chunks, against cat"
  hyperfine --runs "$runs" --style basic --export-csv "$work/$where-fresh.csv" \
    --prepare "rm -f joined/w w.[0-9]*; '$cli' slice --number 20 w" \
    -n varnop-cli "'$cli' unslice -t joined w.000" -n cat "cat w.[0-9]* > joined/w" >"$work/$where-fresh.log" 2>&1 ||
    cat "$work/$where-fresh.log" >&2
  awk -F, 'BEGIN { print "command,median" } NR > 1 { print $1 "," $4 }' "$work/$where-fresh.csv" >"$work/$where-fresh.medians"
  timed_row "$where" "unslice right after the slice, 2 GiB" "$work/$where-fresh.medians" cat 1.00
  rm -rf joined w w.[0-9]*
}
