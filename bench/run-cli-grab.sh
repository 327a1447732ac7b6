#!/usr/bin/env bash
# `vitrine --grab` of a 3840 x 2160 window, the whole process, to PNG and to
# BMP, beside `import -window ID` (PNG) and `xwd -id` on the same window, in
# interleaved rounds: goal at most 0.5 x the faster peer, to PNG. Then a
# covered window as a correctness row: which tools give the window's own
# pixels. Needs a display of at least 3840 x 2160 (scripts/bench gives one).
# Fails when Vitrine's file is not the window's picture.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VITRINE_BUILD:-build/release}
rounds=${REPETITIONS:-7}
width=3840
height=2160
# VITRINE_BENCH_SMALL: a small window, three rounds; a check that it runs.
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  rounds=3 width=640 height=360
fi
if [ ! -x "$build/bench/picture_window" ] || [ ! -x "$build/app/vitrine" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target picture_window vitrine
fi
vitrine=$build/app/vitrine

workdir=$(mktemp -d "$PWD/build/cli-grab-bench.XXXXXX")
pids=()
cleanup() {
  for fd in "${fds[@]:-}"; do [ -n "$fd" ] && eval "exec $fd>&-" || true; done
  for p in "${pids[@]:-}"; do [ -n "$p" ] && { kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; } || true; done
  rm -rf "$workdir"
}
fds=()
trap cleanup EXIT

# Starts a picture window; sets `window` to its id.
show() {
  local fifo_in="$workdir/in.$1" fifo_out="$workdir/out.$1"
  mkfifo "$fifo_in" "$fifo_out"
  "$build/bench/picture_window" "$2" "$3" "$4" "$5" "$workdir/$1.ppm" ${6:-} <"$fifo_in" >"$fifo_out" &
  pids+=($!)
  exec {in_fd}>"$fifo_in"
  fds+=("$in_fd")
  read -r -t 30 _ window <"$fifo_out" || { echo "run-cli-grab: the picture window did not show" >&2; exit 1; }
}

now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }

show plain "$width" "$height" 0 0
plain=$window
t_png=() t_bmp=() t_import=() t_xwd=()
for _ in $(seq 1 "$rounds"); do
  a=$(now); "$vitrine" --grab "$plain" --output "$workdir/v.png"; b=$(now); t_png+=("$(ms "$a" "$b")")
  a=$(now); "$vitrine" --grab "$plain" --output "$workdir/v.bmp"; b=$(now); t_bmp+=("$(ms "$a" "$b")")
  a=$(now); import -window "$plain" "$workdir/i.png"; b=$(now); t_import+=("$(ms "$a" "$b")")
  a=$(now); xwd -silent -id "$plain" -out "$workdir/x.xwd"; b=$(now); t_xwd+=("$(ms "$a" "$b")")
done
same "$workdir/v.png" "$workdir/plain.ppm" || { echo "run-cli-grab: the PNG is not the window's picture" >&2; exit 1; }
same "$workdir/v.bmp" "$workdir/plain.ppm" || { echo "run-cli-grab: the BMP is not the window's picture" >&2; exit 1; }

. bench/goals.sh
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_png=$(median "${t_png[@]}") m_bmp=$(median "${t_bmp[@]}") m_import=$(median "${t_import[@]}") m_xwd=$(median "${t_xwd[@]}")
printf '%-44s %9s\n' "whole process, median of $rounds rounds (${width}x$height)" "ms"
printf '%-44s %9.1f\n' "vitrine --grab ID --output FILE.png" "$m_png" "vitrine --grab ID --output FILE.bmp" "$m_bmp" \
  "import -window ID FILE.png" "$m_import" "xwd -id ID" "$m_xwd"
faster=$(awk -v i="$m_import" -v x="$m_xwd" 'BEGIN { print (i < x ? i : x) }')
peer=$(awk -v i="$m_import" -v x="$m_xwd" 'BEGIN { print (i < x ? "import -window" : "xwd -id") }')
if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
  echo "to PNG: $(ratio "$m_png" "$faster") x $peer; to BMP: $(ratio "$m_bmp" "$faster") x (small case, no goal)"
else
  goal_row "vitrine --grab 4K to PNG, whole process, vs the faster of import and xwd" "$rounds" \
    "$(ratio "$m_png" "$faster")" 0.5
  echo "  to BMP: $(ratio "$m_bmp" "$faster") x $peer (no goal)"
fi

# The correctness row: a window half covered by another.
show covered 1600 900 200 200 cover
covered=$window
"$vitrine" --grab "$covered" --output "$workdir/cv.png"
import -window "$covered" "$workdir/ci.png"
xwd -silent -id "$covered" -out "$workdir/cx.xwd"
verdict() { if same "$1" "$workdir/covered.ppm"; then echo "the window's own pixels"; else echo "wrong pixels"; fi; }
echo "covered window: vitrine $(verdict "$workdir/cv.png"); import $(verdict "$workdir/ci.png"); xwd $(verdict "$workdir/cx.xwd")"
same "$workdir/cv.png" "$workdir/covered.ppm" || { echo "run-cli-grab: the covered window's PNG is wrong" >&2; exit 1; }
