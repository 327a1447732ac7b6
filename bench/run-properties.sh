#!/usr/bin/env bash
# The properties in the Window Details window for windows of 200 and 2,000
# properties of mixed types with a 256 x 256 icon (bench/PropertiesBench.cpp):
# reading, decoding and filling the rows, beside one batch of plain
# requests for the same properties (goal: within 100 ms, a tenth of a
# second a person waits for a window's content); one change until its row
# shows it, beside a round trip (goal: within a frame, 16 ms). Every run
# checks the rows; only a wrong result fails the script.
# VITRINE_BENCH_SMALL=1: one run on a small window, as a check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
runs=${VITRINE_BENCH_REPETITIONS:-11}
counts=(200 2000)
if bench_quick; then
  runs=1 counts=(20)
fi
[ -x "$build/bench/properties_bench" ] || { echo "run-properties: $build/bench/properties_bench missing (build the release preset)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "run-properties: no DISPLAY" >&2; exit 1; }

field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$2"; }
for count in "${counts[@]}"; do
  out=$("$build/bench/properties_bench" "$runs" "$count")
  echo "  $count properties: $out"
  goal_row "properties shown, $count properties (ms)" "$runs" "$(field show_median_ms "$out")" 100
  goal_row "one property change shown, $count properties (ms)" "$runs" "$(field change_median_ms "$out")" 16
done
