# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# The sparse rows of bench/throughput.sh (sourced, not run): a 20 GiB disk
# image that holds 10 MB of data, sliced with --size 100 and joined, against
# cp --sparse=always of the image; and the room the chunks and the joined
# file take on disk, against the data and one block per chunk.

# 80 pieces of 128 KiB of data, one every 256 MiB, none on a chunk's boundary.
make_sparse_image() {
  local piece
  truncate -s 20G "$1"
  for ((piece = 0; piece < 80; piece++)); do
    head -c 131072 /dev/urandom | dd of="$1" bs=4096 seek=$((piece * 65536 + 7)) conv=notrunc status=none
  done
}

# The KiB the named files take on disk.
kib_on_disk() { du -ck "$@" | awk 'END { print $1 }'; }

sparse() {
  local where=$1 block chunks data allowed
  mkdir sparse
  cd sparse || return 1
  make_sparse_image img
  block=$(($(stat -f -c %S .) / 1024))
  [ "$block" -gt 0 ] || block=1
  data=$(kib_on_disk img)

  echo "  slice of a 20 GiB image holding 10 MB, --size 100"
  timed "$work/$where-sparse-s.csv" "rm -f img.[0-9]* copy" \
    -n varnop-cli "'$cli' slice --size 100 img" -n cp "cp --sparse=always img copy"
  timed_row "$where" "slice 20 GiB sparse --size 100" "$work/$where-sparse-s.csv" cp 10.00

  rm -f img.[0-9]* copy
  "$cli" slice --size 100 img
  chunks=$(find . -name 'img.[0-9]*' | wc -l)
  allowed=$((data + chunks * block))
  echo "  data $data KiB; $chunks chunks take $(kib_on_disk img.[0-9]*) KiB, at most $allowed allowed"
  row "$where" "KiB on disk, sparse chunks" "$(kib_on_disk img.[0-9]*)" "data+blocks" "$allowed" 1.00

  echo "  unslice of $chunks chunks into a 20 GiB image holding 10 MB"
  mv img original
  timed "$work/$where-sparse-u.csv" "rm -f img copy" \
    -n varnop-cli "'$cli' unslice img.000" -n cp "cp --sparse=always original copy"
  timed_row "$where" "unslice 20 GiB sparse --size 100" "$work/$where-sparse-u.csv" cp 10.00

  rm -f img copy
  "$cli" unslice img.000
  cmp img original || { echo "  the joined image differs from the original" >&2; return 1; }
  echo "  joined image takes $(kib_on_disk img) KiB"
  row "$where" "KiB on disk, sparse joined file" "$(kib_on_disk img)" "data+blocks" "$allowed" 1.00
  cd .. || return 1
  rm -rf sparse
}
