#!/usr/bin/env bash
# Times a full rebuild of the window tree (snapshot of the hierarchy + walk
# into tree nodes) against `xwininfo -root -tree` on the current DISPLAY, on
# desktops of about 5,000 and 20,000 windows made by make_desktop. Prints
# the medians, their ratio, and the walk's peak memory at each size.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
repetitions=${VITRINE_BENCH_REPETITIONS:-11}
children=20  # nested child windows per managed top-level window
sizes=(5000 20000)

make_desktop="$build/bench/make_desktop"
inventory_bench="$build/bench/inventory_bench"
for tool in "$make_desktop" "$inventory_bench"; do
  [ -x "$tool" ] || { echo "run-inventory: $tool missing (build the release preset)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "run-inventory: no DISPLAY" >&2; exit 1; }

workdir=$(mktemp -d)
desktop_pid=""
stop_desktop() {
  if [ -n "$desktop_pid" ]; then
    kill "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=""
  fi
}
trap 'stop_desktop; rm -rf "$workdir"' EXIT

count_windows() { xwininfo -root -tree | grep -c '0x'; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Starts make_desktop with $1 managed windows and waits for its "ready".
start_desktop() {
  : >"$workdir/desktop.out"
  "$make_desktop" "$1" "$children" >"$workdir/desktop.out" &
  desktop_pid=$!
  until grep -q '^ready' "$workdir/desktop.out"; do
    kill -0 "$desktop_pid" 2>/dev/null || { echo "run-inventory: make_desktop failed" >&2; exit 1; }
    sleep 0.1
  done
}

# Windows per managed top-level window, frames of the window manager included.
base=$(count_windows)
start_desktop 10
per_window=$(( ($(count_windows) - base) / 10 ))
stop_desktop
echo "desktop: $base windows before, $per_window windows per managed window (frame and children)"
printf '%-8s %12s %12s %12s %8s %14s\n' windows xwininfo_ms walk_ms walk_unt_ms ratio walk_peak_rss_kb

for target in "${sizes[@]}"; do
  managed=$(( (target - base) / per_window ))
  start_desktop "$managed"
  windows=$(count_windows)

  : >"$workdir/xwininfo.ms"
  for _ in $(seq 1 "$repetitions"); do
    start=$(date +%s%N)
    xwininfo -root -tree >/dev/null
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 }' >>"$workdir/xwininfo.ms"
  done
  xwininfo_ms=$(median <"$workdir/xwininfo.ms")

  "$inventory_bench" "$repetitions" >"$workdir/bench.out"
  walk_ms=$(awk '/^walk_all_median_ms/ { print $2 }' "$workdir/bench.out")
  walk_unticked_ms=$(awk '/^walk_unticked_median_ms/ { print $2 }' "$workdir/bench.out")
  rss_kb=$(awk '/^peak_rss_kb/ { print $2 }' "$workdir/bench.out")
  ratio=$(awk -v w="$walk_ms" -v x="$xwininfo_ms" 'BEGIN { printf "%.3f", w / x }')
  printf '%-8s %12s %12s %12s %8s %14s\n' "$windows" "$xwininfo_ms" "$walk_ms" "$walk_unticked_ms" "$ratio" "$rss_kb"
  sed 's/^/    /' "$workdir/bench.out"
  stop_desktop
done
echo "walk_ms: every window listed; walk_unt_ms: all tree options unticked; goal: ratio <= 0.2"
