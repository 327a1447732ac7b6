#!/usr/bin/env bash
# Repaint of a 3840 × 2160 image view against memcpy of the same bytes, in
# one run. Prints the medians and the ratios with their goals (Normal at most
# 3 × memcpy, Stretch at most 6 ×). The widget row adds Qt's blit into the
# backing store and the flush to the X server. Expects the release build and
# a display (scripts/bench provides both).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/release/bench/imageview_bench
if ! csv=$("$bin" --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null); then
  echo "run-imageview: a benchmark failed its check:" >&2
  echo "$csv" | grep -F ',true,' >&2 || true
  exit 1
fi

echo "== image view repaint, 3840x2160 viewport (medians of 15 runs)"
echo "$csv" | awk -v base=BM_Memcpy -v label=memcpy -v tool=imageview -v goals="BM_RepaintNormal=3 BM_RepaintStretch=6" \
  -f bench/median-ratios.awk
