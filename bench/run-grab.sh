#!/usr/bin/env bash
# Grab of a 3840 x 2160 window beside xwd and beside one shared-memory
# GetImage of the same window, all in one run on the current DISPLAY
# (scripts/bench provides a 4K one). Prints medians and the ratios against
# the two goals: at most 0.1 x xwd and at most 2 x the raw GetImage.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${GRAB_BENCH:-build/release/bench/grab_bench}
repetitions=${REPETITIONS:-9}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if ! "$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null; then
  echo "run-grab: a benchmark failed its check:" >&2
  jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.name): \(.error_message)"' "$out" >&2 || true
  exit 1
fi

median() {
  jq -r --arg n "$1" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median") | .real_time' "$out"
}

printf '%-44s %10s\n' "median of $repetitions runs" "ms"
for name in $(jq -r '.benchmarks[] | select(.aggregate_name == "median") | .run_name' "$out"); do
  printf '%-44s %10.3f\n' "$name" "$(median "$name")"
done

raw=$(median BM_RawShmGetImage/real_time)
xwd=$(median BM_Xwd/real_time)
echo
for grab in BM_GrabToView_Shown/real_time BM_GrabToView_Covered/real_time BM_StretchBlt_Shown/real_time; do
  t=$(median "$grab")
  awk -v n="$grab" -v t="$t" -v x="$xwd" -v r="$raw" \
    'BEGIN { printf "%-34s %6.3f x xwd (goal <= 0.1)   %5.2f x raw GetImage (goal <= 2)\n", n, t / x, t / r }'
done
awk -v a="$(median BM_Repaint_Redirected/real_time)" -v b="$(median BM_Repaint_NotRedirected/real_time)" \
  'BEGIN { printf "full 4K repaint by a client: %.3f ms redirected, %.3f ms not (%+.3f ms)\n", a, b, a - b }'
