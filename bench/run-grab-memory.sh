#!/usr/bin/env bash
# Peak memory of one grab of a 20,000 x 20,000 window on the current DISPLAY,
# beside the floor of the picture it makes: into the view (floor: the
# 1.6 GB picture; goal at most 1.05 x) and scaled into the preview's
# 400 x 300 image (floor: that small picture; reported only). Also what the
# X server holds meanwhile. GRAB_MEMORY_SIZE="W H" sets another size. Fails
# only when a grab's picture was wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
size=${GRAB_MEMORY_SIZE:-20000 20000}
bench_quick && size="2000 2000"
read -r width height <<<"$size"

echo "== peak memory of one grab of a ${width}x${height} window"
for mode in view image; do
  if ! out=$("$build/bench/grab_memory_bench" "$mode" "$width" "$height"); then
    echo "run-grab-memory: the $mode grab failed its check" >&2
    exit 1
  fi
  read -r _ extra _ floor _ ratio <<<"$(head -1 <<<"$out")"
  printf '  %-5s peak %8d kB above the start, picture %8d kB: %s x\n' "$mode" "$extra" "$floor" "$ratio"
  read -r _ before _ window _ peak _ shared <<<"$(tail -1 <<<"$out")"
  if [ -n "$shared" ]; then
    printf '        X server: %d kB before the window, %d kB with it, peak %d kB, %d kB of it shared with the grab\n' \
      "$before" "$window" "$peak" "$shared"
  fi
  if [ "$mode" = view ]; then goal_row "grab's peak memory / the picture (${width}x${height})" 1 "$ratio" 1.05; fi
done
