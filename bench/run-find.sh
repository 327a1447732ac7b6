#!/usr/bin/env bash
# Finding a window on desktops of about 5,000 and 20,000 windows made by
# make_desktop: the pick's outline following the pointer, one window's
# details, and one change followed into the tree (bench/find_bench.cpp),
# each beside its floor measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
repetitions=${VITRINE_BENCH_REPETITIONS:-11}
children=20  # nested child windows per managed top-level window
sizes=(5000 20000)

for tool in "$build/bench/make_desktop" "$build/bench/find_bench"; do
  [ -x "$tool" ] || { echo "run-find: $tool missing (build the release preset)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "run-find: no DISPLAY" >&2; exit 1; }

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

base=$(count_windows)
per_window=$(windows_per_managed)
for target in "${sizes[@]}"; do
  start_desktop $(( (target - base) / per_window ))
  echo "desktop of $(count_windows) windows:"
  # shellcheck disable=SC2086 # four numbers
  "$build/bench/find_bench" "$repetitions" $made_desktop | sed 's/^/    /'
  stop_desktop
done
