#!/usr/bin/env bash
# The PNG writer on a 3840 x 2160 screenshot-like picture beside pnmtopng
# and ImageMagick's convert at their defaults, interleaved: goal at most
# 1.0 x the faster one's time, with a file at most 1.1 x its size. Fails
# when a file does not decode to the picture.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
if [ ! -x "$build/bench/png_bench" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target png_bench
fi
workdir=$(mktemp -d "$PWD/build/png-bench.XXXXXX")
trap 'rm -rf "$workdir"' EXIT
# VITRINE_BENCH_SMALL: a small picture, three rounds; a check that it runs.
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  "$build/bench/png_bench" "$workdir" 3 640 360
else
  rounds=${REPETITIONS:-7}
  "$build/bench/png_bench" "$workdir" "$rounds" | tee "$workdir/out.txt"
  . bench/goals.sh
  # The program's two ratio lines: "PNG time: R x ..." and "PNG size: R x ...".
  goal_row "PNG file 4K, time vs the faster of pnmtopng and convert" "$rounds" \
    "$(awk '/^PNG time:/ { print $3 }' "$workdir/out.txt")" 1.0
  goal_row "PNG file 4K, size vs the faster tool's file" "$rounds" "$(awk '/^PNG size:/ { print $3 }' "$workdir/out.txt")" 1.1
fi
