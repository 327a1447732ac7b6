#!/usr/bin/env bash
# logic-symbols.sh logic-archive... [-- window-system-archive...]: fails,
# naming the archive and the symbols, when a logic archive needs a symbol of
# XCB, Xlib or Qt, or one that only a window-system archive of the program
# defines (platform/qt, platform/x11): what its code really calls, however
# it was declared (an include, an extern "C" of its own). Fails when nm
# cannot read an archive.
set -euo pipefail

logic=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  logic+=("$1")
  shift
done
[ $# -gt 0 ] && shift

# Demangled names: xcb_*, Xlib's X* and _X*, Qt's classes and its q*/qt_
# functions.
window_system='^(xcb_|_?X[A-Z][A-Za-z0-9]*$)|(^|[^A-Za-z0-9_])(Q[A-Z][a-z][A-Za-z0-9_]*|q[A-Z][a-z][A-Za-z0-9]*\(|qt_[a-z])'
theirs=""
for archive in "$@"; do
  theirs+=$(nm --defined-only -C "$archive" | sed -n 's/^[0-9a-f]* [TDRBVW] //p')$'\n'
done

status=0
for archive in "${logic[@]}"; do
  needed=$(nm -u -C "$archive" | sed -n 's/^ *U //p' | sort -u)
  hits=$(grep -E "$window_system" <<<"$needed" || true)
  if [ -n "$theirs" ]; then
    hits+=$'\n'$(grep -Fx -f <(sort -u <<<"$theirs" | sed '/^$/d') <<<"$needed" || true)
  fi
  hits=$(sed '/^$/d' <<<"$hits" | sort -u)
  if [ -n "$hits" ]; then
    echo "$(basename "$archive") uses the window system: logic targets reach it only through platform/'s plain interfaces:" >&2
    sed 's/^/  /' <<<"$hits" >&2
    status=1
  fi
done
exit $status
