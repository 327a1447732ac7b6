#!/usr/bin/env bash
# The main window as a user meets it, on desktops made by make_desktop,
# each figure run for run beside `xwininfo -root -tree`: start-up to the
# first tree with every node painted and on the server, on the empty
# desktop and at about 5,000 framed windows (median of 7 starts; the
# painted tree is checked against a walk of the same desktop), also as a
# ratio to a bare Qt tree window started run for run beside it; and the
# Refresh rebuild with all five tree options ticked (walk, filling of the
# shown tree view, until the repainted tree is on the server; checked
# against the made layout) on the framed desktop at about 5,000 and 20,000
# windows and on the frameless one at about 20,000. Prints a goal table;
# exits non-zero only when a result is wrong. Runs on DISPLAY, or on a
# private server. VITRINE_BENCH_SMALL=1: one run on small desktops, as a
# check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display "$0" "$@"; fi

build=${VITRINE_BUILD:-build/release}
runs=${VITRINE_BENCH_REPETITIONS:-9}
starts=7
framed_children=20
frameless_tops=2000
frameless_children=9
framed_sizes=(5000 20000)
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  runs=1 starts=1 framed_sizes=(300) frameless_tops=20
fi
if [ ! -x "$build/bench/mainwindow_bench" ] || [ ! -x "$build/bench/make_desktop" ] || [ ! -x "$build/bench/qt_floor" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target vitrine mainwindow_bench make_desktop qt_floor
fi

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT
bench="$build/bench/mainwindow_bench"
program="$PWD/$build/app/vitrine"

placement
table=()
startup() {  # LIMIT-MS: start-up on the desktop as it is
  "$bench" startup "$program" "$starts" "$build/bench/qt_floor" >"$workdir/bench.out"
  echo "  $windows windows: $(cat "$workdir/bench.out")"
  table+=("$(goal "start-up to the painted tree, $windows windows" "$starts" "$(field startup_median_ms "$workdir/bench.out")" "$1" ms)")
  # The toolkit's share: a bare Qt window of one tree node, started run for
  # run beside the program.
  table+=("$(figure "start-up of a bare Qt tree window, $windows windows" "$starts" "$(field qt_floor_median_ms "$workdir/bench.out")" ms)")
  table+=("$(goal "start-up, $windows windows, vs the bare Qt tree window" "$starts" \
    "$(awk -v a="$(field startup_median_ms "$workdir/bench.out")" -v b="$(field qt_floor_median_ms "$workdir/bench.out")" 'BEGIN { printf "%.4f", a / b }')" 1.25)")
}
rebuild() {  # LIMIT|none SHAPE: the Refresh rebuild, all options ticked
  "$bench" rebuild "$runs" all "$layout" >"$workdir/bench.out"
  echo "  $2, $windows windows: $(cat "$workdir/bench.out")"
  local ratio
  ratio=$(awk -v a="$(field rebuild_median_ms "$workdir/bench.out")" -v b="$(field xwininfo_median_ms "$workdir/bench.out")" 'BEGIN { printf "%.4f", a / b }')
  if [ "$1" = none ]; then
    table+=("$(figure "rebuild, $2 $windows windows, vs xwininfo -root -tree" "$runs" "$ratio")")
  else
    table+=("$(goal "rebuild, $2 $windows windows, vs xwininfo -root -tree" "$runs" "$ratio" "$1")")
  fi
}

per_framed=$(windows_per_framed "$framed_children")
windows=$base_windows
startup 60
for target in "${framed_sizes[@]}"; do
  start_desktop framed $(( (target - base_windows) / per_framed )) "$framed_children"
  windows=$(count_windows)
  if [ "$target" -lt 20000 ]; then startup 100; fi
  limit=0.12
  [ "$target" -ge 20000 ] && limit=0.05
  rebuild "$limit" framed
  stop_desktop
done
start_desktop frameless "$frameless_tops" "$frameless_children"
windows=$(count_windows)
rebuild none frameless
stop_desktop
printf '%s\n' "${table[@]}"
