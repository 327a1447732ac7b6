#!/usr/bin/env bash
# The writers on a 3840 x 2160 photographic picture, interleaved with their
# peers in one run: the JPEG file beside `cjpeg -quality 90 -dct float` on
# the same pixels as PPM (goal at most 1.1 x, at 4K and again at 8K; its
# bytes must be cjpeg's, a check), the BMP file beside one write of as many bytes to the same folder
# with fsync, as the save does (goal at most 1.2 x), each to a new name and
# over the file of the last round. The files go to a folder under build/,
# on the disk, not in memory. Fails only when a file was wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
repetitions=${REPETITIONS:-9}
bench_quick && repetitions=1
if [ ! -x "$build/bench/export_bench" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target export_bench
fi

workdir=$(mktemp -d "$PWD/build/export-bench.XXXXXX")
trap 'rm -rf "$workdir"' EXIT
out="$workdir/result.json"

if ! "$build/bench/export_bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json "$workdir" >/dev/null ||
  jq -e '[.benchmarks[] | select(.error_occurred == true)] | length > 0' "$out" >/dev/null; then
  echo "run-export: a file was wrong:" >&2
  jq -r '.benchmarks[] | select(.error_occurred == true) | "  \(.run_name): \(.error_message)"' "$out" 2>/dev/null |
    sort -u >&2 || true
  exit 1
fi

median() {
  jq -r --arg n "$1/real_time" '[.benchmarks[] | select(.run_name == $n and (.aggregate_name // "median") == "median")][0].real_time' "$out"
}

echo "== writers on a 3840x2160 picture (medians of $repetitions interleaved runs)"
for name in $(jq -r '[.benchmarks[] | .run_name] | unique | .[]' "$out"); do
  printf '  %-52s %8.1f ms\n' "${name%/real_time}" "$(median "${name%/real_time}")"
done
echo "  the JPEG file holds the same bytes as cjpeg's"
goal_row "JPEG file / cjpeg -quality 90 -dct float" "$repetitions" \
  "$(ratio "$(median BM_WriteJpegFile/iterations:3)" "$(median BM_Cjpeg/iterations:3)")" 1.1
if ! bench_quick; then
  out8k="$workdir/result-8k.json"
  if ! "$build/bench/export_bench" --benchmark_filter='Jpeg|Cjpeg' --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=json \
    --benchmark_out="$out8k" --benchmark_out_format=json "$workdir" 7680x4320 >/dev/null ||
    jq -e '[.benchmarks[] | select(.error_occurred == true)] | length > 0' "$out8k" >/dev/null; then
    echo "run-export: a JPEG file at 7680x4320 was wrong" >&2
    exit 1
  fi
  median8k() {
    jq -r --arg n "$1/real_time" '[.benchmarks[] | select(.run_name == $n and (.aggregate_name // "median") == "median")][0].real_time' "$out8k"
  }
  printf '  JPEG file at 7680x4320: %.1f ms, cjpeg %.1f ms (the same bytes)\n' \
    "$(median8k BM_WriteJpegFile/iterations:3)" "$(median8k BM_Cjpeg/iterations:3)"
  goal_row "JPEG file 8K / cjpeg -quality 90 -dct float" "$repetitions" \
    "$(ratio "$(median8k BM_WriteJpegFile/iterations:3)" "$(median8k BM_Cjpeg/iterations:3)")" 1.1
fi
for replace in 0 1; do
  suffix="replace:$replace/iterations:5"
  what=$([ "$replace" = 1 ] && echo "over the old file" || echo "to a new name")
  goal_row "BMP file $what / one write + fsync" "$repetitions" \
    "$(ratio "$(median "BM_WriteBmpFile/$suffix")" "$(median "BM_PlainWriteFsync/$suffix")")" 1.2
  printf '  BMP file %s: %.2f x one write without fsync\n' "$what" \
    "$(ratio "$(median "BM_WriteBmpFile/$suffix")" "$(median "BM_PlainWrite/$suffix")")"
done
goal_row "BMP file over the old file / the same save to a new name" "$repetitions" \
  "$(ratio "$(median BM_WriteBmpFile/replace:1/iterations:5)" "$(median BM_WriteBmpFile/replace:0/iterations:5)")" 1.05
