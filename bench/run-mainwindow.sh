#!/usr/bin/env bash
# Main window benchmarks: full tree rebuild beside xwininfo, and start-up to
# the first painted tree. Prints medians and ratios from one run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vitrine mainwindow_bench
scripts/with-display build/release/bench/mainwindow_bench "$PWD/build/release/app/vitrine"
