#!/usr/bin/env bash
# `vitrine --grab`, the whole process, in interleaved rounds beside its
# peers: a 3840 x 2160 window wholly in view to PNG and to BMP beside
# `xwd -id` (and `import -window` as a figure); the same grab to BMP with
# eight windows of nearly the screen's size below it beside the window
# alone; a 640 x 360 window to PNG beside `maim -i`. Then a covered window
# as a correctness row: which tools give the window's own pixels. Needs a
# display of at least 3840 x 2160 (scripts/bench gives one). Fails when
# Vitrine's file is not the window's picture.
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

. bench/goals.sh
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }
# Whole-process time of one command, in ms, appended to the array named $1.
# Every command starts with nothing left to write back on the disk (the
# sync is not timed): none pays for the file another wrote before it.
timed() {
  local -n into=$1
  shift
  local a b
  sync -f "$workdir"
  a=$(now)
  "$@"
  b=$(now)
  into+=("$(ms "$a" "$b")")
}

# The window wholly in view, to PNG and to BMP, beside xwd and import.
show plain "$width" "$height" 0 0
plain=$window
t_png=() t_bmp=() t_import=() t_xwd=()
# Each command in each place of the round in turn.
commands=(png bmp import xwd)
for r in $(seq 1 "$rounds"); do
  for k in 0 1 2 3; do
    case ${commands[$(((k + r) % 4))]} in
    png) timed t_png "$vitrine" --grab "$plain" --output "$workdir/v.png" ;;
    bmp) timed t_bmp "$vitrine" --grab "$plain" --output "$workdir/v.bmp" ;;
    import) timed t_import import -window "$plain" "$workdir/i.png" ;;
    xwd) timed t_xwd xwd -silent -id "$plain" -out "$workdir/x.xwd" ;;
    esac
  done
done
same "$workdir/v.png" "$workdir/plain.ppm" || { echo "run-cli-grab: the PNG is not the window's picture" >&2; exit 1; }
same "$workdir/v.bmp" "$workdir/plain.ppm" || { echo "run-cli-grab: the BMP is not the window's picture" >&2; exit 1; }
m_png=$(median "${t_png[@]}") m_bmp=$(median "${t_bmp[@]}") m_import=$(median "${t_import[@]}") m_xwd=$(median "${t_xwd[@]}")
printf '%-44s %9s\n' "whole process, median of $rounds rounds (${width}x$height, load $(load))" "ms"
printf '%-44s %9.1f\n' "vitrine --grab ID --output FILE.png" "$m_png" "vitrine --grab ID --output FILE.bmp" "$m_bmp" \
  "import -window ID FILE.png" "$m_import" "xwd -id ID" "$m_xwd"
size=4K
[ -n "${VITRINE_BENCH_SMALL:-}" ] && size="${width}x$height"
goal_row "vitrine --grab $size to PNG, whole process, vs xwd -id" "$rounds" "$(ratio "$m_png" "$m_xwd")" 0.8
goal_row "vitrine --grab $size to BMP, whole process, vs xwd -id" "$rounds" "$(ratio "$m_bmp" "$m_xwd")" 1.0
echo "  to PNG: $(ratio "$m_png" "$m_import") x import -window (no goal)"

# The same grab to BMP with eight windows of nearly the screen's size on the
# desktop below it (mapped there, so the window is never exposed and
# redrawn meanwhile), round for round beside the desktop that holds the
# window alone: a grab costs what its own window costs.
crowd_width=3800 crowd_height=2000
[ -n "${VITRINE_BENCH_SMALL:-}" ] && crowd_width=380 crowd_height=200
alone=$(xwininfo -root -children | grep -c '^ *0x')
t_alone=() t_crowded=()
# After each change of the desktop one grab goes unmeasured, in both cases:
# the machine settles from making or ending the crowd's programs.
for _ in $(seq 1 "$rounds"); do
  "$vitrine" --grab "$plain" --output "$workdir/settle.bmp"
  timed t_alone "$vitrine" --grab "$plain" --output "$workdir/alone.bmp"
  crowd_fds=() crowd_pids=()
  for k in $(seq 0 7); do
    show "crowd$k" "$crowd_width" "$crowd_height" $((k * 5)) $((k * 5)) below
    crowd_fds+=("$in_fd") crowd_pids+=("${pids[-1]}")
    rm -f "$workdir/crowd$k.ppm" "$workdir/in.crowd$k" "$workdir/out.crowd$k"
  done
  "$vitrine" --grab "$plain" --output "$workdir/settle.bmp"
  timed t_crowded "$vitrine" --grab "$plain" --output "$workdir/crowded.bmp"
  for fd in "${crowd_fds[@]}"; do eval "exec $fd>&-"; done
  for p in "${crowd_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  fds=("${fds[@]:0:1}") pids=("${pids[@]:0:1}")
  # Until the server has let go of the crowd's windows.
  for _ in $(seq 1 500); do
    [ "$(xwininfo -root -children | grep -c '^ *0x')" -le "$alone" ] && break
    sleep 0.01
  done
done
same "$workdir/alone.bmp" "$workdir/plain.ppm" || { echo "run-cli-grab: the grab on the empty desktop is wrong" >&2; exit 1; }
same "$workdir/crowded.bmp" "$workdir/plain.ppm" || { echo "run-cli-grab: the grab on the full desktop is wrong" >&2; exit 1; }
m_alone=$(median "${t_alone[@]}") m_crowded=$(median "${t_crowded[@]}")
echo "  to BMP: window alone $m_alone ms, with eight ${crowd_width}x$crowd_height windows below it $m_crowded ms (load $(load))"
goal_row "vitrine --grab to BMP, eight ${crowd_width}x$crowd_height windows vs none" "$rounds" \
  "$(ratio "$m_crowded" "$m_alone")" 1.1

# A small window wholly in view, to PNG, beside maim -i (PNG too).
show small 640 360 100 100
small=$window
t_small=() t_maim=()
for _ in $(seq 1 "$rounds"); do
  timed t_small "$vitrine" --grab "$small" --output "$workdir/s.png"
  timed t_maim maim -i "$small" "$workdir/m.png"
done
same "$workdir/s.png" "$workdir/small.ppm" || { echo "run-cli-grab: the small window's PNG is wrong" >&2; exit 1; }
m_small=$(median "${t_small[@]}") m_maim=$(median "${t_maim[@]}")
echo "  640x360 to PNG: vitrine $m_small ms, maim -i $m_maim ms (load $(load))"
goal_row "vitrine --grab 640x360 to PNG, whole process, vs maim -i" "$rounds" "$(ratio "$m_small" "$m_maim")" 1.0
eval "exec ${fds[-1]}>&-"

# The correctness row: a window half covered by another.
show covered 1600 900 200 200 cover
covered=$window
"$vitrine" --grab "$covered" --output "$workdir/cv.png"
import -window "$covered" "$workdir/ci.png"
xwd -silent -id "$covered" -out "$workdir/cx.xwd"
verdict() { if same "$1" "$workdir/covered.ppm"; then echo "the window's own pixels"; else echo "wrong pixels"; fi; }
echo "covered window: vitrine $(verdict "$workdir/cv.png"); import $(verdict "$workdir/ci.png"); xwd $(verdict "$workdir/cx.xwd")"
same "$workdir/cv.png" "$workdir/covered.ppm" || { echo "run-cli-grab: the covered window's PNG is wrong" >&2; exit 1; }
