#!/usr/bin/env bash
# Repaint of a 3840 x 2160 image view against memcpy of the same bytes,
# interleaved in one run: "Normal" (goal at most 1.5 x memcpy) and the
# "Stretch" shrink of a 7680 x 4320 picture onto it (2:1, goal at most
# 2 x). Also reported: a magnifying "Stretch", the "Resize" shrink and the
# widget's whole on-screen path (Qt's blit into the backing store and the
# flush to the X server). Every repaint is checked pixel by pixel; only a
# wrong one fails the script. Needs a display (scripts/bench provides one).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
repetitions=${REPETITIONS:-15}
flags=(--benchmark_repetitions="$repetitions")
if bench_quick; then
  repetitions=1
  flags=(--benchmark_repetitions=1 --benchmark_min_time=0.01)
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if ! "$build/bench/imageview_bench" "${flags[@]}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1; then
  echo "run-imageview: a benchmark failed its check:" >&2
  jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.name): \(.error_message)"' "$out" >&2 || true
  exit 1
fi

median() {
  jq -r --arg n "$1/real_time" '[.benchmarks[] | select(.run_name == $n and (.aggregate_name // "median") == "median")][0].real_time' "$out"
}

memcpy=$(median BM_Memcpy)
echo "== image view repaint, 3840x2160 viewport (medians of $repetitions interleaved runs)"
for name in BM_Memcpy BM_RepaintStretch BM_RepaintResizeDown BM_WidgetRepaintNormal; do
  printf '  %-28s %8.3f ms  %5.2f x memcpy\n' "$name" "$(median "$name")" "$(ratio "$(median "$name")" "$memcpy")"
done
goal_row "view repaint, Normal / memcpy" "$repetitions" "$(ratio "$(median BM_RepaintNormal)" "$memcpy")" 1.5
goal_row "view repaint, Stretch 7680x4320 shrunk 2:1 / memcpy" "$repetitions" \
  "$(ratio "$(median BM_RepaintStretchShrink)" "$memcpy")" 2
