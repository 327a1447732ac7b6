#!/usr/bin/env bash
# The writers on a 3840 x 2160 photographic picture, in one run: the JPEG
# file beside `cjpeg -quality 90 -dct float` on the same pixels as PPM
# (goal at most 1.15 x), the BMP file beside one write of as many bytes to
# the same folder, with fsync as the save does (goal at most 1.3 x) and
# without, each to a new name and over the file of the last round. The
# files go to a folder under build/, on the disk, not in
# memory. Prints medians and ratios; fails when a file was wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
repetitions=${REPETITIONS:-7}
if [ ! -x "$build/bench/export_bench" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target export_bench
fi

workdir=$(mktemp -d "$PWD/build/export-bench.XXXXXX")
trap 'rm -rf "$workdir"' EXIT
out="$workdir/result.json"

"$build/bench/export_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$workdir" >/dev/null

if jq -e '[.benchmarks[] | select(.error_occurred == true)] | length > 0' "$out" >/dev/null; then
  jq -r '.benchmarks[] | select(.error_occurred == true) | "\(.run_name): \(.error_message)"' "$out" | sort -u >&2
  exit 1
fi

median() {
  jq -r --arg n "$1" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median") | .real_time' "$out"
}
counter() {
  jq -r --arg n "$1" --arg c "$2" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median") | .[$c]' "$out"
}

printf '%-56s %8s\n' "median of $repetitions runs" "ms"
for name in $(jq -r '.benchmarks[] | select(.aggregate_name == "median") | .run_name' "$out"); do
  printf '%-56s %8.1f\n' "$name" "$(median "$name")"
done
echo
awk -v v="$(median BM_WriteJpegFile/iterations:3/real_time)" -v c="$(median BM_Cjpeg/iterations:3/real_time)" \
  -v pv="$(counter BM_WriteJpegFile/iterations:3/real_time psnr_db)" \
  -v pc="$(counter BM_Cjpeg/iterations:3/real_time psnr_db)" \
  -v same="$(counter BM_WriteJpegFile/iterations:3/real_time same_bytes_as_cjpeg)" \
  'BEGIN { printf "JPEG: %.2f x cjpeg (goal <= 1.15: %s); PSNR %.1f dB (cjpeg %.1f dB); %s\n",
           v / c, v / c <= 1.15 ? "met" : "MISSED", pv, pc,
           same == 1 ? "the same bytes as cjpeg" : "bytes differ from cjpeg" }'
for replace in 0 1; do
  suffix="replace:$replace/iterations:5/real_time"
  awk -v b="$(median "BM_WriteBmpFile/$suffix")" -v s="$(median "BM_PlainWriteFsync/$suffix")" \
    -v p="$(median "BM_PlainWrite/$suffix")" -v what="$([ "$replace" = 1 ] && echo "over the old file" || echo "to a new name")" \
    'BEGIN { printf "BMP %-18s %.2f x write+fsync (goal <= 1.3: %s); %.2f x write alone\n",
             what ":", b / s, b / s <= 1.3 ? "met" : "MISSED", b / p }'
done
