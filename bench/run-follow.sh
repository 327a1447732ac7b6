#!/usr/bin/env bash
# Following a desktop that holds one nest of 100,000 windows, each inside
# the one before (bench/follow_deep_bench.cpp): starting to follow, a
# Refresh while following, and one window appearing and vanishing, each
# beside a rebuild (a snapshot walked into a tree) in the same run, and the
# longest the window would wait while a second nest appears. Starting and
# Refresh read every window once, as a rebuild does; a change costs what it
# touches and one walk. Exits non-zero only when a result is wrong.
# VITRINE_BENCH_SMALL=1: one run on a nest of 2,000, as a check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
# A rebuild of so deep a nest takes the X server itself a minute or more.
runs=${VITRINE_BENCH_REPETITIONS:-1}
depth=100000
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  runs=1 depth=2000
fi
[ -x "$build/bench/follow_deep_bench" ] || { echo "run-follow: $build/bench/follow_deep_bench missing (build the release preset)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "run-follow: no DISPLAY" >&2; exit 1; }

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'rm -rf "$workdir"' EXIT

# On a server of its own: Xvfb crashed making so deep a nest under the
# usual 8 MB stack, and ran with an unlimited one.
(
  ulimit -s unlimited 2>/dev/null || true
  scripts/with-display "$build/bench/follow_deep_bench" "$depth" "$runs"
) >"$workdir/bench.out"
sed 's/^/    /' "$workdir/bench.out"
goal "start following, nest of $depth, vs a rebuild" "$runs" "$(field tick_ratio "$workdir/bench.out")" 1.5
goal "Refresh while following, nest of $depth, vs a rebuild" "$runs" "$(field reread_ratio "$workdir/bench.out")" 1.5
goal "one window appears and vanishes, nest of $depth, vs a rebuild" "$runs" "$(field change_ratio "$workdir/bench.out")" 0.05
goal "longest wait while a nest of $((depth / 10)) appears (ms)" "$runs" "$(field longest_take_median_ms "$workdir/bench.out")" 50 ms
