# Sourced by the bench/run-*.sh scripts: one goal's verdict, printed and,
# when VITRINE_BENCH_TABLE names a file, added to it as a row of the table
# that scripts/bench shows (tab-separated: goal, runs, median, met).
#
# goal_row GOAL RUNS MEDIAN LIMIT: the goal is met when MEDIAN <= LIMIT.
# A missed goal is reported, never an error: the machines are noisy. Only a
# wrong result (the benchmark programs check what they made) fails a script.
goal_row() {
  local goal=$1 runs=$2 median=$3 limit=$4 met
  met=$(awk -v m="$median" -v l="$limit" 'BEGIN { print (m + 0 <= l + 0 ? "met" : "not met") }')
  printf '  %-58s median %8.3f (goal <= %s, %s runs): %s\n' "$goal" "$median" "$limit" "$runs" "$met"
  if [ -n "${VITRINE_BENCH_TABLE:-}" ]; then
    printf '%s <= %s\t%s\t%.3f\t%s\n' "$goal" "$limit" "$runs" "$median" "$met" >>"$VITRINE_BENCH_TABLE"
  fi
}

# ratio A B: A / B, for medians.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) exit 1; printf "%.4f\n", a / b }'; }

# VITRINE_BENCH_SMALL=1: one short run of everything on a small case, as
# scripts/test does to see that the benchmarks still run and still check
# their results.
bench_quick() { [ "${VITRINE_BENCH_SMALL:-0}" = 1 ]; }
