#!/usr/bin/env bash
# The Watch Events window under a generator client's 1,000 property changes
# a second for 60 s (bench/EventsBench.cpp): goals no event lost, counted
# against what the generator sent, and the list at most 100 ms behind the
# events it takes in. Exits non-zero only when the lines are wrong (a
# number missing its order, no end line once the window is gone).
# VITRINE_BENCH_SMALL=1: three seconds, as a check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display "$0" "$@"; fi

build=${VITRINE_BUILD:-build/release}
rate=1000
seconds=60
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  seconds=3
fi
if [ ! -x "$build/bench/events_bench" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target events_bench
fi

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
. bench/desktop.sh
"$build/bench/events_bench" "$rate" "$seconds" >"$workdir/bench.out"
echo "  $(cat "$workdir/bench.out")"
goal "events lost at $rate/s for $seconds s" 1 "$(field events_lost "$workdir/bench.out")" 0 ev
goal "list behind the events it takes in, worst (ms)" 1 "$(field lag_max_ms "$workdir/bench.out")" 100 ms
figure "list behind the events it takes in, median (ms)" 1 "$(field lag_median_ms "$workdir/bench.out")" ms
