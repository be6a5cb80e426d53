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

# The median seconds of one named command in a CSV that timed() wrote.
median() { awk -F, -v name="$2" 'NR > 1 && $1 == name { print $2 }' "$1"; }

# timed CSV CLEANUP -n NAME COMMAND [-n NAME COMMAND ...]: times the commands
# with hyperfine, every run starting with the outputs gone (the cleanup
# command) and earlier writes on disk, so that no run pays for another. The
# runs go in rounds of two per command, the commands' order turned round from
# one round to the next, so that a machine that slows down or speeds up during
# the benchmark favours none of them. Writes per command the median of its
# rounds' medians and their range to CSV, and prints them.
timed() {
  local csv=$1 cleanup=$2 per_round=2 rounds round i
  shift 2
  local names=() commands=() order=()
  while [ $# -gt 0 ]; do
    names+=("$2")
    commands+=("$3")
    shift 3
  done
  rounds=$(((runs + per_round - 1) / per_round))
  : >"$csv.rounds"
  for ((round = 1; round <= rounds; round++)); do
    order=()
    for i in "${!names[@]}"; do
      if ((round % 2)); then
        order+=(-n "${names[i]}" "${commands[i]}")
      else
        order=(-n "${names[i]}" "${commands[i]}" "${order[@]}")
      fi
    done
    if ! hyperfine --runs "$per_round" --warmup $((round == 1 ? 1 : 0)) --style basic --export-csv "$csv.round" \
      --prepare "$cleanup; sync" "${order[@]}" >"$csv.log" 2>&1; then
      cat "$csv.log" >&2
      # Once more, each command's own words this time: why it failed.
      hyperfine --runs 1 --show-output --prepare "$cleanup; sync" "${order[@]}" >&2 || true
      return 1
    fi
    awk -F, 'NR > 1 { print $1 "," $4 }' "$csv.round" >>"$csv.rounds"
  done
  sort -t, -k1,1 -k2,2g "$csv.rounds" | awk -F, '
    function flush() {
      if (n) printf "%s,%s,%s,%s\n", name, n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, v[1], v[n]
    }
    BEGIN { print "command,median,min,max" }
    $1 != name { flush(); name = $1; n = 0 }
    { v[++n] = $2 }
    END { flush() }' >"$csv"
  awk -F, 'NR > 1 { printf "    %-10s median %9.4f s   (rounds from %.4f to %.4f)\n", $1, $2, $3, $4 }' "$csv"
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
