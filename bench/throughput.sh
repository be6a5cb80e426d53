#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# Times varnop-cli against coreutils on the same files, in one run, on every
# place it can reach, and prints one table: each ratio of varnop-cli's median
# time (or peak memory) to the yardstick's, with its target.
#
# Usage: bench/throughput.sh [BUILD_DIR]        (default: build)
#   VARNOP_BENCH_DIR     folder for the files and loop images; default BUILD_DIR, on
#                        the build's disk (never a tmpfs)
#   VARNOP_BENCH_RUNS    timed runs per command (default 10)
#   VARNOP_BENCH_PLACES  where to time slice and unslice (default: disk tmpfs btrfs xfs);
#                        tmpfs needs root or a tmpfs /dev/shm, btrfs and xfs need root
#                        and mkfs.btrfs (btrfs-progs) or mkfs.xfs (xfsprogs): they are
#                        made on loop devices and removed again, also on failure
#   VARNOP_BENCH_PARTS   which parts (default: large stream checksums recovery stdout small sparse progress
#                        calls memory window)
#   VARNOP_BENCH_BASELINE  an earlier varnop-cli: the checksum part then also times
#                        joins without a checksum file against it
# Installs hyperfine and GNU time when missing (Debian packages hyperfine, time);
# needs about 14 GiB of free disk and 8 GiB of memory for the tmpfs. Exits 1 when
# a target is missed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath "${1:-$repo/build}")
cli="$build/src/cli/varnop-cli"
runs=${VARNOP_BENCH_RUNS:-10}
places=${VARNOP_BENCH_PLACES:-disk tmpfs btrfs xfs}
parts=${VARNOP_BENCH_PARTS:-large stream checksums recovery stdout small sparse progress calls memory window}

# shellcheck source=bench/lib.sh
. "$here/lib.sh"
# shellcheck source=bench/places.sh
. "$here/places.sh"
# shellcheck source=bench/sparse.sh
. "$here/sparse.sh"
# shellcheck source=bench/checksums.sh
. "$here/checksums.sh"
# shellcheck source=bench/recovery.sh
. "$here/recovery.sh"
# shellcheck source=bench/stdout.sh
. "$here/stdout.sh"

[ -x "$cli" ] || { echo "no $cli: build first (cmake --build --preset default)" >&2; exit 2; }
"$repo/scripts/install-deps.sh" hyperfine time

work=$(mktemp -d "${VARNOP_BENCH_DIR:-$build}/bench.XXXXXX")
cleanups+=("rm -rf '$work'")
if [ "$(stat -f -c %T "$work")" = tmpfs ]; then
  echo "$work is on a tmpfs; give VARNOP_BENCH_DIR on a disk" >&2
  exit 2
fi

# What "1.35", varnop-cli's default size, gives in bytes: split cuts the same chunks.
default_chunk=1415578
one_byte=0.000001  # MB: one byte

wants() { [[ " $parts " == *" $1 "* ]]; }

# Slice and unslice of 1 GiB in chunks of 100 MB and of the default size,
# against cat (and cp --reflink where blocks can be shared) and split.
large() {
  local where=$1
  mkdir large
  cd large
  cp "$work/source" src
  # Where blocks are shared, both copy in a few milliseconds, most of them
  # start-up: the yardstick there is the shared copy.
  local reflink=() yardstick=cat target=1.00
  if shares_blocks src; then
    reflink=(-n cp "cp --reflink=always src copy")
    yardstick=cp target=1.50
  fi

  echo "  slice of 1 GiB, --size 100"
  timed "$work/$where-s100.csv" "rm -f src.[0-9]* copy" \
    -n varnop-cli "'$cli' slice --size 100 src" -n cat "cat src > copy" "${reflink[@]}"
  timed_row "$where" "slice 1 GiB --size 100" "$work/$where-s100.csv" $yardstick $target

  echo "  unslice of 11 chunks into 1 GiB"
  mv src j
  "$cli" slice --size 100 j
  mv j src
  timed "$work/$where-u100.csv" "rm -f j copy" \
    -n varnop-cli "'$cli' unslice j.000" -n cat "cat j.[0-9]* > copy" "${reflink[@]}"
  timed_row "$where" "unslice 1 GiB --size 100" "$work/$where-u100.csv" $yardstick $target
  rm -f j.[0-9]* j copy

  echo "  slice of 1 GiB, default size"
  timed "$work/$where-sdef.csv" "rm -f src.[0-9]* s.[0-9]*" \
    -n varnop-cli "'$cli' slice src" -n split "split -b $default_chunk -d -a 3 src s."
  timed_row "$where" "slice 1 GiB default size" "$work/$where-sdef.csv" split 0.80

  echo "  unslice of 759 chunks into 1 GiB"
  mv src j
  "$cli" slice j
  mv j src
  timed "$work/$where-udef.csv" "rm -f j copy s.[0-9]*" \
    -n varnop-cli "'$cli' unslice j.000" -n split "split -b $default_chunk -d -a 3 src s." \
    -n cat "cat j.[0-9]* > copy"
  timed_row "$where" "unslice 1 GiB default size" "$work/$where-udef.csv" split 0.80
  timed_row "$where" "unslice 1 GiB default size" "$work/$where-udef.csv" cat 1.00
  cd ..
  rm -rf large
}

