#!/usr/bin/env bash
# platform-choice.sh VITRINE FAKE-PLATFORMS-DIR: starts the program as a
# Wayland session would (WAYLAND_DISPLAY and XDG_SESSION_TYPE set, no
# QT_QPA_PLATFORM) with a stand-in Wayland platform plugin that reports
# being loaded, and checks that the program comes up on X without ever
# trying it. Then once more with the user's own choice of platform, which
# must be kept. Qt's plugin log tells which platform plugins were loaded,
# so the check holds whether or not a real Wayland plugin is installed
# (Qt takes the system's plugin folder before the stand-in's).
set -euo pipefail
program=$1
plugins=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the program with the given extra environment (NAME=VALUE ...),
# waits for its first painted tree, which it reports on stdout, and stops
# it; fails if it never gets there.
start() {
  mkfifo "$work/out"
  env -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-vitrine-test XDG_SESSION_TYPE=wayland \
    QT_QPA_PLATFORM_PLUGIN_PATH="$plugins" QT_DEBUG_PLUGINS=1 VITRINE_REPORT_FIRST_TREE=1 "$@" "$program" \
    >"$work/out" 2>"$work/err" &
  pid=$!
  local line=""
  if ! read -r -t 60 line <"$work/out" || [[ "$line" != first-tree* ]]; then
    echo "platform-choice: the program did not show its tree (${line:-no output})" >&2
    cat "$work/err" >&2
    exit 1
  fi
  kill "$pid"
  wait "$pid" || true
  pid=""
  rm -f "$work/out"
}

# Whether a Wayland platform plugin, the stand-in or a real one, was loaded.
tried_wayland() {
  grep -Eq 'fake wayland platform plugin loaded|platforms/[^"]*wayland[^"]*\.so" loaded library' "$work/err"
}

start
if tried_wayland; then
  echo "platform-choice: on a Wayland session the program tried the Wayland platform" >&2
  exit 1
fi

# The user's choice stands: asked for Wayland first, Qt tries it (the
# stand-in fails, so Qt goes on to xcb).
start QT_QPA_PLATFORM="wayland;xcb"
if ! tried_wayland; then
  echo "platform-choice: the user's QT_QPA_PLATFORM was not kept" >&2
  exit 1
fi
echo "platform-choice: the program starts on xcb unless the user chose a platform"
