#!/usr/bin/env bash
# wine_test.sh CASE DLL HOST_EXE: one Wine test of the provider. Each case
# installs the DLL in a fresh folder and drives it with scc-host.exe.
set -euo pipefail
case_name=$1 dll=$2 host=$3

fail() { echo "FAIL: $*"; exit 1; }

install_provider() {
  folder=$(mktemp -d /tmp/zarn-wine-XXXXXX)
  trap 'rm -rf "$folder"' EXIT
  cp "$dll" "$host" "$folder/"
  dll_windows="Z:${folder//\//\\}\\ZARNEnterpriseSCC.dll"
}

# Runs scc-host.exe on the installed DLL; output without carriage returns.
host() { timeout 120 wine "$folder/scc-host.exe" "$dll_windows" "$@" 2>/dev/null | tr -d '\r'; }

expect_line() {
  grep -qxF -- "$2" <<<"$1" || fail "missing line '$2' in:"$'\n'"$1"
}

log_messages() { sed -E 's/^[A-Z][a-z]{2}, [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} //' "$folder/zarnEnterpriseSCCClient.log" | tr -d '\r'; }

case $case_name in
prefix)
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix at $WINEPREFIX"
  ;;
stop)
  wineserver -k 2>/dev/null || true
  ;;
load)
  install_provider
  out=$(host SccGetVersion SccInitialize "resource-string 101" version-info)
  expect_line "$out" "SccGetVersion -> 0x00010002 (1.2)"
  expect_line "$out" "SccInitialize -> -1 SCC_E_INITIALIZEFAILED"
  expect_line "$out" '  lpSccName = "ZARN-Enterprise IDE Client"'
  expect_line "$out" "  lpSccCaps = 0x518bb3df"
  expect_line "$out" '  lpAuxPathLabel = "ZARN_AuxLabel_Not_Used"'
  expect_line "$out" "  pnCheckoutCommentLen = 0"
  expect_line "$out" "  pnCommentLen = 65535"
  expect_line "$out" "  context = none"
  grep -q '^resource-string 101 = "[^"]\+"$' <<<"$out" || fail "no string resource 101: $out"
  expect_line "$out" "version-info = 2.1.16.0"
  grep -q 'missing entry point' <<<"$out" && fail "$out"
  [ ! -e "$folder/zarnEnterpriseSCCClient.log" ] || fail "a log without the switch file"
  ;;
log)
  install_provider
  touch "$folder/zarnEnableSCCLogging.zarn"
  host SccInitialize "SccSetOption 3 9" SccCloseProject >/dev/null
  head -c 200 "$folder/zarnEnterpriseSCCClient.log" | grep -q $'\r$' || fail "log lines do not end with CR LF"
  expected="SccInitialize -- ZARN-Enterprise client version: \$Label: 2.1.16 \$
Executable directory is: Z:${folder//\//\\}\\
SccSetOption
	Option: 3 dwVal: 9
SccCloseProject
ExitInstance"
  [ "$(log_messages)" = "$expected" ] || fail "log differs:"$'\n'"$(log_messages)"
  ;;
load-unload)
  install_provider
  touch "$folder/zarnEnableSCCLogging.zarn"
  out=$(host "repeat 20 reload" SccGetVersion)
  [ "$(grep -c '^loaded ' <<<"$out")" -eq 21 ] || fail "$out"
  expect_line "$out" "SccGetVersion -> 0x00010002 (1.2)"
  [ "$(log_messages | grep -c '^ExitInstance$')" -eq 21 ] || fail "expected 21 unloads in the log"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
