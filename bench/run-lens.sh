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
echo "$csv" | awk -v base=BM_PlainCopy -v label=copy -v tool=lens -v goals="BM_LensPaint=4" \
  -f bench/median-ratios.awk
