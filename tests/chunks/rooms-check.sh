#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# The core's rooms depend only downward: rules < files < checksums < operations.
# Fails, naming the file and the include, when a file of a room includes one of
# a room above it, when the core includes anything outside itself, or when a
# file of the core lies outside the rooms.
# Usage: rooms-check.sh SOURCE_DIR (the src/ folder)
set -u
src=${1:?source folder}
rank() {
  case $1 in
    rules) echo 0 ;; files) echo 1 ;; checksums) echo 2 ;; operations) echo 3 ;; *) echo -1 ;;
  esac
}
status=0
for file in "$src"/chunks/*.h "$src"/chunks/*.cpp; do
  [ -e "$file" ] || continue
  echo "${file#"$src"/}: lies outside the rooms of src/chunks/"
  status=1
done
for file in "$src"/chunks/*/*.h "$src"/chunks/*/*.cpp; do
  [ -e "$file" ] || continue
  relative=${file#"$src"/chunks/}
  room=${relative%%/*}
  own=$(rank "$room")
  if [ "$own" -lt 0 ]; then
    echo "chunks/$relative: $room is not a room of the core"
    status=1
    continue
  fi
  while IFS= read -r line; do
    included=$(sed -E 's/^#include [<"]([^">]+)[">].*/\1/' <<<"$line")
    case $included in
      chunks/*/*)
        other=${included#chunks/}
        other=${other%%/*}
        if [ "$(rank "$other")" -lt 0 ] || [ "$(rank "$other")" -gt "$own" ]; then
          echo "chunks/$relative includes $included: a room above its own ($room)"
          status=1
        fi
        ;;
      chunks/*)
        echo "chunks/$relative includes $included: outside the rooms"
        status=1
        ;;
      cli/* | progress/* | widgets/* | app/* | Unit1.h | Q* | q*.h)
        echo "chunks/$relative includes $included: the core includes no front end and no Qt"
        status=1
        ;;
    esac
  done < <(grep -E '^#include' "$file")
done
[ $status -eq 0 ] && echo "every include of the core points down or sideways"
exit $status