# Slice of 1 GiB from a pipe, standard input of both, against split reading
# the same pipe; the source comes from the page cache through cat for both.
stream() {
  local where=$1
  mkdir stream
  cd stream
  cp "$work/source" src
  cat src >/dev/null
  echo "  slice of 1 GiB from a pipe, -b 100M"
  timed "$work/$where-pipe.csv" "rm -f x.[0-9]* s.[0-9]*" \
    -n varnop-cli "cat src | '$cli' slice -b 100M --name x -" -n split "cat src | split -b 100M -d -a 3 - s."
  timed_row "$where" "slice 1 GiB from a pipe -b 100M" "$work/$where-pipe.csv" split 1.10
  cd ..
  rm -rf stream
}

# The cost per chunk: one-byte chunks against split -b 1.
small() {
  local where=$1 count
  mkdir small
  cd small
  for count in 10000 100000; do
    echo "  slice of $count bytes into one-byte chunks"
    head -c "$count" /dev/urandom >b
    timed "$work/$where-b$count.csv" "find . -name 'b.*' -delete" \
      -n varnop-cli "'$cli' slice --size $one_byte b" -n split "split -b 1 -d -a 5 b b."
    timed_row "$where" "slice $count B into 1-byte chunks" "$work/$where-b$count.csv" split 1.00
    find . -name 'b.*' -delete
  done
  # Deleting the source makes every chunk durable first: as few waits as the
  # file system allows, not one per chunk.
  echo "  slice --delete of 2000 bytes into one-byte chunks"
  head -c 2000 /dev/urandom >d
  timed "$work/$where-d2000.csv" "find . -name 'd*' -delete; head -c 2000 /dev/urandom >d" \
    -n varnop-cli "'$cli' slice --size $one_byte --delete d" -n without "'$cli' slice --size $one_byte d"
  timed_row "$where" "slice --delete 2000 1-byte chunks" "$work/$where-d2000.csv" without 3.00
  find . -name 'd*' -delete
  cd ..
  rm -rf small
}

# The progress line on a terminal against none, for 100,000 one-byte chunks:
# both run on a pseudo-terminal of script(1), so that only the drawing differs.
progress() {
  mkdir "$work/progress"
  cd "$work/progress"
  head -c 100000 /dev/urandom >b
  echo "  slice of 100000 bytes into one-byte chunks on a terminal"
  timed "$work/progress.csv" "find . -name 'b.*' -delete" \
    -n varnop-cli "script -qefc \"'$cli' slice --progress --size $one_byte b\" /dev/null" \
    -n no-progress "script -qefc \"'$cli' slice --no-progress --size $one_byte b\" /dev/null"
  timed_row disk "slice 100000 1-byte chunks, --progress on a terminal" "$work/progress.csv" no-progress 1.05
  cd "$work"
  rm -rf "$work/progress"
}

# The system calls of one command line, as strace counts them; its output goes to b.out.
syscalls() {
  eval "strace -f -c -o '$work/strace' $1" >b.out 2>/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace"
}

# The system calls per chunk of a command line run on 20,000 and on 10,000
# one-byte chunks: the difference leaves out what a run costs whatever its
# size. The file b holds the bytes; with "series" they are sliced first.
calls_per_chunk() {
  local prepare=$1 command=$2 count
  local -A made
  for count in 20000 10000; do
    head -c "$count" /dev/urandom >b
    if [ "$prepare" = series ]; then
      "$cli" slice --size $one_byte b
      rm b
    fi
    made[$count]=$(syscalls "$command")
    find . -name 'b*' -delete
  done
  awk -v a="${made[20000]}" -v b="${made[10000]}" 'BEGIN { printf "%.2f", (a - b) / 10000 }'
}

# How many system calls each chunk costs, against coreutils doing the same
# with as many files.
calls() {
  local ours theirs
  mkdir "$work/calls"
  cd "$work/calls"
  ours=$(calls_per_chunk - "'$cli' slice --size $one_byte b")
  theirs=$(calls_per_chunk - "split -b 1 -d -a 5 b b.")
  echo "  slice: $ours per chunk, split: $theirs"
  row disk "system calls per 1-byte chunk, slice" "$ours" split "$theirs" 1.00
  ours=$(calls_per_chunk series "'$cli' unslice b.000")
  theirs=$(calls_per_chunk series "cat b.[0-9]*")
  echo "  unslice: $ours per chunk, cat: $theirs"
  row disk "system calls per 1-byte chunk, unslice" "$ours" cat "$theirs" 1.00
  cd "$work"
  rm -rf "$work/calls"
}

