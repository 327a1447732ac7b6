#!/usr/bin/env bash
# loaded-libraries.sh pure-test... [-- logic-test...]: fails, naming the
# binary and the library, when a pure test loads Qt's widgets, or a test of
# logic loads any of Qt, XCB or Xlib: what the dynamic loader really brings
# in, directly or through another library, whatever the build said. Fails
# when ldd cannot read a binary.
set -euo pipefail

pure=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  pure+=("$1")
  shift
done
[ $# -gt 0 ] && shift

status=0
check() {
  local binary=$1 refused=$2 why=$3 loaded hits
  if ! loaded=$(ldd "$binary"); then
    echo "loaded-libraries.sh: ldd cannot read $binary" >&2
    status=1
    return
  fi
  hits=$(awk '{print $1}' <<<"$loaded" | grep -E "$refused" || true)
  if [ -n "$hits" ]; then
    echo "$binary loads $why:" >&2
    while read -r library; do echo "  $library"; done <<<"$hits" >&2
    status=1
  fi
}
for binary in "${pure[@]}"; do
  check "$binary" '^libQt[0-9]Widgets\.' "Qt's widgets, and it is a pure test"
done
for binary in "$@"; do
  check "$binary" '^lib(Qt[0-9]|xcb|X11)' "the window system, and it is a test of logic"
done
exit $status
