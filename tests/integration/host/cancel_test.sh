#!/usr/bin/env bash
# cancel_test.sh SCC_HOST PROVIDER HOLDING_SERVER: Ctrl-C in scc-host. The
# server lets joe log in, lists the folder and then answers nothing, so that the add's requests
# in flight wait until the connection's silence bound (three heartbeats of
# 200 ms) gives them up; its files of 1 MiB each are more than the bytes that
# may be in flight at once. Ctrl-C while the add runs presses its Cancel
# button: the files sent fail, the others are never sent. Ctrl-C between two
# calls ends the host.
set -u
host=$1 provider=$2 holding_server=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
server_pid= host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# Waits (at most 60 s) until the file has a line matching the pattern.
await() {
  for _ in $(seq 600); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line '$2' in $1:"$'\n'"$(cat "$1")"
  return 1
}
windows() { local path=${1//\//\\}; echo "Z:$path"; }

"$holding_server" --list-folders P >"$scratch/server.out" 2>&1 &
server_pid=$!
await "$scratch/server.out" '^listening on ' || exit 1
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$scratch/server.out")

mkdir -p "$scratch/install/zarnProjectProperties" "$scratch/install/zarnUserData" "$scratch/work"
cp "$provider" "$scratch/install/"
printf 'ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=%s\r\n' "$port" \
  >"$scratch/install/zarnProjectProperties/zarn.servername.Main.properties"
location=$(windows "$scratch/work")
location=${location//\\/\\\\}
printf 'Main_P__ZARN_WORKFILELOCATION=%s\r\n' "${location//:/\\:}" \
  >"$scratch/install/zarnUserData/zarn.userlocations.joe.properties"
printf 'Main\njoe\nsecret\n' >"$scratch/login"
files=()
for i in $(seq 20); do
  head -c 1048576 /dev/zero >"$scratch/work/f$i.c"
  files+=("$(windows "$scratch/work/f$i.c")")
done

mkfifo "$scratch/script"
ZARN_HEARTBEAT_INTERVAL=200 ZARN_LOGIN_ANSWERS="$scratch/login" \
  "$host" "$scratch/install/$(basename "$provider")" --script "$scratch/script" \
  >"$scratch/out" 2>"$scratch/err" </dev/null &
host_pid=$!
exec 3>"$scratch/script"
printf '%s\n' SccInitialize "SccOpenProject $(windows "$scratch/work")" "SccAdd new ${files[*]}" "echo added" >&3
await "$scratch/err" '^status: Adding 1 of 20: f1\.c$' && kill -INT "$host_pid"
await "$scratch/out" '^added$'
grep -qx 'SccAdd -> 2 SCC_I_OPERATIONCANCELED' "$scratch/out" || fail "the add was not cancelled:"$'\n'"$(cat "$scratch/out")"
grep -q 'f20\.c: ' "$scratch/err" && fail "the add went on to the last file:"$'\n'"$(cat "$scratch/err")"
grep -qx "error: $(windows "$scratch/work/f1.c" | sed 's/\\/\\\\/g'): the connection to Main was lost" "$scratch/err" ||
  fail "no error line for the first file:"$'\n'"$(cat "$scratch/err")"

# Between calls the host waits for the next line: Ctrl-C ends it. A line
# follows, since the thread sanitizer's runtime holds the signal back until
# the read that waits for it returns (a host already gone leaves the line
# unread).
trap '' PIPE
kill -INT "$host_pid"
echo "echo after" >&3 2>/dev/null
code=0
wait "$host_pid" || code=$?
host_pid=
[ "$code" -eq 130 ] || fail "Ctrl-C between calls: the host exited with $code"
exec 3>&-

[ "$failures" -eq 0 ] && echo "cancel_test: all passed"
exit "$((failures > 0))"
