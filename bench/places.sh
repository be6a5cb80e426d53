# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# The places the benchmark runs on (sourced, not run): the build's disk, a
# tmpfs, and btrfs and XFS file systems on loop devices. Each is a folder made
# for the run and removed again, mounts and loop devices included, through the
# clean-up stack of lib.sh, so that a failed or interrupted run leaves none.

# Room for the checksum rows' 2 GiB file, its chunks and one join's output,
# with margin (the 1 GiB rows need less).
place_size=8G

# Makes the place and sets place_dir to its folder; returns 1, with the reason
# in place_why, when the place cannot be had here. Called as a condition, where
# the shell's errexit does not hold, so every step is checked by hand.
open_place() {
  local name=$1
  place_dir="$work/$name"
  place_why=
  case $name in
    disk) mkdir "$place_dir" || { place_why="no folder"; return 1; } ;;
    tmpfs) open_tmpfs ;;
    btrfs) open_loop btrfs mkfs.btrfs -q -f ;;
    xfs) open_loop xfs mkfs.xfs -q -f -m reflink=1 ;;
    *) place_why="no such place"; return 1 ;;
  esac
}

open_tmpfs() {
  if [ "$(id -u)" -eq 0 ]; then
    mkdir "$place_dir" || { place_why="no folder"; return 1; }
    cleanups+=("rmdir '$place_dir'")
    mount -t tmpfs -o "size=$place_size" varnop-bench "$place_dir" || { place_why="mount failed"; return 1; }
    cleanups+=("umount '$place_dir'")
  elif [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    place_dir=$(mktemp -d /dev/shm/varnop-bench.XXXXXX)
    cleanups+=("rm -rf '$place_dir'")
  else
    place_why="not root, and /dev/shm is no tmpfs"
    return 1
  fi
}

# open_loop TYPE MKFS [OPTIONS...]: a file system of TYPE in an image on the
# build's disk, on a loop device.
open_loop() {
  local type=$1 mkfs=$2 image="$work/$1.img" device
  shift
  if [ "$(id -u)" -ne 0 ]; then place_why="not root"; return 1; fi
  if ! command -v "$mkfs" >/dev/null; then place_why="no $mkfs"; return 1; fi
  cleanups+=("rm -f '$image'")
  truncate -s "$place_size" "$image" || { place_why="no room for the image"; return 1; }
  device=$(losetup --find --show "$image") || { place_why="no loop device"; return 1; }
  cleanups+=("losetup -d '$device'")
  "$@" "$device" >/dev/null || { place_why="$mkfs failed"; return 1; }
  mkdir "$place_dir" || { place_why="no folder"; return 1; }
  cleanups+=("rmdir '$place_dir'")
  mount -t "$type" "$device" "$place_dir" || { place_why="mount failed"; return 1; }
  cleanups+=("umount '$place_dir' || umount -l '$place_dir'")
}

# True when the place's file system can share blocks between files.
shares_blocks() { cp --reflink=always "$1" "$1.probe" 2>/dev/null && rm -f "$1.probe"; }
