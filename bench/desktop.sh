# Sourced by the benchmark scripts that need a crowded desktop: starts and
# stops make_desktop, counts the windows on the server, states where the
# benchmark runs, and prints each goal's line. Expects $build and $workdir;
# the caller's EXIT trap runs stop_desktop.

desktop_pid=""
# make_desktop's layout of the windows it made, which the benchmarks check
# their trees against.
layout="$workdir/layout.txt"

count_windows() { xwininfo -root -tree | grep -c '0x'; }
# The windows on the server before any desktop was made.
base_windows=$(count_windows)

# Stops make_desktop and waits until the server and the window manager have
# let go of its windows, so that the next desktop, or the next peer's run,
# does not race the teardown.
stop_desktop() {
  [ -n "$desktop_pid" ] || return 0
  kill "$desktop_pid" 2>/dev/null || true
  wait "$desktop_pid" 2>/dev/null || true
  desktop_pid=""
  local n
  for _ in $(seq 1 600); do
    # A walk that meets a window being destroyed fails; that is the wait.
    if n=$(xwininfo -root -tree 2>/dev/null | grep -c '0x') && [ "$n" -le "$base_windows" ]; then return 0; fi
    sleep 0.05
  done
  echo "$(basename "$0"): the previous desktop did not go away" >&2
  exit 1
}

# start_desktop SHAPE TOPS CHILDREN: makes the desktop (see
# bench/make_desktop.cpp) and waits for its "ready" line.
start_desktop() {
  rm -f "$workdir/desktop.fifo"
  mkfifo "$workdir/desktop.fifo"
  "$build/bench/make_desktop" "$1" "$2" "$3" "$layout" >"$workdir/desktop.fifo" &
  desktop_pid=$!
  local word
  if ! read -r word made_windows made_listed <"$workdir/desktop.fifo" || [ "$word" != ready ]; then
    echo "$(basename "$0"): make_desktop failed" >&2
    exit 1
  fi
}

# Windows per framed top-level window of CHILDREN children ($1), the window
# manager's frame included.
windows_per_framed() {
  start_desktop framed 10 "$1"
  echo $(( ($(count_windows) - base_windows) / 10 ))
  stop_desktop
}

# Where the benchmark and the X server may run, and the load: ratios are
# taken with both on the machine's default placement (no pinning).
placement() {
  local server="unknown"
  if [ -n "${VITRINE_XSERVER_PID:-}" ]; then
    server=$(awk '/^Cpus_allowed_list/ { print $2 }' "/proc/$VITRINE_XSERVER_PID/status" 2>/dev/null || echo unknown)
  fi
  echo "cpu placement: default, no pinning: benchmark on CPUs $(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status), X server on CPUs $server, $(nproc) CPUs online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# goal TEXT RUNS VALUE LIMIT [UNIT]: one line of the goal table; met when
# VALUE <= LIMIT. A missed goal is a figure, not a failure. The goals are
# for the full sizes: on the small check's desktops a goal is only a figure.
goal() {
  if [ -n "${VITRINE_BENCH_SMALL:-}" ]; then
    figure "$1" "$2" "$3" "${5:-x}"
    return
  fi
  awk -v text="$1" -v runs="$2" -v value="$3" -v limit="$4" -v unit="${5:-x}" 'BEGIN {
    printf "goal | %-58s | runs %3d | median %9.3f %-2s | %s\n", text, runs, value, unit, (value + 0 <= limit + 0 ? "met" : "not met")
  }'
}

# figure TEXT RUNS VALUE [UNIT]: a line of the same table with no goal.
figure() {
  awk -v text="$1" -v runs="$2" -v value="$3" -v unit="${4:-x}" 'BEGIN {
    printf "goal | %-58s | runs %3d | median %9.3f %-2s | (no goal)\n", text, runs, value, unit
  }'
}

# field NAME FILE: the number after NAME in a benchmark's output.
field() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) { print $(i + 1); exit } }' "$2"; }
