#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# What it costs to make the chunks durable before the source goes:
# `slice --delete` of 2,000 one-byte chunks against the same slice without
# --delete, on ext4 in an image on a loop device (one syncfs covers every
# chunk there) and on a bindfs mount (FUSE: syncfs never reaches the daemon,
# so each chunk and the folder are flushed by themselves).
#
#   bench/durability.sh [BUILD]     BUILD: the build folder (default build)
#
# Needs root for the loop device and the mount; VARNOP_BENCH_RUNS sets the
# runs per command (default 10).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath "${1:-$repo/build}")
cli="$build/src/cli/varnop-cli"
runs=${VARNOP_BENCH_RUNS:-10}
place_size=256M

. "$here/lib.sh"
. "$here/places.sh"

[ -x "$cli" ] || { echo "no $cli: build first (cmake --build --preset default)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root: a loop device and a FUSE mount" >&2; exit 2; }
"$repo/scripts/install-deps.sh" hyperfine bindfs

work=$(mktemp -d "${VARNOP_BENCH_DIR:-$build}/bench.XXXXXX")
cleanups+=("rm -rf '$work'")
head -c 2000 /dev/urandom >"$work/original"

# slices DIR WHERE: both slices of the 2,000-byte file in DIR, each run from
# the file alone.
slices() {
  local dir=$1 where=$2
  cd "$dir"
  echo "  $where: slice of 2,000 one-byte chunks, with and without --delete"
  timed "$work/$where.csv" "rm -f src.[0-9]*; cp '$work/original' src" \
    -n varnop-cli "'$cli' slice --bytes 1 --delete src" \
    -n without-delete "'$cli' slice --bytes 1 src"
  cd /
}

open_bindfs() {
  mkdir "$work/bindfs-store" "$work/bindfs"
  bindfs "$work/bindfs-store" "$work/bindfs"
  cleanups+=("fusermount3 -u '$work/bindfs' || umount -l '$work/bindfs'")
}

echo "durability of slice --delete ($(nproc) cores)"
place_dir="$work/ext4"
place_why=
if open_loop ext4 mkfs.ext4 -q -F; then
  slices "$place_dir" ext4
  timed_row ext4 "slice --delete 2,000 one-byte chunks" "$work/ext4.csv" without-delete 3
else
  echo "  ext4: skipped ($place_why)"
fi
open_bindfs
slices "$work/bindfs" bindfs
# No target: the row says what flushing each chunk by itself costs through FUSE.
timed_row bindfs "slice --delete 2,000 one-byte chunks" "$work/bindfs.csv" without-delete 1000
print_table
exit "$missed"
