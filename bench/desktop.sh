# Sourced by the benchmark scripts that need a crowded desktop: starts and
# stops make_desktop and counts the windows on the server. Expects $build,
# $children and $workdir; the caller's EXIT trap runs stop_desktop.

desktop_pid=""

stop_desktop() {
  if [ -n "$desktop_pid" ]; then
    kill "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=""
  fi
}

count_windows() { xwininfo -root -tree | grep -c '0x'; }

# Starts make_desktop with $1 managed windows and waits for its "ready".
start_desktop() {
  : >"$workdir/desktop.out"
  "$build/bench/make_desktop" "$1" "$children" >"$workdir/desktop.out" &
  desktop_pid=$!
  until grep -q '^ready' "$workdir/desktop.out"; do
    kill -0 "$desktop_pid" 2>/dev/null || { echo "$(basename "$0"): make_desktop failed" >&2; exit 1; }
    sleep 0.1
  done
}

# Windows per managed top-level window, frames of the window manager included.
windows_per_managed() {
  local before
  before=$(count_windows)
  start_desktop 10
  echo $(( ($(count_windows) - before) / 10 ))
  stop_desktop
}
