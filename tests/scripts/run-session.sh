#!/usr/bin/env bash
# run-session.sh VITRINE: runs scripts/run as a person without a display
# would (no DISPLAY: a private session), with VITRINE as the program. Checks
# that the program starts without Qt's runtime-folder warning, in a runtime
# folder of the session's own (mode 0700), and that kill -TERM on
# scripts/run's process id ends everything it started by the time it has
# exited, the runtime folder included.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
work=$(mktemp -d)
run_pid=""
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "run-session: $*" >&2
  exit 1
}

# Every process below $1, children first found first.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

mkfifo "$work/out"
env -u DISPLAY -u XDG_RUNTIME_DIR VITRINE_BINARY="$program" VITRINE_REPORT_FIRST_TREE=1 \
  "$root/scripts/run" >"$work/out" 2>"$work/err" &
run_pid=$!
exec 3<"$work/out"
line=""
while [[ "$line" != first-tree* ]]; do
  read -r -t 120 line <&3 || fail "the program did not show its tree; stderr: $(cat "$work/err")"
done

started=$(descendants "$run_pid")
program_pid=""
for pid in $started; do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$program")" ] && program_pid=$pid
done
[ -n "$program_pid" ] || fail "the program is not among the processes scripts/run started"
runtime=$(tr '\0' '\n' <"/proc/$program_pid/environ" | sed -n 's/^XDG_RUNTIME_DIR=//p')
[ -n "$runtime" ] && [ -d "$runtime" ] || fail "the program has no runtime folder"
[ "$(stat -c '%a %u' "$runtime")" = "700 $(id -u)" ] || fail "runtime folder $runtime is $(stat -c '%a %u' "$runtime")"
if grep -q XDG_RUNTIME_DIR "$work/err"; then fail "Qt warned: $(grep XDG_RUNTIME_DIR "$work/err")"; fi

kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
run_pid=""
[ "$status" -ne 0 ] || fail "scripts/run exited 0 after TERM"
left=""
for pid in $started; do
  if kill -0 "$pid" 2>/dev/null; then left+=" $pid($(cat "/proc/$pid/comm" 2>/dev/null))"; fi
done
[ -z "$left" ] || fail "still running after scripts/run ended:$left"
[ ! -e "$runtime" ] || fail "the runtime folder $runtime was left behind"
echo "run-session: $(echo "$started" | wc -w) processes started, all ended with scripts/run"
