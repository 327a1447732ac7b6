#!/usr/bin/env bash
# The PNG writer on a 3840 x 2160 screenshot-like picture beside a
# single-threaded libpng writer at the same level, and beside pnmtopng and
# ImageMagick's convert at their defaults, interleaved: goals at most
# 0.15 x the single thread's time with a file at most 1.05 x its size, and
# at most 1.0 x the faster tool's time with a file at most 1.1 x its size.
# Fails when a file does not decode to the picture.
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
  goal_row "PNG encode 4K, time vs libpng level 3 on one thread" "$rounds" \
    "$(awk '/^PNG vs one thread time:/ { print $6 }' "$workdir/out.txt")" 0.15
  goal_row "PNG encode 4K, size vs libpng level 3's file" "$rounds" \
    "$(awk '/^PNG vs one thread size:/ { print $6 }' "$workdir/out.txt")" 1.05
  echo "  (load: $(cut -d' ' -f1-3 /proc/loadavg); processors: $(nproc))"
  goal_row "PNG file 4K, size vs the faster tool's file" "$rounds" "$(awk '/^PNG size:/ { print $3 }' "$workdir/out.txt")" 1.1
fi
