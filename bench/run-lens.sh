#!/usr/bin/env bash
# One paint of a 1024 × 1024 view-pixel lens at zoom 4 on a 3840 × 2160 back
# buffer against a plain copy of the same 1024 × 1024 pixels, in one run.
# Prints the medians and the ratio with its goal (at most 4 × the copy). The
# benchmark fails when a painted lens differs from the reference arithmetic.
# Expects the release build (scripts/bench provides it).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/release/bench/lens_bench
err=$(mktemp)
trap 'rm -f "$err"' EXIT
if ! csv=$("$bin" --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>"$err"); then
  grep '^lens_bench:' "$err" >&2 || cat "$err" >&2
  exit 1
fi

echo "== lens paint, 1024x1024 view pixels at zoom 4 on a 3840x2160 buffer (medians of 15 runs)"
echo "$csv" | awk -F, '
  /_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
    ms[name] = $3; order[++n] = name
  }
  END {
    base = ms["BM_PlainCopy"]
    if (base == "" || base == 0) { print "lens: no copy median" > "/dev/stderr"; exit 1 }
    goal["BM_LensPaint"] = 4
    for (i = 1; i <= n; i++) {
      name = order[i]; ratio = ms[name] / base
      line = sprintf("%-22s %8.3f ms  %5.2f x copy", name, ms[name], ratio)
      if (name in goal) line = line sprintf("  (goal <= %d x: %s)", goal[name], ratio <= goal[name] ? "met" : "MISSED")
      print line
    }
  }'