# varnop-cli's peak resident memory in KiB for one run.
peak_kib() {
  /usr/bin/time -f %M -o "$work/rss" "$cli" "$@" >/dev/null 2>&1
  cat "$work/rss"
}

# Peak memory must not grow with the source: a 4 GiB source against a 1 MiB one.
memory() {
  local size name label option
  mkdir "$work/memory"
  cd "$work/memory"
  declare -A peak
  for option in "--size 100" ""; do
    label=${option:-default size}
    for size in 1M 4G; do
      name="m$size"
      if [ $size = 1M ]; then head -c 1M /dev/urandom >"$name"; else truncate -s 4G "$name"; fi
      # shellcheck disable=SC2086
      peak[slice $size]=$(peak_kib slice $option "$name")
      rm "$name"
      peak[unslice $size]=$(peak_kib unslice "$name.000")
      rm -f "$name" "$name".[0-9]*
    done
    echo "  $label: slice ${peak[slice 1M]} / ${peak[slice 4G]} KiB, unslice ${peak[unslice 1M]} / ${peak[unslice 4G]} KiB"
    row disk "peak KiB slice 4 GiB/1 MiB ${label#--}" "${peak[slice 4G]}" "1 MiB" "${peak[slice 1M]}" 1.10
    row disk "peak KiB unslice 4 GiB/1 MiB ${label#--}" "${peak[unslice 4G]}" "1 MiB" "${peak[unslice 1M]}" 1.10
  done
  # What a run keeps per chunk for its checks: the peak of a million one-byte
  # chunks over that of a thousand, per chunk, against 32 bytes.
  local few many
  for option in "slice --size $one_byte --delete" "unslice --delete"; do
    for size in 1000 1000000; do
      head -c "$size" /dev/urandom >k
      if [ "$option" != "${option#unslice}" ]; then "$cli" slice --size $one_byte --delete k; fi
      # shellcheck disable=SC2086
      peak[$size]=$(peak_kib ${option} $([ "$option" != "${option#unslice}" ] && echo k.000 || echo k))
      find . -name 'k*' -delete
    done
    few=${peak[1000]} many=${peak[1000000]}
    local per=$(awk -v a="$many" -v b="$few" 'BEGIN { printf "%.1f", (a - b) * 1024 / 999000 }')
    echo "  ${option%% *} --delete: $few KiB for 1000 chunks, $many KiB for 1000000: $per B per chunk"
    row disk "bytes kept per chunk, ${option%% *} --delete" "$per" "32 B" 32 1.00
  done
  cd "$work"
  rm -rf "$work/memory"
}

# The window's time against varnop-cli's for 20,000 one-byte chunks, measured by
# bench/window.sh BUILD_DIR when it is there: its two median lines give the times.
window() {
  local report ours theirs
  if [ -x "$here/window.sh" ]; then
    # It exits 1 when its own target is missed, which the table judges again,
    # and 2 when it cannot measure: the row then says "not measured".
    report=$("$here/window.sh" "$build") || true
    printf '%s\n' "$report" | sed 's/^/  /'
    ours=$(awk '$1 == "window" && $2 == "median" { print $3 }' <<<"$report")
    theirs=$(awk '$1 == "varnop-cli" && $2 == "median" { print $3 }' <<<"$report")
    row Xvfb "window 20000 1-byte chunks" "${ours:--}" varnop-cli "${theirs:--}" 2.00
  else
    echo "  no bench/window.sh: not measured"
    row Xvfb "window 20000 1-byte chunks" - varnop-cli - 2.00
  fi
}

echo "varnop-cli: $cli"
echo "folder:     $work ($(stat -f -c %T "$work"))"
echo "system:     $(uname -sr), $(nproc) CPUs; $(split --version | head -1); $(hyperfine --version)"
echo "runs:       $runs per command"

if wants large || wants stream || wants checksums || wants recovery || wants stdout; then head -c 1G /dev/urandom >"$work/source"; fi
for where in $places; do
  { wants large || wants stream || wants checksums || wants recovery || wants stdout || wants small || wants sparse; } || break
  mark=${#cleanups[@]}
  if ! open_place "$where"; then
    unwind_to "$mark"
    echo "== $where: skipped ($place_why)"
    row "$where" "skipped: $place_why" - - - -
    continue
  fi
  echo "== $where: $place_dir ($(stat -f -c %T "$place_dir"))"
  cd "$place_dir"
  if wants large; then large "$where"; fi
  if wants stream; then stream "$where"; fi
  if wants checksums; then checksums "$where"; fi
  if wants recovery; then recovery "$where"; fi
  if wants stdout; then stdout_join "$where"; fi
  if wants small; then small "$where"; fi
  if wants sparse; then sparse "$where"; fi
  unwind_to "$mark"
done
rm -f "$work/source"
if wants progress; then echo "== the progress line"; progress; fi
if wants calls; then echo "== system calls per chunk (strace -c)"; calls; fi
if wants memory; then echo "== peak memory"; memory; fi
if wants window; then echo "== window"; window; fi

print_table
exit "$missed"
