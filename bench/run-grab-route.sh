#!/usr/bin/env bash
# The routes by which a process that grabs once can have a window's pixels
# (bench/grab_route_bench.cpp): a fresh memory file, a fresh System V
# segment, a segment attached before (what a process that grabs again has)
# and a plain GetImage whose reply is the picture, in interleaved rounds at
# 3840 x 2160 and 640 x 360. The one-shot grab takes the plain route: goal,
# at most the fresh memory file's time at both sizes. Fails only when a
# route's pixels were wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
rounds=${VITRINE_BENCH_REPETITIONS:-15}
bench_quick && rounds=2
[ -x "$build/bench/grab_route_bench" ] || { echo "run-grab-route: $build/bench/grab_route_bench missing" >&2; exit 1; }

echo "== one-shot grab routes, medians of $rounds rounds (load $(cut -d' ' -f1-3 /proc/loadavg))"
out=$("$build/bench/grab_route_bench" "$rounds" 3840 2160 640 360) || { echo "run-grab-route: a route was wrong" >&2; exit 1; }
while read -r size _ memfd _ sysv _ reused _ plain; do
  printf '  %-9s memory file %7.3f ms, System V %7.3f ms, reused segment %7.3f ms, plain GetImage %7.3f ms\n' \
    "$size" "$memfd" "$sysv" "$reused" "$plain"
  goal_row "one-shot grab $size, plain GetImage vs a fresh memory file" "$rounds" "$(ratio "$plain" "$memfd")" 1.0
done <<<"$out"
