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
  if ! out=$("$bench" "$mode" "$width" "$height"); then
    echo "run-grab-memory: the $mode grab failed its check" >&2
    exit 1
  fi
  read -r _ extra _ floor _ ratio <<<"$out"
  verdict=""
  if [ "$mode" = view ]; then
    verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.05 ? "(goal <= 1.05: met)" : "(goal <= 1.05: MISSED)") }')
  fi
  printf '%-5s %sx%s: peak %8d kB above the start, picture %8d kB, ratio %s %s\n' \
    "$mode" "$width" "$height" "$extra" "$floor" "$ratio" "$verdict"
done
