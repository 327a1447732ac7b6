#!/usr/bin/env bash
# The grab of a screen-sized window on the current DISPLAY (scripts/bench
# provides a 4K one), against its floor and its peer, each interleaved with
# the program's runs:
#   - in process, GrabToView against one shared-memory GetImage of the same
#     window into one segment (goal <= 1.15 x);
#   - the GRAB click until the view's picture is painted, flushed and handled
#     by the server, against `xwd -id` of the same window (goal <= 0.04 x).
# Prints medians, ratios and a verdict per goal; fails only when a benchmark
# found its result wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
repetitions=${REPETITIONS:-9}
clicks=${CLICK_RUNS:-15}
flags=(--benchmark_repetitions="$repetitions")
if bench_quick; then
  repetitions=1 clicks=1
  flags=(--benchmark_repetitions=1 --benchmark_min_time=0.01)
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if ! "$build/bench/grab_bench" "${flags[@]}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null; then
  echo "run-grab: a benchmark failed its check:" >&2
  jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.name): \(.error_message)"' "$out" >&2 || true
  exit 1
fi

median() {
  jq -r --arg n "$1/real_time" '[.benchmarks[] | select(.run_name == $n and (.aggregate_name // "median") == "median")][0].real_time' "$out"
}

echo "== grab of a $(xdpyinfo | awk '/dimensions:/ { print $2 }') window, in process (medians of $repetitions interleaved runs)"
for name in $(jq -r '[.benchmarks[] | .run_name] | unique | .[]' "$out"); do
  printf '  %-40s %8.3f ms\n' "${name%/real_time}" "$(median "${name%/real_time}")"
done
floor=$(median BM_RawShmGetImage)
for name in BM_GrabToView_Covered BM_StretchBlt_Shown BM_GrabToView_ShownScreenRead; do
  printf '  %-40s %8.3f x the floor\n' "$name" "$(ratio "$(median "$name")" "$floor")"
done
goal_row "grab in process / one SHM GetImage" "$repetitions" "$(ratio "$(median BM_GrabToView_Shown)" "$floor")" 1.15
awk -v a="$(median BM_Repaint_Redirected)" -v b="$(median BM_Repaint_NotRedirected)" \
  'BEGIN { printf "  full repaint by a client: %.3f ms redirected, %.3f ms not (%+.3f ms)\n", a, b, a - b }'

if ! result=$("$build/bench/grab_click_bench" "$clicks"); then
  echo "run-grab: the GRAB click failed its check" >&2
  exit 1
fi
read -r _ click _ xwd _ _ <<<"$result"
echo "== GRAB click to the painted view, beside xwd -id (medians of $clicks runs in turn)"
printf '  GRAB click %.3f ms, xwd -id %.3f ms\n' "$click" "$xwd"
goal_row "GRAB click to the painted view / xwd -id" "$clicks" "$(ratio "$click" "$xwd")" 0.04
