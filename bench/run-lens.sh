#!/usr/bin/env bash
# One paint of a 1024 x 1024 view-pixel lens at zoom 4 on a 3840 x 2160 back
# buffer against a plain copy of the same 1024 x 1024 pixels, interleaved in
# one run (goal at most 4 x the copy); a lens of a new size, which makes its
# picture anew, is reported beside it. Every painted lens is checked against
# the reference arithmetic; only a difference fails the script.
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
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
if ! "$build/bench/lens_bench" "${flags[@]}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>"$err"; then
  grep '^lens_bench:' "$err" >&2 || cat "$err" >&2
  exit 1
fi

median() {
  jq -r --arg n "$1/real_time" '[.benchmarks[] | select(.run_name == $n and (.aggregate_name // "median") == "median")][0].real_time' "$out"
}

copy=$(median BM_PlainCopy)
echo "== lens paint, 1024x1024 view pixels at zoom 4 on a 3840x2160 buffer (medians of $repetitions interleaved runs)"
for name in BM_PlainCopy BM_LensPaintNewSize; do
  printf '  %-28s %8.3f ms  %5.2f x the copy\n' "$name" "$(median "$name")" "$(ratio "$(median "$name")" "$copy")"
done
goal_row "lens paint / a plain copy of its pixels" "$repetitions" "$(ratio "$(median BM_LensPaint)" "$copy")" 4
