#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
#
# Runs tests of the terminal test program with every sandbox on one file
# system made for the run: a tmpfs, ext4 in an image on a loop device, or a
# bindfs mount (FUSE). The mount, the loop device and the image go again on
# every way out; a machine that cannot make them skips (exit 77).
#
#   on-file-system.sh tmpfs|ext4|bindfs TEST-PROGRAM GTEST-FILTER
set -euo pipefail

kind=$1 program=$2 filter=$3
[ "$(id -u)" -eq 0 ] || { echo "a mount needs root"; exit 77; }

base=$(mktemp -d)
device=
mounted=
cleanup() {
  cd /
  if [ -n "$mounted" ]; then
    if [ "$kind" = bindfs ]; then fusermount3 -u "$base/mnt" || umount -l "$base/mnt"; else umount "$base/mnt" || umount -l "$base/mnt"; fi
  fi
  if [ -n "$device" ]; then losetup -d "$device"; fi
  rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mkdir "$base/mnt"

case $kind in
  tmpfs) mount -t tmpfs -o size=1G varnop-test "$base/mnt" ;;
  ext4)
    command -v mkfs.ext4 >/dev/null || { echo "no mkfs.ext4"; exit 77; }
    truncate -s 1G "$base/ext4.img"
    device=$(losetup --find --show "$base/ext4.img") || { echo "no loop device"; exit 77; }
    mkfs.ext4 -q -F "$device"
    mount "$device" "$base/mnt"
    ;;
  bindfs)
    command -v bindfs >/dev/null || { echo "no bindfs"; exit 77; }
    mkdir "$base/store"
    bindfs "$base/store" "$base/mnt"
    ;;
  *) echo "no such file system: $kind" >&2; exit 2 ;;
esac
mounted=1
chmod 1777 "$base/mnt"

TMPDIR="$base/mnt" "$program" --gtest_filter="$filter"
