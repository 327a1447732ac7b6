#!/usr/bin/env bash
# The window walk (snapshot of the hierarchy + walk into tree nodes) on two
# desktop shapes made by make_desktop, run for run beside
# `xwininfo -root -tree` and the plain pipelined walk of bench/walk_floor.c:
# framed (managed windows with nested children) at about 5,000 and 20,000
# windows, and frameless (override-redirect windows with shallow children)
# at about 20,000. Every walk's tree is checked against the made layout.
# Prints a goal table; exits non-zero only when a result is wrong.
# VITRINE_BENCH_SMALL=1: one run on small desktops, as a check that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
runs=${VITRINE_BENCH_REPETITIONS:-11}
framed_children=20
frameless_tops=2000
frameless_children=9
framed_sizes=(5000 20000)
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  runs=1 framed_sizes=(300) frameless_tops=20
fi

for tool in make_desktop inventory_bench; do
  [ -x "$build/bench/$tool" ] || { echo "run-inventory: $build/bench/$tool missing (build the release preset)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "run-inventory: no DISPLAY" >&2; exit 1; }

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

placement
per_framed=$(windows_per_framed "$framed_children")
echo "desktop: $base_windows windows before; a framed window with its children and frame is $per_framed windows"

measure() {  # SHAPE TOPS CHILDREN
  start_desktop "$1" "$2" "$3"
  windows=$(count_windows)
  "$build/bench/inventory_bench" "$runs" "$layout" >"$workdir/bench.out"
  sed 's/^/    /' "$workdir/bench.out"
  stop_desktop
  walk=$(field walk_all_median_ms "$workdir/bench.out")
  xwininfo=$(field xwininfo_median_ms "$workdir/bench.out")
  floor=$(field floor_median_ms "$workdir/bench.out")
  echo "  $1, $windows windows: walk $walk ms, xwininfo $xwininfo ms, floor $floor ms (medians of $runs runs)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

table=()
for target in "${framed_sizes[@]}"; do
  measure framed $(( (target - base_windows) / per_framed )) "$framed_children"
  limit=0.10
  [ "$target" -ge 20000 ] && limit=0.05
  table+=("$(goal "walk, framed $windows windows, vs xwininfo -root -tree" "$runs" "$(ratio "$walk" "$xwininfo")" "$limit")")
done
measure frameless "$frameless_tops" "$frameless_children"
table+=("$(goal "walk, frameless $windows windows, vs the pipelined floor" "$runs" "$(ratio "$walk" "$floor")" 1.1)")
table+=("$(figure "walk, frameless $windows windows, vs xwininfo -root -tree" "$runs" "$(ratio "$walk" "$xwininfo")")")

# The same walk with the X server held to one CPU and the benchmark (the
# walk and its floor alike) first on that CPU, then on another: the cost of
# sharing a CPU with the server shows in the first, the pipelining in the
# second. The server's own placement is given back afterwards.
pinned() {  # PLACE CPU
  start_desktop frameless "$frameless_tops" "$frameless_children"
  windows=$(count_windows)
  taskset -c "$2" "$build/bench/inventory_bench" "$runs" "$layout" >"$workdir/bench.out"
  stop_desktop
  walk=$(field walk_all_median_ms "$workdir/bench.out")
  floor=$(field floor_median_ms "$workdir/bench.out")
  echo "  frameless, $windows windows, program on CPU $2, X server on CPU $server_cpu: walk $walk ms, floor $floor ms (load $(cut -d' ' -f1 /proc/loadavg))"
  table+=("$(goal "walk, frameless $windows windows, vs the floor, program on $1" "$runs" "$(ratio "$walk" "$floor")" 1.1)")
}
if [ -n "${VITRINE_XSERVER_PID:-}" ] && command -v taskset >/dev/null; then
  mapfile -t cpus < <(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }')
  if [ "${#cpus[@]}" -ge 2 ]; then
    server_cpu=${cpus[0]}
    server_was=$(taskset -c -p "$VITRINE_XSERVER_PID" | sed 's/.*: //')
    taskset -a -c -p "$server_cpu" "$VITRINE_XSERVER_PID" >/dev/null
    pinned "the server's CPU" "$server_cpu"
    pinned "another CPU" "${cpus[1]}"
    taskset -a -c -p "$server_was" "$VITRINE_XSERVER_PID" >/dev/null
  fi
fi
printf '%s\n' "${table[@]}"
