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
"$build/bench/png_bench" "$workdir" "${REPETITIONS:-7}" ${PNG_BENCH_SIZE:-}
