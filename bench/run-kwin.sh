#!/usr/bin/env bash
# The KWin backend beside the X11 path on the same Xwayland windows, in a
# headless KWin session of its own (scripts/with-kwin, whatever DISPLAY it
# is given): KWin's window list of N windows against the X11 tree rebuild,
# and KWin's picture of a screen-sized (1280x800) window against the X11
# copy of it. Prints medians and ratios; no goal yet. Fails only when a
# benchmark found its result wrong. (Xwayland 22.1 under KWin 5.27 ends when
# one client maps 200 windows at once, so N is 100.)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/goals.sh

build=${VITRINE_BUILD:-build/release}
windows=${KWIN_WINDOWS:-100}
repetitions=${REPETITIONS:-9}
if bench_quick; then
  windows=5 repetitions=1
fi
program=$build/bench/kwin_bench
if ! scripts/with-kwin --authorise "$program" "$program" "$windows" "$repetitions"; then
  echo "run-kwin: the benchmark failed its check" >&2
  exit 1
fi
