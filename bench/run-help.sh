#!/usr/bin/env bash
# The help viewer on help files of 100,000 and 400,000 contents and index
# entries, beside Qt holding as many rows (one insertion into a tree and a
# list), in one run. Prints the medians, the viewer's ratio to the floor at
# each size (goal at most 6 x: it reads the file through the reader process
# and parses two sitemaps besides) and its growth from 100,000 to 400,000
# entries (goal at most 8 x: linear is 4, a quadratic step 16). The
# benchmark fails when a viewer holds other rows than its file.
# Expects the release build (scripts/bench provides it).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${VITRINE_BUILD:-build/release}/bench/help_bench
err=$(mktemp)
trap 'rm -f "$err"' EXIT
if ! csv=$("$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>"$err"); then
  grep '^help_bench:' "$err" >&2 || cat "$err" >&2
  exit 1
fi

echo "== help viewer, contents and index of N entries each (medians of 5 runs of 3)"
echo "$csv" | awk -F, '
/_median"?,/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/iterations:3\/real_time$/, "", name)
  ms[name] = $3; order[++n] = name
}
END {
  for (i = 1; i <= n; i++) printf "%-24s %10.1f ms\n", order[i], ms[order[i]]
  status = 0
  for (size = 100000; size <= 400000; size *= 4) {
    v = ms["BM_HelpViewer/" size]; q = ms["BM_QtRows/" size]
    if (v == "" || q == "" || q == 0) { print "help: a median is missing" > "/dev/stderr"; exit 1 }
    printf "%d entries: viewer %.2f x Qt rows (goal <= 6 x: %s)\n", size, v / q, v / q <= 6 ? "met" : "MISSED"
  }
  g = ms["BM_HelpViewer/400000"] / ms["BM_HelpViewer/100000"]
  printf "growth 100,000 -> 400,000 entries: %.2f x (goal <= 8 x: %s)\n", g, g <= 8 ? "met" : "MISSED"
}'
