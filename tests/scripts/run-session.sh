#!/usr/bin/env bash
# run-session.sh VITRINE: runs scripts/run as a person without a display
# would (no DISPLAY: a private session), with VITRINE as the program. Checks
# that the program starts without Qt's runtime-folder warning, in a runtime
# folder of the session's own (mode 0700), that its VNC share asks for the
# password printed for the session (and offers no way in without one),
# which is on no command line and in no file, and that kill -TERM on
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
said=""
while [[ "$line" != first-tree* ]]; do
  read -r -t 120 line <&3 || fail "the program did not show its tree; stderr: $(cat "$work/err")"
  said+="$line"$'\n'
done
port=$(sed -n 's/.*shared on 127\.0\.0\.1:\([0-9]*\)\..*/\1/p' <<<"$said")
password=$(sed -n 's/.*password: \([A-Za-z0-9]*\) .*/\1/p' <<<"$said")
[ -n "$port" ] || fail "no VNC address in: $said"
[ ${#password} -eq 8 ] || fail "no eight-character password in: $said"
# The server's security types (RFB 3.8): one, VNC authentication (2);
# never None (1).
exec 4<>"/dev/tcp/127.0.0.1/$port"
read -r -t 10 version <&4 || fail "no RFB greeting on port $port"
[[ "$version" == RFB* ]] || fail "port $port said $version"
printf 'RFB 003.008\n' >&4
types=$(head -c 2 <&4 | od -An -tu1 | tr -s ' ')
exec 4>&-
[ "$types" = " 1 2" ] || fail "the VNC share offers security types (count, types):$types"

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
[ -z "$(ls -A "$runtime")" ] || fail "files left in the runtime folder: $(ls -A "$runtime")"
for pid in $started; do
  if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "$password"; then
    fail "the password is on the command line of $(cat "/proc/$pid/comm")"
  fi
done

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
