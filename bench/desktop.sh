# Sourced by the benchmark scripts that need a crowded desktop: starts and
# stops make_desktop and counts the windows on the server. Expects $build,
# $children and $workdir; the caller's EXIT trap runs stop_desktop.

desktop_pid=""
# make_desktop's report of the windows it made (WINDOWS LISTED ID_BASE
# ID_MASK), which the benchmarks check their walks against.
made_desktop=""

stop_desktop() {
  if [ -n "$desktop_pid" ]; then
    kill "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=""
  fi
}

count_windows() { xwininfo -root -tree | grep -c '0x'; }

# Starts make_desktop with $1 managed windows and waits for its "ready" line.
start_desktop() {
  rm -f "$workdir/desktop.fifo"
  mkfifo "$workdir/desktop.fifo"
  "$build/bench/make_desktop" "$1" "$children" >"$workdir/desktop.fifo" &
  desktop_pid=$!
  local word
  if ! read -r word made_desktop <"$workdir/desktop.fifo" || [ "$word" != ready ]; then
    echo "$(basename "$0"): make_desktop failed" >&2
    exit 1
  fi
}

# Windows per managed top-level window, frames of the window manager included.
windows_per_managed() {
  local before
  before=$(count_windows)
  start_desktop 10
  echo $(( ($(count_windows) - before) / 10 ))
  stop_desktop
}
