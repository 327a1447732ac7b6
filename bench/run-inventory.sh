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
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

base=$(count_windows)
per_window=$(windows_per_managed)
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

  # shellcheck disable=SC2086 # four numbers
  "$inventory_bench" "$repetitions" $made_desktop >"$workdir/bench.out"
  walk_ms=$(awk '/^walk_all_median_ms/ { print $2 }' "$workdir/bench.out")
  walk_unticked_ms=$(awk '/^walk_unticked_median_ms/ { print $2 }' "$workdir/bench.out")
  rss_kb=$(awk '/^peak_rss_kb/ { print $2 }' "$workdir/bench.out")
  ratio=$(awk -v w="$walk_ms" -v x="$xwininfo_ms" 'BEGIN { printf "%.3f", w / x }')
  printf '%-8s %12s %12s %12s %8s %14s\n' "$windows" "$xwininfo_ms" "$walk_ms" "$walk_unticked_ms" "$ratio" "$rss_kb"
  sed 's/^/    /' "$workdir/bench.out"
  stop_desktop
done
echo "walk_ms: every window listed; walk_unt_ms: all tree options unticked; goal: ratio <= 0.2"
