# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the script that sources it
#
# Shared by the benchmark scripts (sourced, not run): timing with hyperfine,
# the rows of the one table of ratios, and the clean-up that runs however the
# benchmark ends.

# Clean-up commands, run last one first: those after a mark by unwind_to, all
# of them when the shell exits for any reason.
cleanups=()
unwind_to() {
  local mark=$1 i
  cd /
  for ((i = ${#cleanups[@]} - 1; i >= mark; i--)); do eval "${cleanups[i]}" || true; done
  cleanups=("${cleanups[@]:0:mark}")
}
trap 'unwind_to 0' EXIT
trap 'exit 130' INT TERM HUP

# The median seconds of one named command in a hyperfine CSV export.
median() { awk -F, -v name="$2" 'NR > 1 && $1 == name { print $4 }' "$1"; }

# hyperfine with the shared settings: every run starts with the outputs gone
# (the cleanup command) and earlier writes on disk, so no run pays for another.
# Prints each command's median and leaves the CSV for median().
timed() {
  local csv=$1 cleanup=$2
  shift 2
  if ! hyperfine --runs "$runs" --warmup 1 --style basic --export-csv "$csv" --prepare "$cleanup; sync" "$@" \
    >"$csv.log" 2>&1; then
    cat "$csv.log" >&2
    return 1
  fi
  awk -F, 'NR > 1 { printf "    %-10s median %9.4f s   (min %.4f, max %.4f)\n", $1, $4, $7, $8 }' "$csv"
}

# The table: one row per comparison. ours and theirs are measures of the same
# unit (seconds, KiB); the ratio is ours / theirs and meets its target when it
# is at most the target. A row without measures ("-") is shown as skipped.
table_rows=()
missed=0
row() {
  local where=$1 what=$2 ours=$3 against=$4 theirs=$5 target=$6
  table_rows+=("$where|$what|$ours|$against|$theirs|$target")
}

# A row from a hyperfine CSV: varnop-cli's median against another command's.
timed_row() {
  local where=$1 what=$2 csv=$3 other=$4 target=$5
  row "$where" "$what" "$(median "$csv" varnop-cli)" "$other" "$(median "$csv" "$other")" "$target"
}

print_table() {
  local line where what ours against theirs target verdict ratio
  printf '\n%-7s %-42s %10s  %-13s %10s  %6s  %-7s %s\n' where what varnop-cli against "its value" ratio target ""
  for line in "${table_rows[@]}"; do
    IFS='|' read -r where what ours against theirs target <<<"$line"
    if [ "$ours" = - ] || [ "$theirs" = - ] || [ -z "$ours" ] || [ -z "$theirs" ]; then
      printf '%-7s %-42s %10s  %-13s %10s  %6s  <= %-4s %s\n' "$where" "$what" - "$against" - - "$target" "not measured"
      continue
    fi
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }'; then verdict=met; else verdict=MISSED; missed=1; fi
    printf '%-7s %-42s %10s  %-13s %10s  %6s  <= %-4s %s\n' "$where" "$what" "$(shown "$ours")" "$against" \
      "$(shown "$theirs")" "$ratio" "$target" "$verdict"
  done
}

# A measure as the table shows it: seconds with four decimals, whole numbers as they are.
shown() { awk -v v="$1" 'BEGIN { if (v == int(v)) printf "%d", v; else printf "%.4f", v }'; }
