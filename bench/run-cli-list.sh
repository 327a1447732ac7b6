#!/usr/bin/env bash
# `vitrine --list`, the whole process, beside bench/list_floor.c (plain C on
# plain libxcb, the same requests, the same lines written) in interleaved
# rounds, on desktops made by make_desktop: framed at about 5,000 and
# 20,000 windows and frameless at about 20,000. Goal: at most 1.3 x the
# floor. Every round's listing is checked: as many lines as the floor
# listed, the same lines. Prints a goal table; exits non-zero only when a
# result is wrong. VITRINE_BENCH_SMALL=1: small desktops, three rounds.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display "$0" "$@"; fi

build=${VITRINE_BUILD:-build/release}
rounds=${VITRINE_BENCH_REPETITIONS:-9}
framed_children=20
frameless_tops=2000
frameless_children=9
framed_sizes=(5000 20000)
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  rounds=3 framed_sizes=(300) frameless_tops=20
fi
for tool in bench/make_desktop bench/list_floor app/vitrine; do
  [ -x "$build/$tool" ] || { echo "run-cli-list: $build/$tool missing (build the release preset)" >&2; exit 1; }
done

workdir=$(mktemp -d)
. bench/desktop.sh
. bench/goals.sh
trap 'stop_desktop; rm -rf "$workdir"' EXIT

now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e6 }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

placement
table=()
measure() {  # SHAPE TOPS CHILDREN
  start_desktop "$1" "$2" "$3"
  windows=$(count_windows)
  local t_list=() t_floor=() a b r
  # One of each first, unmeasured: the server's caches as a user meets them.
  "$build/app/vitrine" --list >/dev/null
  "$build/bench/list_floor" >/dev/null 2>&1
  for r in $(seq 1 "$rounds"); do
    # The two take turns going first.
    if [ $((r % 2)) = 1 ]; then
      a=$(now); "$build/bench/list_floor" >"$workdir/floor.txt" 2>"$workdir/floor.err"; b=$(now); t_floor+=("$(ms "$a" "$b")")
    fi
    a=$(now); "$build/app/vitrine" --list >"$workdir/list.txt"; b=$(now); t_list+=("$(ms "$a" "$b")")
    if [ $((r % 2)) = 0 ]; then
      a=$(now); "$build/bench/list_floor" >"$workdir/floor.txt" 2>"$workdir/floor.err"; b=$(now); t_floor+=("$(ms "$a" "$b")")
    fi
    local listed
    listed=$(awk '/^listed / { print $2 }' "$workdir/floor.err")
    if [ "$(wc -l <"$workdir/list.txt")" != "$listed" ] || [ "$listed" -lt "$made_listed" ] ||
      ! cmp -s <(sed 's/^ *//' "$workdir/list.txt" | sort) <(sed 's/^ *//' "$workdir/floor.txt" | sort); then
      echo "run-cli-list: vitrine --list and the floor listed different windows ($(wc -l <"$workdir/list.txt") / $listed lines, $made_listed made)" >&2
      exit 1
    fi
  done
  stop_desktop
  local m_list m_floor
  m_list=$(median "${t_list[@]}") m_floor=$(median "${t_floor[@]}")
  echo "  $1, $windows windows, $(wc -l <"$workdir/list.txt") lines: vitrine --list $m_list ms, floor $m_floor ms (medians of $rounds rounds, load $(cut -d' ' -f1 /proc/loadavg))"
  table+=("$(goal "vitrine --list, $1 $windows windows, vs the C floor" "$rounds" "$(ratio "$m_list" "$m_floor")" 1.3)")
}

per_framed=$(windows_per_framed "$framed_children")
for target in "${framed_sizes[@]}"; do
  measure framed $(((target - base_windows) / per_framed)) "$framed_children"
done
measure frameless "$frameless_tops" "$frameless_children"
printf '%s\n' "${table[@]}"
