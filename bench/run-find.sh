#!/usr/bin/env bash
# Finding a window on framed desktops of about 5,000 and 20,000 windows made
# by make_desktop: the pick's outline following the pointer, one window's
# details, and one change followed into the tree (bench/find_bench.cpp),
# each beside its floor measured in the same run; every tree is checked
# against the made layout. Exits non-zero only when a result is wrong.
# VITRINE_BENCH_SMALL=1: one run on a small desktop, as a check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
runs=${VITRINE_BENCH_REPETITIONS:-11}
framed_children=20
sizes=(5000 20000)
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  runs=1 sizes=(300)
fi

for tool in make_desktop find_bench; do
  [ -x "$build/bench/$tool" ] || { echo "run-find: $build/bench/$tool missing (build the release preset)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "run-find: no DISPLAY" >&2; exit 1; }

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

placement
per_framed=$(windows_per_framed "$framed_children")
table=()
for target in "${sizes[@]}"; do
  start_desktop framed $(( (target - base_windows) / per_framed )) "$framed_children"
  windows=$(count_windows)
  "$build/bench/find_bench" "$runs" "$layout" >"$workdir/bench.out"
  sed 's/^/    /' "$workdir/bench.out"
  stop_desktop
  table+=("$(goal "pick outline after a move, $windows windows (ms)" "$runs" "$(field highlight_median_ms "$workdir/bench.out")" 16 ms)")
  table+=("$(figure "details of one window vs one round trip, $windows windows" "$runs" "$(field details_ratio "$workdir/bench.out")")")
  table+=("$(figure "one change followed vs a rebuild, $windows windows" "$runs" "$(field follow_ratio "$workdir/bench.out")")")
done
printf '%s\n' "${table[@]}"
