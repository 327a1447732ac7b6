#!/usr/bin/env bash
# Peak memory of one grab of a 20,000 x 20,000 window on the current DISPLAY,
# beside the floor of the picture it makes: into the view (floor: the
# 1.6 GB picture) and scaled into the preview's 400 x 300 image (floor: that
# small picture). Goal: a grab needs its picture and a few bands, so at most
# 1.05 x the picture in the view. GRAB_MEMORY_SIZE="W H" sets another size.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${GRAB_MEMORY_BENCH:-build/release/bench/grab_memory_bench}
read -r width height <<<"${GRAB_MEMORY_SIZE:-20000 20000}"

for mode in view image; do
  read -r _ extra _ floor _ ratio <<<"$("$bench" "$mode" "$width" "$height")"
  printf '%-5s %sx%s: peak %8d kB above the start, picture %8d kB, ratio %s\n' \
    "$mode" "$width" "$height" "$extra" "$floor" "$ratio"
done
