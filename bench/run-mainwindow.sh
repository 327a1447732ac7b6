#!/usr/bin/env bash
# The main window as a user meets it: start-up to the first painted tree
# with its nodes (median over several starts; the node count is checked
# against a walk of the same desktop) on the empty desktop and on desktops
# of about 5,000 and 20,000 windows made by make_desktop, and there the full
# rebuild (walk and filling of the shown tree view, until painted), each
# beside `xwininfo -root -tree` on the same desktop. Prints medians and
# ratios from one run. Runs on DISPLAY, or on a private server.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display "$0" "$@"; fi

build=${VITRINE_BUILD:-build/release}
runs=${VITRINE_BENCH_REPETITIONS:-9}
children=20  # nested child windows per managed top-level window
if [ ! -x "$build/bench/mainwindow_bench" ] || [ ! -x "$build/bench/make_desktop" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target vitrine mainwindow_bench make_desktop
fi

workdir=$(mktemp -d)
. bench/desktop.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

echo "empty desktop ($(count_windows) windows): goal < 300 ms"
echo "  $("$build/bench/mainwindow_bench" startup "$PWD/$build/app/vitrine" "$runs")"

base=$(count_windows)
per_window=$(windows_per_managed)
for target in 5000 20000; do
  start_desktop $(( (target - base) / per_window ))
  windows=$(count_windows)
  echo "$windows windows, $("$build/bench/mainwindow_bench" startup "$PWD/$build/app/vitrine" "$runs")"
  for options in unticked all; do
    # shellcheck disable=SC2086 # four numbers
    result=$("$build/bench/mainwindow_bench" rebuild "$runs" "$options" $made_desktop)
    echo "$windows windows, $result"
  done
  stop_desktop
done
