#!/usr/bin/env bash
# login_dialog_test.sh PROGRAM SCREENSHOT: runs the login dialog test program
# under Wine on a virtual display, in a Wine prefix of its own, and saves a
# screenshot of the filled-in dialog.
set -euo pipefail
program=$1 screenshot=$2

work=$(mktemp -d /tmp/zarn-login-dialog-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=d
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/install" "$(dirname "$screenshot")"

# Inside the virtual display: run the program, take the screenshot when it
# says the dialog is ready, then let it go on.
cat >"$work/session.sh" <<'SESSION'
set -u
program=$1 work=$2 screenshot=$3
export ZARN_SCREENSHOT_READY="Z:${work//\//\\}\\ready"
wine "$program" "Z:${work//\//\\}\\install\\" >"$work/out.txt" 2>/dev/null &
pid=$!
for _ in $(seq 1 1200); do
  [ -e "$work/ready" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if [ -e "$work/ready" ]; then
  sleep 0.5
  import -window root "$screenshot" || echo "no screenshot" >&2
  rm -f "$work/ready"
fi
wait $pid
SESSION

wineboot -i >/dev/null 2>&1 || true
# No window manager runs on the virtual display: Wine draws the caption and
# frame itself, so the screenshot shows them.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
wineserver -w
status=0
timeout 200 xvfb-run -a -s "-screen 0 800x600x24" bash "$work/session.sh" "$program" "$work" "$screenshot" || status=$?
tr -d '\r' <"$work/out.txt"
grep -qx 'PASS' <(tr -d '\r' <"$work/out.txt") && [ "$status" -eq 0 ]
