#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Times varnop-cli against coreutils on the same files, in one run, and prints
# each pair's ratio with its target and varnop-cli's peak memory.
#
# Usage: bench/throughput.sh [BUILD_DIR]        (default: build)
#   VARNOP_BENCH_DIR   folder for the temporary files; default: BUILD_DIR, so that
#                      they lie on the same disk as the build (never a tmpfs)
#   VARNOP_BENCH_RUNS  timed runs per command (default 10)
# Installs hyperfine and GNU time when missing (Debian packages hyperfine, time);
# needs about 9 GiB of free disk. Exits 1 when a target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
cli="$build/src/cli/varnop-cli"
runs=${VARNOP_BENCH_RUNS:-10}

[ -x "$cli" ] || { echo "no $cli: build first (cmake --build --preset default)" >&2; exit 2; }
"$repo/scripts/install-deps.sh" hyperfine time

work=$(mktemp -d "${VARNOP_BENCH_DIR:-$build}/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "$(stat -f -c %T "$work")" = tmpfs ]; then
  echo "$work is on a tmpfs; give VARNOP_BENCH_DIR on a disk" >&2
  exit 2
fi

missed=0

# The median seconds of one named command in a hyperfine CSV export.
median() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }

# Prints how varnop-cli's throughput compares with another command's, as a
# ratio of their median times (above 1: varnop-cli is faster).
compare() {
  local csv=$1 other=$2 target=$3
  local ours theirs
  ours=$(median "$csv" varnop-cli)
  theirs=$(median "$csv" "$other")
  if ! awk -v a="$theirs" -v b="$ours" -v t="$target" -v name="$other" 'BEGIN {
      r = a / b
      printf "  throughput against %-10s %5.2f   (target >= %.2f)  %s\n", name ":", r, t, (r >= t ? "met" : "MISSED")
      exit (r >= t ? 0 : 1) }'; then
    missed=1
  fi
}

# hyperfine with the shared settings; every run starts with the outputs gone
# and the previous run's writes on disk, so no run pays for another.
timed() {
  local csv=$1 cleanup=$2
  shift 2
  hyperfine --runs "$runs" --warmup 1 --style basic --export-csv "$csv" --prepare "$cleanup; sync" "$@" >"$csv.log"
  awk -F, 'NR > 1 { printf "  %-12s median %8.4f s   (min %.4f, max %.4f)\n", $1, $4, $7, $8 }' "$csv"
}

# varnop-cli's peak resident memory in KiB for one run.
peak_kib() {
  /usr/bin/time -f %M -o "$work/rss" "$cli" "$@" >/dev/null 2>&1
  cat "$work/rss"
}

echo "varnop-cli: $cli"
echo "folder:     $work ($(stat -f -c %T "$work"))"
echo "system:     $(uname -sr), $(nproc) CPUs; $(split --version | head -1); $(hyperfine --version)"
echo "runs:       $runs per command"

mkdir "$work/slice" "$work/join" "$work/small" "$work/memory"

echo
echo "== slice of 1 GiB into chunks of 100 MB"
cd "$work/slice"
head -c 1G /dev/urandom >src
timed "$work/slice.csv" "rm -f src.[0-9]* copy" \
  -n varnop-cli "'$cli' slice --size 100 src" \
  -n split "split -b 104857600 -d -a 3 src src." \
  -n cat "cat src > copy"
compare "$work/slice.csv" cat 0.9
compare "$work/slice.csv" split 1.5

echo
echo "== unslice of 11 chunks into 1 GiB"
cd "$work/join"
mv "$work/slice/src" j
"$cli" slice --size 100 j
rm j
timed "$work/join.csv" "rm -f j copy" \
  -n varnop-cli "'$cli' unslice j.000" \
  -n cat "cat j.0* > copy"
compare "$work/join.csv" cat 0.9
rm -f j.[0-9]* j copy

echo
echo "== cost per chunk: 20,000 bytes into chunks of 1 byte"
cd "$work/small"
head -c 20000 /dev/urandom >small
timed "$work/small.csv" "rm -f small.[0-9]*" \
  -n varnop-cli "'$cli' slice --size 0.000001 small" \
  -n split "split -b 1 -d -a 5 small small."
compare "$work/small.csv" split 1.0
rm -f small.[0-9]*

echo
echo "== peak memory of varnop-cli (KiB)"
cd "$work/memory"
declare -A peak
for size in 1G 4G; do
  truncate -s "$size" "m$size"
  slice=$(peak_kib slice --size 100 "m$size")
  rm "m$size"
  unslice=$(peak_kib unslice "m$size.000")
  rm -f "m$size" "m$size".[0-9]*
  echo "  source of $size:  slice $slice   unslice $unslice"
  peak[slice $size]=$slice
  peak[unslice $size]=$unslice
done
for operation in slice unslice; do
  growth=$((peak[$operation 4G] - peak[$operation 1G]))
  verdict=met
  if [ "${growth#-}" -gt 1024 ]; then verdict=MISSED; missed=1; fi
  printf "  %-8s 4 GiB less 1 GiB: %5d KiB   (target within 1024)  %s\n" "$operation" "$growth" "$verdict"
done

exit "$missed"
