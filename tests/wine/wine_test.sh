#!/usr/bin/env bash
# wine_test.sh CASE DLL HOST_EXE [ARTIFACTS [ZARN_SERVER [SETUP_EXE [DLL64]]]]: one Wine test of the provider.
# Each case installs the DLL in a fresh folder, or with the setup program,
# and drives it with scc-host.exe.
# Cases that show dialogs run on a virtual display, in their own copy of the
# prefix (one at a time: CMake gives them a resource lock): a prefix's desktop
# draws on the display of the process that started it. The stop case ends both
# prefixes' Wine servers.
set -euo pipefail
case_name=$1 dll=$2 host=$3 artifacts=${4:-} zarn_server=${5:-} setup=${6:-} dll64=${7:-}

case $case_name in
login-* | dialog-* | session | project-chooser | installer | ide-session-* | fault-*)
  if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"; fi
  export WINEPREFIX=$WINEPREFIX-display
  ;;
esac

fail() { echo "FAIL: $*"; exit 1; }

install_provider() {
  folder=$(mktemp -d /tmp/zarn-wine-XXXXXX)
  trap 'rm -rf "$folder"' EXIT
  cp "$dll" "$host" "$folder/"
  dll_windows="Z:${folder//\//\\}\\ZARNEnterpriseSCC.dll"
  host_exe=$folder/scc-host.exe
  installation=$folder
}

# Runs scc-host.exe on the installed DLL; output without carriage returns.
# Wine's messages go to the file $wine_messages names, if any.
host() { timeout 120 wine "$host_exe" "$dll_windows" "$@" 2>"${wine_messages:-/dev/null}" | tr -d '\r'; }

expect_line() {
  grep -qxF -- "$2" <<<"$1" || fail "missing line '$2' in:"$'\n'"$1"
}

# The port of the server that writes its standard output to FILE, once it listens.
listening_port() {
  for _ in $(seq 1 100); do grep -q '^listening on' "$1" 2>/dev/null && break; sleep 0.1; done
  sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$1"
}

# The installed provider's server Main: the loopback's PORT.
define_server() {
  printf 'ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=%s\r\n' "$1" >"$folder/zarnProjectProperties/zarn.servername.Main.properties"
}

# Starts a server (COMMAND...) that prints "listening on ADDRESS:PORT" and
# makes it the installed provider's server Main; joe's location of the project
# Tools is the folder work/, logging is on; src is work\src in Windows form.
start_server() {
  "$@" >"$folder/server.out" 2>"$folder/server.log" &
  server_pid=$!
  trap 'kill $server_pid ${host_pid:-} 2>/dev/null || true; wait $server_pid ${host_pid:-} 2>/dev/null || true; rm -rf "$folder"' EXIT
  mkdir -p "$folder/zarnProjectProperties" "$folder/zarnUserData" "$folder/work/src"
  define_server "$(listening_port "$folder/server.out")"
  local work="Z:${folder//\//\\\\}\\\\work"
  printf 'Main_Tools__ZARN_WORKFILELOCATION=%s\r\n' "${work/:/\\:}" >"$folder/zarnUserData/zarn.userlocations.joe.properties"
  touch "$folder/zarnEnableSCCLogging.zarn"
  src="Z:${folder//\//\\}\\work\\src"
}

# The log of the provider's installation (install_provider's folder, or the setup program's).
log_messages() { sed -E 's/^[A-Z][a-z]{2}, [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} //' "$installation/zarnEnterpriseSCCClient.log" | tr -d '\r'; }

# Window styles, and the layout lines the dialog driver reports for a
# dialog and its controls.
WS_POPUP=0x80000000 WS_CHILD=0x40000000 WS_VISIBLE=0x10000000 WS_DISABLED=0x08000000 WS_CLIPSIBLINGS=0x04000000
WS_CAPTION=0x00c00000 WS_VSCROLL=0x00200000 WS_SYSMENU=0x00080000 WS_GROUP=0x00020000
WS_TABSTOP=0x00010000
WS_EX_DLGMODALFRAME=0x1 WS_EX_NOPARENTNOTIFY=0x4 WS_EX_WINDOWEDGE=0x100 WS_EX_CLIENTEDGE=0x200 WS_EX_CONTROLPARENT=0x10000
DS_3DLOOK=0x4 DS_SETFONT=0x40 DS_MODALFRAME=0x80
BS_PUSHBUTTON=0x0 BS_DEFPUSHBUTTON=0x1 BS_AUTOCHECKBOX=0x3 BS_GROUPBOX=0x7 SS_LEFT=0x0
CBS_DROPDOWN=0x2 CBS_DROPDOWNLIST=0x3 CBS_SORT=0x100
ES_MULTILINE=0x4 ES_PASSWORD=0x20 ES_AUTOHSCROLL=0x80 ES_READONLY=0x800
LBS_NOTIFY=0x1 LBS_SORT=0x2 LBS_NOINTEGRALHEIGHT=0x100 LBS_EXTENDEDSEL=0x800
styles() { printf 'style=0x%08x exstyle=0x%08x' "$(($1))" "$(($2))"; }
# What the system adds: every window shown is visible; a popup clips its
# siblings; the dialog manager gives dialogs their 3D look, a modal frame
# its extended styles and every control WS_EX_NOPARENTNOTIFY, and draws
# the border of an edit control or a list box as a sunken client edge.
# Static texts are the left aligned ones of a dialog template, each starting
# a group. A combo box hands its scroll bar to its list, which shows it
# while the entries overflow: checked on its own.
modal_dialog() { # CAPTION WIDTH,HEIGHT FONT
  echo "    dialog #32770 \"$1\" $(styles 'WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|DS_MODALFRAME|WS_CAPTION|WS_SYSMENU|DS_SETFONT|DS_3DLOOK' \
    'WS_EX_DLGMODALFRAME|WS_EX_WINDOWEDGE|WS_EX_CONTROLPARENT') rect=0,0,$2 font=\"$3\",8"
}
control() { # ID CLASS TEXT STYLE RECTANGLE [EXSTYLE]
  echo "    control $1 $2 \"$3\" $(styles "WS_CHILD|WS_VISIBLE|$4" "WS_EX_NOPARENTNOTIFY|${6:-0}") rect=$5"
}

# serve_tools starts (start_server) a zarn-server, with the serve options
# given, whose store knows joe (password "secret") and the project Tools (and
# the users more_users names, with the same password, and the projects
# more_projects names).
# For the unloads after a failure: start_relay puts faulty-relay with the
# faults given between it and the provider; login_as_joe is the login
# dialog's line; add_workfile adds the read-only a.c (named $a) to Tools in
# a session of its own.
serve_tools() { # [SERVE-OPTION]...
  [ -x "$zarn_server" ] || fail "no native zarn-server at '$zarn_server' (build the native preset first)"
  "$zarn_server" init --store "$folder/store" >/dev/null
  for user in joe ${more_users:-}; do
    echo secret | "$zarn_server" user add "$user" --iterations 1000 --store "$folder/store" >/dev/null
  done
  for project in Tools ${more_projects:-}; do "$zarn_server" project add "$project" --store "$folder/store" >/dev/null; done
  start_server "$zarn_server" serve --store "$folder/store" --port 0 "$@"
}
start_relay() { # FAULT...
  local relay
  relay=$(dirname "$zarn_server")/faulty-relay
  [ -x "$relay" ] || fail "no faulty-relay beside '$zarn_server' (build the native preset first)"
  "$relay" "$(listening_port "$folder/server.out")" "$@" >"$folder/relay.out" 2>&1 &
  server_pid="$server_pid $!"
  define_server "$(listening_port "$folder/relay.out")"
}
login_as_joe() { # PASSWORD
  echo "dialog \"Login to ZARN-Enterprise server\" set 1001 joe ; set 1002 $1 ; click 1"
}
add_workfile() {
  printf 'one\r\n' >"$folder/work/src/a.c"
  chmod a-w "$folder/work/src/a.c"
  a="$src\\a.c"
  printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccAdd first $a" >"$folder/script"
  expect_line "$(host --script "Z:${folder//\//\\}\\script")" "SccAdd -> 0 SCC_OK"
}

# Waits for an event: COMMAND succeeds within two minutes (checked every 50 ms).
wait_until() { # WHAT COMMAND...
  local what=$1
  shift
  for _ in $(seq 2400); do "$@" && return; sleep 0.05; done
  [ -z "${host_pid:-}" ] || what+="; the host's output:"$'\n'"$(cat "$folder/out" "$folder/host.err" | tr -d '\r')"
  fail "no $what within two minutes"
}
# A long-lived scc-host.exe running the script in the background, as an IDE
# runs through a day; its output in $folder/out, the provider's text output
# and Wine's messages in $folder/host.err. The lines pause_at NAME writes
# into the script stop it until the test, once it is there (paused_at), has
# done its part (go_on).
start_host() {
  timeout 300 wine "$host_exe" "$dll_windows" --script "Z:${folder//\//\\}\\script" >"$folder/out" 2>"$folder/host.err" &
  host_pid=$!
}
pause_at() { printf 'echo paused %s\nwait-file Z:%s\\go.%s\n' "$1" "${folder//\//\\}" "$1"; }
host_paused() {
  tr -d '\r' <"$folder/out" | grep -qx "paused $1" && return
  kill -0 "$host_pid" 2>/dev/null || fail "the host ended before '$1':"$'\n'"$(tr -d '\r' <"$folder/out")"
  false
}
paused_at() { wait_until "pause '$1' of the host" host_paused "$1"; }
go_on() { touch "$folder/go.$1"; }
# Waits for the host to end, which it must with 0; $out is then its output.
host_done() {
  wait "$host_pid" || fail "the host failed:"$'\n'"$(tr -d '\r' <"$folder/out")"$'\n'"$(tr -d '\r' <"$folder/host.err")"
  out=$(tr -d '\r' <"$folder/out")
}
logged() { log_messages 2>/dev/null | grep -q -- "$1"; }
# A second user's session (ann, of more_users) in the native build's scc-host
# with an installation of its own, logging in from an answers file, running
# COMMANDs in the project Tools; its files below $folder/ann/work/src, named
# in Windows form as the provider maps them.
as_ann() { # COMMAND...
  local native ann=$folder/ann
  native=$(dirname "$zarn_server")
  if [ ! -d "$ann" ]; then
    mkdir -p "$ann/zarnProjectProperties" "$ann/zarnUserData" "$ann/work/src"
    cp "$native/libZARNEnterpriseSCC.so" "$ann/"
    cp -R "$(dirname "$0")/../../dist/." "$ann/"
    cp "$folder/zarnProjectProperties/zarn.servername.Main.properties" "$ann/zarnProjectProperties/"
    printf 'Main_Tools__ZARN_WORKFILELOCATION=Z:%s\n' "${ann//\//\\}\\work" >"$ann/zarnUserData/zarn.userlocations.ann.properties"
    printf 'Main\nann\nsecret\n' >"$ann/login-answers"
  fi
  ZARN_LOGIN_ANSWERS=$ann/login-answers setsid "$native/scc-host" "$ann/libZARNEnterpriseSCC.so" SccInitialize \
    "SccOpenProject Z:${ann//\//\\}\\work\\src" "$@" SccUninitialize </dev/null 2>&1
}

# The setup program (after install_provider and serve_tools): $widths are the
# widths it installs; width 32 or 64 picks an installation and the IDE's
# registry view. The 64-bit scc-host.exe is the one built beside the 64-bit DLL.
scc='HKLM\SOFTWARE\SourceCodeControlProvider'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ZARN-Enterprise IDE Client'
prepare_setup() {
  [ -f "$setup" ] || fail "no installer at '$setup' (is makensis installed?)"
  widths=32
  if [ -n "$dll64" ]; then
    widths="32 64"
    cp "$(dirname "$dll64")/scc-host.exe" "$folder/scc-host64.exe"
  fi
  for w in $widths; do width "$w"; rm -rf "$installed"; done
  setup_windows=$(winepath -w "$setup" 2>/dev/null)
}
width() { # 32 or 64: the installation and the IDE's registry view
  view=$1 built=$dll host_exe=$folder/scc-host.exe installed_windows='C:\Program Files (x86)\ZARN-Enterprise'
  if [ "$1" = 64 ]; then built=$dll64 host_exe=$folder/scc-host64.exe installed_windows='C:\Program Files\ZARN-Enterprise'; fi
  installed=$(winepath -u "$installed_windows" 2>/dev/null)
  [ -n "$installed" ] || fail "winepath found no '$installed_windows'"
}
# A command line as cmd.exe hands it over, quotes and all (wine would quote
# each of its own arguments again).
windows_command() { # LINE
  printf '@%s\r\nexit /b %%errorlevel%%\r\n' "$1" >"$folder/command.cmd"
  wine cmd /c "Z:${folder//\//\\}\\command.cmd"
}
registry() { # KEY VALUE: its text in the view
  wine reg query "$1" /v "$2" /reg:$view 2>/dev/null | tr -d '\r' | sed -n 's/^    .*    REG_SZ    //p'
}
# The DLL an IDE of the width's view loads: the provider key that the source
# control key names, and its server path.
find_installed_dll() {
  provider_key=$(registry "$scc" ProviderRegKey)
  dll_windows=$(registry "HKLM\\$provider_key" SCCServerPath)
}
# The uninstaller, copied out and told its folder, runs in place of the
# copy it would start and leave running (its documented way to be waited for).
uninstall() { # [OPTION]
  width 32
  cp "$installed/uninstall.exe" "$folder/uninstall.exe"
  windows_command "Z:${folder//\//\\}\\uninstall.exe /S ${1:+$1 }_?=$installed_windows" || fail "the uninstaller failed"
}

# Runs the script in RUNS host processes of their own, each of which unloads
# the provider while it is connected as it ends; every unload must be clean:
# the host exits with 0, no processor exception was raised (the loader would
# swallow one in DllMain), and the log shows "ExitInstance" once and then
# each connection thread ending. The outputs stay in out.1 to out.RUNS.
unload_runs() { # RUNS
  local run code unload clean=0 codes=""
  for run in $(seq 1 "$1"); do
    rm -f "$folder/zarnEnterpriseSCCClient.log"
    code=0
    WINEDEBUG=warn+seh wine_messages=$folder/wine.$run host --script "Z:${folder//\//\\}\\script" >"$folder/out.$run" ||
      code=$?
    grep -q 'dispatch_exception EXCEPTION_' "$folder/wine.$run" && code=exception
    codes+=" $code"
    unload=$(log_messages | sed -n '/^ExitInstance$/,$p') || true  # no log: no unload
    if [ "$code" = 0 ] && [ "$(grep -c '^ExitInstance$' <<<"$unload")" -eq 1 ] &&
      grep -qx 'Socket send thread is exiting' <<<"$unload" && grep -qx 'Socket receive thread is exiting' <<<"$unload" &&
      grep -qx 'HeartBeat thread is exiting' <<<"$unload"; then
      clean=$((clean + 1))
    fi
  done
  [ "$clean" -eq "$1" ] || fail "$clean of $1 unloads clean (exit codes:$codes); the last log:"$'\n'"$(log_messages)"
}
# LINE is in the outputs of unload_runs COUNT times.
expect_in_runs() { # COUNT LINE
  local found
  found=$(cat "$folder"/out.* | grep -cxF -- "$2" || true)
  [ "$found" -eq "$1" ] || fail "'$2' $found times in the runs, not $1; the first run:"$'\n'"$(cat "$folder/out.1")"
}

case $case_name in
prefix)
  # Made once; copied while no case runs, which is cheaper than a second boot.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    # No window manager runs on the virtual display: Wine draws captions and frames itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    # The host's freed heap blocks filled (FLG_HEAP_ENABLE_FREE_CHECK), so that
    # the DLL's use of freed memory faults at once, not now and then.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\scc-host.exe' \
      /v GlobalFlag /t REG_DWORD /d 0x20 /f >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix at $WINEPREFIX"
    rm -rf "$WINEPREFIX-display"
  fi
  [ -f "$WINEPREFIX-display/system.reg" ] || cp -a "$WINEPREFIX" "$WINEPREFIX-display"
  ;;
stop)
  wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX-display wineserver -k 2>/dev/null || true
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
  # (Read whole, not through a pipe that grep -q might close early.)
  [[ $(head -c 200 "$folder/zarnEnterpriseSCCClient.log") == *$'\r\n'* ]] || fail "log lines do not end with CR LF"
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
login-dialog)
  # With a user name preset: the template's table read back from the shown
  # dialog, the password box focused, the servers sorted with the first
  # preselected, OK only with a user name and a password; Cancel fails the
  # initialisation.
  install_provider
  mkdir -p "$folder/zarnProjectProperties"
  # More servers than the list shows at once, so that it needs its scroll bar.
  for server in beta Alpha delta Charlie echo Foxtrot golf Hotel; do
    printf 'ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=1\r\n' >"$folder/zarnProjectProperties/zarn.servername.$server.properties"
  done
  shot="Z:${folder//\//\\}\\login.bmp"
  out=$(ZARN_ID=joe host "dialog \"Login to ZARN-Enterprise server\" layout ; focus ; items 1000 ; selected 1000 ; enabled 1 ; set 1002 secret ; enabled 1 ; set 1001 ; enabled 1 ; set 1001 joe ; capture $shot ; click 2" SccInitialize)

  expected="dialog \"Login to ZARN-Enterprise server\"
  layout
$(modal_dialog 'Login to ZARN-Enterprise server' 249,123 'MS Shell Dlg')
$(control 1 Button OK 'BS_DEFPUSHBUTTON|WS_TABSTOP|WS_DISABLED' 7,102,50,14)
$(control 2 Button Cancel 'BS_PUSHBUTTON|WS_TABSTOP' 192,102,50,14)
$(control -1 Static '&Login to Server:' 'SS_LEFT|WS_GROUP' 7,7,52,8)
$(control 1000 ComboBox Alpha 'CBS_DROPDOWNLIST|CBS_SORT|WS_TABSTOP' 7,18,235,64)
$(control -1 Static '&User name:' 'SS_LEFT|WS_GROUP' 7,36,38,8)
$(control 1001 Edit joe 'ES_AUTOHSCROLL|WS_TABSTOP' 7,46,235,14 WS_EX_CLIENTEDGE)
$(control -1 Static '&Password:' 'SS_LEFT|WS_GROUP' 7,68,34,8)
$(control 1002 Edit '' 'ES_AUTOHSCROLL|ES_PASSWORD|WS_TABSTOP' 7,78,235,14 WS_EX_CLIENTEDGE)
  focus = 1002
  items 1000 = \"Alpha\", \"beta\", \"Charlie\", \"delta\", \"echo\", \"Foxtrot\", \"golf\", \"Hotel\"
  selected 1000 = 0
  enabled 1 = 0
  set 1002
  enabled 1 = 1
  set 1001
  enabled 1 = 0
  set 1001"
  list_style=$(sed -n 's/^    control 1000 .* list=\(0x[0-9a-f]*\) .*/\1/p' <<<"$out")
  [ -n "$list_style" ] && (( list_style & WS_VSCROLL )) || fail "the server list has no vertical scroll bar:"$'\n'"$out"
  [[ ${out/ list=$list_style/} == *"$expected"* ]] || fail "the dialog differs:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
  expect_line "$out" "  click 2"
  expect_line "$out" "SccInitialize -> -1 SCC_E_INITIALIZEFAILED"
  if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts"
    convert "$folder/login.bmp" "$artifacts/login-dialog.png" || fail "no screenshot"
  fi
  ;;
login-connected)
  # Against a native zarn-server: log in through the real dialog, open a
  # project, unload while connected; twenty times in one process.
  install_provider
  serve_tools
  for _ in $(seq 1 20); do
    echo 'dialog "Login to ZARN-Enterprise server" set 1001 joe ; set 1002 secret ; click 1'
    echo SccInitialize
    echo "SccOpenProject $src"
    echo SccUninitialize
    echo reload
  done >"$folder/script"
  out=$(host --script "Z:${folder//\//\\}\\script")
  [ "$(grep -c '^SccInitialize -> 0 SCC_OK$' <<<"$out")" -eq 20 ] || fail "not 20 logins:"$'\n'"$out"
  [ "$(grep -c '^SccOpenProject -> 0 SCC_OK$' <<<"$out")" -eq 20 ] || fail "not 20 projects opened"
  [ "$(grep -c '  lpProjName = "Tools"' <<<"$out")" -eq 20 ] || fail "the project is not Tools"
  [ "$(log_messages | grep -c '^Socket receive thread is exiting$')" -eq 20 ] || fail "not 20 connections ended"
  [ "$(grep -c 'closed: by the client' "$folder/server.log")" -eq 20 ] || fail "the server saw:"$'\n'"$(cat "$folder/server.log")"
  ;;
login-silent)
  # A server that lets the user log in and then answers nothing, holding the
  # connection open. Unloading while the receive thread waits in its receive
  # returns at once; later an IDE call waiting for an answer returns when the
  # silence bound (three heartbeats of 500 ms) closes the connection.
  # (Wine may wake a blocked receive on shutdown as Linux does; Windows does
  # not, which is why the stream waits on an event of its own.)
  holding_server=$(dirname "$zarn_server")/holding-server
  [ -x "$holding_server" ] || fail "no holding-server beside '$zarn_server' (build the native preset first)"
  install_provider
  start_server "$holding_server" Tools
  login='dialog "Login to ZARN-Enterprise server" set 1001 joe ; set 1002 secret ; click 1'
  printf '%s\n' "$login" SccInitialize SccUninitialize reload "$login" SccInitialize "SccOpenProject $src" SccUninitialize \
    >"$folder/script"
  started=$SECONDS
  out=$(ZARN_HEARTBEAT_INTERVAL=500 host --script "Z:${folder//\//\\}\\script")
  (( SECONDS - started < 30 )) || fail "the run took $((SECONDS - started)) s:"$'\n'"$out"
  [ "$(grep -c '^SccInitialize -> 0 SCC_OK$' <<<"$out")" -eq 2 ] || fail "not two logins:"$'\n'"$out"
  expect_line "$out" "SccOpenProject -> 0 SCC_OK"
  [ "$(log_messages | grep -c '^ExitInstance$')" -eq 2 ] || fail "not two unloads:"$'\n'"$(log_messages)"
  # Three connections, each ended: by the unload, then twice by the silence
  # (the project's root, then its folder on the connection opened again).
  [ "$(log_messages | grep -c '^ClientSocket::connect() called on thread: ')" -eq 3 ] &&
    [ "$(log_messages | grep -c '^Socket receive thread is exiting$')" -eq 3 ] ||
    fail "not three connections ended:"$'\n'"$(log_messages)"
  ;;
login-ctrl-c)
  # Ctrl-C, which Wine hands to the console's Ctrl-C handlers as Windows
  # does, while an add of many files waits on a server that answers nothing
  # after the login and the folder's listing (the requests in flight until
  # the silence bound of three heartbeats of 200 ms gives them up; files of
  # 1 MiB, more than may be in flight at once): the add's Cancel button,
  # which sends none of the files after those.
  holding_server=$(dirname "$zarn_server")/holding-server
  [ -x "$holding_server" ] || fail "no holding-server beside '$zarn_server' (build the native preset first)"
  install_provider
  start_server "$holding_server" --list-folders Tools
  login='dialog "Login to ZARN-Enterprise server" set 1001 joe ; set 1002 secret ; click 1'
  files=
  for i in $(seq 20); do
    head -c 1048576 /dev/zero >"$folder/work/src/f$i.c"
    files="$files $src\\f$i.c"
  done
  printf '%s\n' "$login" SccInitialize "SccOpenProject $src" "SccAdd new$files" "echo added" >"$folder/script"
  ZARN_HEARTBEAT_INTERVAL=200 wine_messages=$folder/host.err host --script "Z:${folder//\//\\}\\script" >"$folder/out" &
  for _ in $(seq 600); do grep -q '^status: Adding 1 of 20: f1.c' "$folder/host.err" 2>/dev/null && break; sleep 0.1; done
  # Wine names a 32-bit process by its Unix path, a 64-bit one by its Windows path.
  folder_pattern=${folder//\//\\\\}
  kill -INT "$(pgrep -f "^($folder/|Z:$folder_pattern\\\\)scc-host\\.exe ")" || fail "no scc-host.exe to interrupt"
  wait $! || fail "the host failed:"$'\n'"$(cat "$folder/out")"
  out=$(cat "$folder/out")
  expect_line "$out" "SccAdd -> 2 SCC_I_OPERATIONCANCELED"
  expect_line "$out" "added"
  if grep -q 'f20\.c: ' "$folder/host.err"; then fail "the add went on to the last file"; fi
  ;;
login-unload-after-refused-login)
  # A login the server refuses (a wrong password; the server answers each at
  # once): the message says why, and the unload that follows, still
  # connected, is clean; ten times.
  install_provider
  serve_tools --login-delay 1ms
  { login_as_joe wrong; echo 'dialog "ZARN-Enterprise" text 65535 ; click 1'; echo SccInitialize; } >"$folder/script"
  unload_runs 10
  expect_in_runs 10 "SccInitialize -> -1 SCC_E_INITIALIZEFAILED"
  expect_in_runs 10 '  text 65535 = "Login failed. Wrong user name or password."'
  ;;
login-unload-after-refused-requests)
  # A check-out and a check-in whose first attempts get an error instead of
  # their answers (the relay keeps the first lock and the first check-in of
  # each connection from the server) and whose second attempts are done; the
  # unload that follows, still connected, is clean; ten times.
  install_provider
  serve_tools
  start_relay refuse 50 refuse 40
  add_workfile
  printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccCheckout $a" "SccCheckout $a" \
    "SccCheckin again $a" "SccCheckin again $a" >"$folder/script"
  unload_runs 10
  for call in SccCheckout SccCheckin; do
    expect_in_runs 10 "$call -> -15 SCC_E_NONSPECIFICERROR"
    expect_in_runs 10 "$call -> 0 SCC_OK"
  done
  ;;
login-unload-after-unasked-answer)
  # A get answered by a revision for a file no request named (the relay
  # renames the first get's answer of each connection): the answer is
  # ignored, the get fails and the next one is done; the unload that
  # follows, still connected, is clean; ten times.
  install_provider
  serve_tools
  start_relay misname-get
  add_workfile
  printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccGet $a" "SccGet $a" >"$folder/script"
  unload_runs 10
  expect_in_runs 10 "SccGet -> -15 SCC_E_NONSPECIFICERROR"
  expect_in_runs 10 "SccGet -> 0 SCC_OK"
  expect_line "$(log_messages)" "Ignored an answer about a file no request named: $src\\unasked.txt"
  [ ! -e "$folder/work/src/unasked.txt" ] || fail "the answer nobody asked for was written"
  ;;
session)
  # A day's work through the real DLL against zarn-server, its dialogs and
  # message boxes worked by automation: add, status, check-out, a get that
  # asks before it overwrites, undo of the check-out, a get into a workfile
  # another program holds open, a move the provider does not support.
  install_provider
  serve_tools
  printf 'one\r\n' >"$folder/work/src/a.c"
  printf 'two\r\n' >"$folder/work/src/b.c"
  chmod a-w "$folder/work/src/a.c" "$folder/work/src/b.c"  # read-only: no overwrite question
  a="$src\\a.c" b="$src\\b.c" shots="Z:${folder//\//\\}"
  {
    echo 'dialog "Login to ZARN-Enterprise server" set 1001 joe ; set 1002 secret ; click 1'
    echo SccInitialize
    echo "SccOpenProject $src"
    echo "SccAdd first $a $b"
    echo "SccQueryInfo $a $b"
    echo "SccCheckout $b"
    echo "SccQueryInfo $b"
    echo "dialog \"Overwrite Workfile\" text 1004 ; capture $shots\\overwrite.bmp ; click 1"
    echo "SccGet $b"
    echo "SccUncheckout $b"
    echo "hold-file $a"
    echo "SccGet $a"
    echo "SccQueryInfo $a"
    echo 'dialog "ZARN-Enterprise" text 65535 ; click 1'
    echo "SccRename $a $src\\sub\\a.c"
    echo "dialog \"Revision History for: $b\" items 1020 ; text 1021 ; enabled 1019 ; capture $shots\\history.bmp ; click 1"
    echo "SccHistory $b"
    echo "dialog \"ZARN Attributes for b.c\" checked 1007 ; checked 1009 ; checked 1011 ; enabled 1 ; capture $shots\\attributes.bmp ; click 2"
    echo "SccProperties $b"
    echo "dialog \"Advanced Checkout Options\" checked 1023 ; checked 1024 ; capture $shots\\options-checkout.bmp ; click 2"
    echo "SccGetCommandOptions 1"
    echo "dialog \"Checkin Options\" checked 1022 ; capture $shots\\options-checkin.bmp ; click 2"
    echo "SccGetCommandOptions 2"
    echo "dialog \"Advanced Get Options\" click 1024 ; checked 1024 ; capture $shots\\options-get.bmp ; click 1"
    echo "SccGetCommandOptions 0"
    echo "dialog \"By Label...\" enabled 1 ; capture $shots\\by-label.bmp ; click 2"
    echo "SccGet $b"
    echo "dialog \"Advanced Get Options\" click 1023 ; checked 1023 ; checked 1024 ; click 1"
    echo "SccGetCommandOptions 0"
    echo "dialog \"By Revision...\" items 1000 ; enabled 1 ; capture $shots\\by-revision.bmp ; click 2"
    echo "SccGet $b"
    echo "dialog \"Checkin Options\" click 1022 ; checked 1022 ; click 1"
    echo "SccGetCommandOptions 2"
    echo "dialog \"Apply Label\" enabled 1 ; enabled 1023 ; capture $shots\\apply-label.bmp ; click 2"
    echo "SccCheckin third $b"
    echo SccUninitialize
  } >"$folder/script"
  out=$(wine_messages=$folder/host.err host --script "Z:${folder//\//\\}\\script")
  lines=$(tr -d '\r' <"$folder/host.err")
  expect_line "$out" "SccAdd -> 0 SCC_OK"
  # The IDE's text output, on the host's error stream: the add's progress,
  # and each failed file with its reason (the system's own for the held one).
  expect_line "$lines" "status: Adding 1 of 2: a.c"
  expect_line "$lines" "status: Adding 2 of 2: b.c"
  grep -qE "^error: $(sed 's/[\\.]/\\&/g' <<<"$a: could not write $a: ").+" <<<"$lines" ||
    fail "no error line for the held file:"$'\n'"$lines"
  expect_line "$lines" "error: $b: User cancelled get operation."
  expect_line "$lines" "error: $b: User cancelled checkin operation."
  expect_line "$out" "  $a = 0x00000001 controlled"
  expect_line "$out" "  $b = 0x00001003 controlled,checked-out,out-by-user"
  expect_line "$out" "  text 1004 = \"$b\""
  expect_line "$out" "SccUncheckout -> 0 SCC_OK"
  expect_line "$out" "hold-file held"
  expect_line "$out" "SccGet -> -15 SCC_E_NONSPECIFICERROR"
  expect_line "$out" "SccRename -> -14 SCC_E_OPNOTSUPPORTED"
  expect_line "$out" "  text 65535 = \"ZARN-Enterprise IDE integration does not support moving a file from one directory to another.\""
  [ "$(grep -c '^SccGet -> 0 SCC_OK$' <<<"$out")" -eq 1 ] || fail "the overwritten get did not succeed:"$'\n'"$out"
  # The held workfile could not be written; its archive's summary was stored all the same.
  # (New archives keep keywords: the line names the expanded form.)
  expect_line "$(log_messages)" "Error writing keyword expanded file to: '$a'"
  [ "$(grep -cF "  $a = 0x00000001 controlled" <<<"$out")" -eq 2 ] || fail "the held file's status changed:"$'\n'"$out"
  # History: the two revisions, the newest one's description, Compare off
  # until a revision is selected; properties: the archive's boxes, OK off.
  expect_line "$out" "SccHistory -> 0 SCC_OK"
  expect_line "$out" "  text 1021 = \"first\""
  expect_line "$out" "  enabled 1019 = 0"
  expect_line "$out" "SccProperties -> 0 SCC_OK"
  expect_line "$out" "  checked 1009 = 1"  # new archives keep keywords
  expect_line "$out" "  enabled 1 = 0"
  # The options: cancelled twice (the IDE gets no pointer), then the get
  # options taken with "by label", whose get asks for the label: cancelled,
  # the file fails.
  [ "$(grep -c '^SccGetCommandOptions -> 2 SCC_I_OPERATIONCANCELED$' <<<"$out")" -eq 2 ] || fail "options not cancelled:"$'\n'"$out"
  expect_line "$out" "SccGetCommandOptions -> 0 SCC_OK"
  expect_line "$out" "  ppvCmdOptions = set"
  expect_line "$out" "  checked 1024 = 1"
  [ "$(grep -c '^SccGet -> -15 SCC_E_NONSPECIFICERROR$' <<<"$out")" -eq 3 ] ||
    fail "the cancelled label and revision did not fail their gets:"$'\n'"$out"
  # By revision: the box excludes the label's; the revisions of the archive listed.
  expect_line "$out" "  checked 1023 = 1"
  expect_line "$out" "  checked 1024 = 0"
  expect_line "$out" "  items 1000 = \"1.1\""
  # A check-in applying a label asks for it; cancelled, the file fails.
  expect_line "$out" "  checked 1022 = 1"
  expect_line "$out" "SccCheckin -> -15 SCC_E_NONSPECIFICERROR"
  if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts"
    for shot in overwrite history attributes options-get options-checkout options-checkin by-label by-revision \
      apply-label; do convert "$folder/$shot.bmp" "$artifacts/$shot-dialog.png" || fail "no $shot screenshot"; done
  fi
  ;;
project-chooser)
  # A folder no location covers, through the real chooser: without leave to
  # change the binding it is no project; Cancel gives 2 and writes nothing;
  # Tools (the location of work\) cannot be chosen again, Web can: the
  # locations file gets its line, the IDE the name, and SccOpenProject
  # registers the folder's directory.
  install_provider
  more_projects=Web serve_tools
  other="Z:${folder//\//\\}\\other"
  locations="$folder/zarnUserData/zarn.userlocations.joe.properties"
  cp "$locations" "$folder/locations.before"
  printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccGetProjPath $other" \
    'dialog "Choose Project" focus ; items 1001 ; text 1000 ; text 1002 ; enabled 1 ; select 1001 0 ; text 1003 ; enabled 1 ; select 1001 1 ; text 1003 ; enabled 1 ; click 2' \
    "SccGetProjPath $other allow-change" >"$folder/script"
  out=$(host --script "Z:${folder//\//\\}\\script")
  expect_line "$out" "SccGetProjPath -> -2 SCC_E_UNKNOWNPROJECT"
  work="Z:${folder//\//\\}\\work"
  expected="dialog \"Choose Project\"
  focus = 1001
  items 1001 = \"Tools\", \"Web\"
  text 1000 = \"$other\"
  text 1002 = \"Trunk\"
  enabled 1 = 0
  select 1001 0
  text 1003 = \"Already the location of: $work\"
  enabled 1 = 0
  select 1001 1
  text 1003 = \"\"
  enabled 1 = 1
  click 2"
  [[ $out == *"$expected"* ]] || fail "the chooser differs:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
  expect_line "$out" "SccGetProjPath -> 2 SCC_I_OPERATIONCANCELED"
  cmp -s "$locations" "$folder/locations.before" || fail "Cancel changed the locations file:"$'\n'"$(cat "$locations")"
  [ ! -e "$locations.old" ] || fail "Cancel left a backup of the locations file"

  shot="Z:${folder//\//\\}\\chooser.bmp"
  printf '%s\n' "$(login_as_joe secret)" SccInitialize \
    "dialog \"Choose Project\" select 1001 1 ; enabled 1 ; capture $shot ; click 1" \
    "SccGetProjPath $other allow-change" "SccOpenProject $other\\lib" >"$folder/script"
  out=$(host --script "Z:${folder//\//\\}\\script")
  expect_line "$out" "SccGetProjPath -> 0 SCC_OK"
  expect_line "$out" '  lpProjName = "Web"'
  expect_line "$out" '  lpAuxProjPath = ""'
  expect_line "$out" "SccOpenProject -> 0 SCC_OK"
  expect_line "$out" '  lpAuxProjPath = "lib"'
  [ "$(grep -c '  lpProjName = "Web"' <<<"$out")" -eq 2 ] || fail "the project opened is not Web:"$'\n'"$out"
  escaped_other=${other//\\/\\\\}
  line="Main_Web__ZARN_WORKFILELOCATION=${escaped_other/:/\\:}"
  printf '%s\r\n' "$line" | cat "$folder/locations.before" - | cmp -s - "$locations" ||
    fail "the locations file is not the one before and the line '$line':"$'\n'"$(cat -A "$locations")"
  expect_line "$(log_messages)" "Received listener info for 0 files for: Web::Trunk::lib"
  if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts"
    convert "$folder/chooser.bmp" "$artifacts/project-chooser-dialog.png" || fail "no screenshot"
  fi
  ;;
dialog-templates)
  # Every other dialog's template shown bare from the DLL's resources (the
  # entry points that show them with their logic come later), read back and
  # checked against the table of its Part: ids, kinds, captions, positions,
  # fonts and initial states. Each list and combo box holds 20 entries, so
  # that its scroll bar shows. A combo box's list keeps whole entries, which
  # rounds its height to them: its height is not compared.
  install_provider
  push='BS_PUSHBUTTON|WS_TABSTOP' default='BS_DEFPUSHBUTTON|WS_TABSTOP' check='BS_AUTOCHECKBOX|WS_TABSTOP'
  text='SS_LEFT|WS_GROUP' off='|WS_DISABLED'
  ok_cancel() { # OK-STYLE OK-RECT CANCEL-RECT
    control 1 Button OK "$1" "$2"
    control 2 Button Cancel "$push" "$3"
  }
  templates=(1001 1002 1003 1004 1005 1006 1007 1009 1010 1011)
  template_1001() {
    modal_dialog 'Overwrite Workfile' 315,90 'MS Shell Dlg'
    control 1 Button '&Overwrite' "$default" 7,69,50,14
    control 2 Button '&No Overwrite' "$push" 89,69,50,14
    control -1 Static 'Overwrite and lose any changes to:' "$text" 7,7,116,8
    control 1004 Edit '' 'ES_READONLY|ES_AUTOHSCROLL|WS_TABSTOP' 7,20,301,14 WS_EX_CLIENTEDGE
    control 1005 Button "&Don't ask again" "$check" 9,44,109,10
    control 1006 Button '&Compare' "$push" 258,69,50,14
  }
  template_1002() {
    modal_dialog 'Modify Archive Attributes' 247,148 'MS Shell Dlg'
    control -1 Button ' ZARN Attributes ' BS_GROUPBOX 7,7,217,115
    control 1007 Button 'Check Locks' "$check" 21,24,82,10
    control 1008 Button 'Delete Workfile' "$check" 21,42,82,10
    control 1009 Button 'Expand Keywords' "$check" 21,60,82,10
    control 1013 Button 'Journal Changes' "$check" 21,78,82,10
    control 1015 Button 'Compute Delta' "$check" 21,96,82,10
    control 1011 Button 'Binary File' "$check" 122,24,82,10
    control 1012 Button 'Protect Workfile' "$check" 122,42,82,10
    control 1010 Button 'Protect ZARN archive' "$check" 122,60,82,10
    control 1014 Button 'Compress ZARN archive' "$check" 122,78,95,10
    ok_cancel "$default$off" 7,127,50,14 174,127,50,14
  }
  template_1003() {
    modal_dialog 'File History' 427,174 'MS Shell Dlg'
    control 1 Button Close "$default" 338,68,82,14
    control 1019 Button 'Compare to workfile' "$push$off" 338,18,82,14
    control -1 Static 'Revisions:' "$text" 7,7,34,8
    control 1020 ListBox '' 'LBS_NOTIFY|LBS_EXTENDEDSEL|LBS_NOINTEGRALHEIGHT|WS_VSCROLL|WS_TABSTOP' 7,18,321,64 WS_EX_CLIENTEDGE
    control -1 Static 'Revision Description:' "$text" 7,92,68,8
    control 1021 Edit '' 'ES_MULTILINE|ES_READONLY|WS_VSCROLL|WS_TABSTOP' 7,103,321,64 WS_EX_CLIENTEDGE
  }
  template_1004() {
    modal_dialog 'Checkin Options' 152,46 'MS Sans Serif'
    ok_cancel "$default" 7,25,50,14 95,25,50,14
    control 1022 Button 'Apply &Label' "$check" 7,7,53,10
  }
  template_1005() {
    modal_dialog 'Apply Label' 186,76 'MS Shell Dlg'
    ok_cancel "$default$off" 7,55,50,14 129,55,50,14
    control -1 Static 'Define Label:' "$text" 7,7,43,8
    control 1000 ComboBox '' 'CBS_DROPDOWN|CBS_SORT|WS_TABSTOP' 7,20,172,-
    control 1023 Button 'Use this selection for all files.' "$check$off" 7,39,172,10
  }
  template_options() { # CAPTION REVISION-WIDTH
    modal_dialog "$1" 154,63 'MS Sans Serif'
    ok_cancel "$default" 7,42,50,14 97,42,50,14
    control 1023 Button 'Specify &Revision' "$check" 7,7,$2,10
    control 1024 Button 'Specify &Label' "$check" 7,23,58,10
  }
  template_1006() { template_options 'Advanced Get Options' 68; }
  template_1007() { template_options 'Advanced Checkout Options' 69; }
  template_1009() {
    modal_dialog 'By Label...' 186,81 'MS Sans Serif'
    ok_cancel "$default$off" 7,60,50,14 129,60,50,14
    control -1 Static 'Select Label:' "$text" 7,7,42,8
    control 1000 ComboBox '' 'CBS_DROPDOWNLIST|CBS_SORT|WS_TABSTOP' 7,18,172,-
    control 1023 Button 'Use this selection for all files.' "$check$off" 8,36,106,10
  }
  template_1010() {
    modal_dialog 'By Revision...' 186,81 'MS Sans Serif'
    ok_cancel "$default$off" 7,60,50,14 129,60,50,14
    control -1 Static 'Select Revision:' "$text" 7,7,52,8
    control 1000 ComboBox '' 'CBS_DROPDOWNLIST|WS_TABSTOP' 7,18,172,-
  }
  template_1011() {
    modal_dialog 'Choose Project' 240,185 'MS Sans Serif'
    ok_cancel "$default$off" 7,164,50,14 183,164,50,14
    control -1 Static 'Folder:' "$text" 7,7,24,8
    control 1000 Edit '' 'ES_READONLY|ES_AUTOHSCROLL|WS_TABSTOP' 7,18,226,14 WS_EX_CLIENTEDGE
    control -1 Static 'Select &Project:' "$text" 7,38,50,8
    control 1001 ListBox '' 'LBS_NOTIFY|LBS_SORT|LBS_NOINTEGRALHEIGHT|WS_VSCROLL|WS_TABSTOP' 7,49,226,64 WS_EX_CLIENTEDGE
    control -1 Static '&View:' "$text" 7,119,20,8
    control 1002 Edit '' 'ES_AUTOHSCROLL|WS_TABSTOP' 7,130,226,14 WS_EX_CLIENTEDGE
    control 1003 Static '' "$text" 7,150,226,8
  }
  expected=""
  for id in "${templates[@]}"; do
    block=$(template_$id)
    caption=$(sed -n '1s/^    dialog #32770 "\(.*\)" style=.*/\1/p' <<<"$block")
    close=2
    [ "$id" = 1003 ] && close=1  # the history has Close only
    echo "dialog \"$caption\" layout ; capture Z:${folder//\//\\}\\$id.bmp ; click $close"
    echo "template-dialog $id 20"
    expected+="template-dialog $id -> closed $close"$'\n'"dialog \"$caption\""$'\n'"  layout"$'\n'"$block"$'\n'
    expected+="  capture Z:${folder//\//\\}\\$id.bmp"$'\n'"  click $close"$'\n'
  done >"$folder/script"
  out=$(host --script "Z:${folder//\//\\}\\script")
  # Each combo box's list shows its scroll bar; then the list styles and the
  # combo boxes' heights leave the comparison.
  combo_lists=$(sed -n 's/^    control 1000 ComboBox .* list=\(0x[0-9a-f]*\) .*/\1/p' <<<"$out")
  [ "$(wc -w <<<"$combo_lists")" -eq 3 ] || fail "not three combo boxes:"$'\n'"$out"
  for list_style in $combo_lists; do
    (( list_style & WS_VSCROLL )) || fail "a combo box's list has no vertical scroll bar:"$'\n'"$out"
  done
  shown=$(sed -E '/ ComboBox /{s/ list=0x[0-9a-f]+//;s/(rect=[0-9]+,[0-9]+,[0-9]+,)[0-9]+(px)?$/\1-/}' <<<"$out")
  expected=${expected%$'\n'}  # as the output, without its last line feed
  [[ $shown == *"$expected"* ]] || fail "the templates differ:"$'\n'"$shown"$'\n'"expected:"$'\n'"$expected"
  if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts"
    for id in "${templates[@]}"; do
      convert "$folder/$id.bmp" "$artifacts/dialog-template-$id.png" || fail "no screenshot of $id"
    done
  fi
  ;;
login-local-links)
  # Links another user of the machine planted in the installation folder: a
  # link and a hard link in place of the log, then a link in place of the
  # user's temporary folder. Wine makes no junctions (FSCTL_SET_REPARSE_POINT
  # answers ERROR_NOT_SUPPORTED), but it shows a folder's Unix link as a
  # reparse point and resolves it in a handle's final path, as Windows does a
  # junction's; it follows the link even when asked to open it as itself.
  # The victims stay as they were; a quick diff ignoring letter case fetches
  # the revision into the user's folder, and with the link fails harmlessly.
  [ -x "$zarn_server" ] || fail "no native zarn-server at '$zarn_server' (build the native preset first)"
  install_provider
  mkdir "$folder/home"
  printf 'echo original\n' >"$folder/home/.profile"
  victim() { stat -c '%n %a %h %s' "$folder/home" "$folder/home/.profile"; ls -A "$folder/home"; cat "$folder/home/.profile"; }
  before=$(victim)
  touch "$folder/zarnEnableSCCLogging.zarn"
  for link in "ln -s" ln; do
    $link "$folder/home/.profile" "$folder/zarnEnterpriseSCCClient.log"
    host SccGetVersion >/dev/null  # its unload logs "ExitInstance"
    rm "$folder/zarnEnterpriseSCCClient.log"
    [ "$(victim)" = "$before" ] || fail "the log was written through '$link':"$'\n'"$(victim)"
  done

  serve_tools
  printf 'one\r\n' >"$folder/work/src/a.c"
  chmod a-w "$folder/work/src/a.c"
  a="$src\\a.c"
  session() {
    printf '%s\n' 'dialog "Login to ZARN-Enterprise server" set 1001 joe ; set 1002 secret ; click 1' SccInitialize \
      "SccOpenProject $src" "$@" SccUninitialize >"$folder/script"
    host --script "Z:${folder//\//\\}\\script"
  }
  expect_line "$(session "SccAdd first $a")" "SccAdd -> 0 SCC_OK"
  chmod u+w "$folder/work/src/a.c"
  printf 'ONE\r\n' >"$folder/work/src/a.c"
  expect_line "$(session "SccDiff $a 0x12")" "SccDiff -> 0 SCC_OK"  # SCC_DIFF_QD_CONTENTS | SCC_DIFF_IGNORECASE
  user_folder="$folder/ZARNTempFiles/$(id -un)"
  [ -d "$user_folder" ] && [ -z "$(ls -A "$user_folder")" ] || fail "no empty temporary folder of the user's own"
  rm -r "$user_folder"
  ln -s "$folder/home" "$user_folder"
  expect_line "$(session "SccDiff $a 0x12")" "SccDiff -> 6 SCC_I_FILEDIFFERS"
  grep -qF "The visual compare of '$a' failed: 'Cannot make the temporary folder " <<<"$(log_messages)" ||
    fail "the compare did not fail for its folder:"$'\n'"$(log_messages)"
  [ "$(victim)" = "$before" ] || fail "the victim changed:"$'\n'"$(victim)"
  ;;
installer)
  # Installed silently as a script would, with a server; found as an IDE of
  # each width finds it (the 32-bit DLL in the 32-bit registry view, the
  # 64-bit one, where the installer holds it, in the 64-bit view); logged in
  # through it and a status read; then uninstalled: the registrations and the
  # programs go, the settings and user data stay, and go too with /REMOVEDATA.
  install_provider
  serve_tools
  port=$(listening_port "$folder/server.out")
  prepare_setup
  # Server fields a silent install refuses (exit code 2), installing nothing.
  for fields in '/SERVER=a=b /ADDRESS=x /PORT=1' '/SERVER=a /ADDRESS="a b" /PORT=1' '/SERVER=a /ADDRESS=x\y /PORT=1' \
    '/SERVER=a /ADDRESS=x /PORT=0' '/SERVER=a /ADDRESS=x /PORT=65536' '/SERVER=a /ADDRESS=x /PORT=4x' \
    '/SERVER=a /ADDRESS=x /PORT=065535' '/SERVER=a /PORT=1' '/ADDRESS=x /PORT=1'; do
    code=0
    windows_command "\"$setup_windows\" /S $fields" || code=$?
    [ "$code" = 2 ] || fail "'$fields' gave exit code $code, not 2"
  done
  for w in $widths; do width "$w"; [ ! -e "$installed" ] || fail "$w-bit: installed with refused server fields"; done
  windows_command "\"$setup_windows\" /S /SERVER=\"Main\" /ADDRESS=127.0.0.1 /PORT=$port" || fail "the installer failed"
  [ -n "$(view=32 registry "$uninstall_key" UninstallString)" ] || fail "not in the installed programs"

  first=1
  for w in $widths; do
    width "$w"
    find_installed_dll
    [ "$provider_key" = 'SOFTWARE\ZARN-Enterprise\IDE Client' ] || fail "$w-bit: ProviderRegKey is '$provider_key'"
    [ "$(registry "$scc\\InstalledSCCProviders" 'ZARN-Enterprise IDE Client')" = "$provider_key" ] ||
      fail "$w-bit: not among the InstalledSCCProviders"
    [ "$(registry "HKLM\\$provider_key" SCCServerName)" = 'ZARN-Enterprise IDE Client' ] || fail "$w-bit: no SCCServerName"
    [ "$dll_windows" = "$installed_windows\\ZARNEnterpriseSCC.dll" ] || fail "$w-bit: SCCServerPath is '$dll_windows'"
    cmp -s "$built" "$installed/ZARNEnterpriseSCC.dll" || fail "$w-bit: another DLL installed"
    cmp -s "$(dirname "$0")/../../dist/zarnBehaviorProperties/zarn.keywords.properties" \
      "$installed/zarnBehaviorProperties/zarn.keywords.properties" || fail "$w-bit: not the shipped keyword settings"
    server_file="$installed/zarnProjectProperties/zarn.servername.Main.properties"
    printf 'ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=%s\r\n' "$port" | cmp -s - "$server_file" ||
      fail "$w-bit: the server definition differs:"$'\n'"$(cat -A "$server_file")"
    [ -d "$installed/zarnUserData" ] || fail "$w-bit: no zarnUserData"

    cp "$folder/zarnUserData/zarn.userlocations.joe.properties" "$installed/zarnUserData/"
    [ -n "$first" ] && add_workfile
    first=
    printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccQueryInfo $a" >"$folder/script"
    out=$(host --script "Z:${folder//\//\\}\\script")
    expect_line "$out" "loaded $dll_windows"
    expect_line "$out" "  $a = 0x00000001 controlled"
  done

  uninstall
  for w in $widths; do
    width "$w"
    for key in "$scc" "HKLM\\SOFTWARE\\ZARN-Enterprise" "$uninstall_key"; do
      ! wine reg query "$key" /reg:$view >/dev/null 2>&1 || fail "$w-bit: $key is left after the uninstall"
    done
    [ ! -e "$installed/ZARNEnterpriseSCC.dll" ] && [ ! -e "$installed/uninstall.exe" ] || fail "$w-bit: the program is left"
    [ -f "$installed/zarnProjectProperties/zarn.servername.Main.properties" ] &&
      [ -f "$installed/zarnUserData/zarn.userlocations.joe.properties" ] || fail "$w-bit: the uninstall took the user data"
  done

  wine "$setup" /S || fail "the installer failed"
  uninstall /REMOVEDATA
  for w in $widths; do
    width "$w"
    [ ! -e "$installed" ] || fail "$w-bit: left with /REMOVEDATA: $(find "$installed")"
  done
  ;;
ide-session-32 | ide-session-64)
  # An IDE's session through the DLL of one width as the setup program
  # installs it and the registry finds it, against a native zarn-server: the
  # real dialogs worked by automation; ann, in a native scc-host of her own,
  # checks out a file, which the DLL's status then shows from the server's
  # notification alone; a compare through the user's compare command (a
  # batch file that keeps what it was given); the unload; the uninstall.
  install_provider
  more_users=ann serve_tools
  port=$(listening_port "$folder/server.out")
  prepare_setup
  w=${case_name#ide-session-}
  [[ " $widths " == *" $w "* ]] || fail "the installer holds no $w-bit DLL"
  windows_command "\"$setup_windows\" /S /SERVER=Main /ADDRESS=127.0.0.1 /PORT=$port" || fail "the installer failed"
  width "$w"
  find_installed_dll
  [ "$dll_windows" = "$installed_windows\\ZARNEnterpriseSCC.dll" ] || fail "the registry names '$dll_windows'"
  installation=$installed
  cp "$folder/zarnUserData/zarn.userlocations.joe.properties" "$installed/zarnUserData/"
  touch "$installed/zarnEnableSCCLogging.zarn"
  here="Z:${folder//\//\\}"
  printf '@copy /y %%1 "%s\\left" >nul\r\n@copy /y %%2 "%s\\right" >nul\r\n@echo compared>"%s\\compared"\r\n' \
    "$here" "$here" "$here" >"$folder/compare.cmd"
  printf 'ZARN_ExternalVisualCompareCommandLineTag=%s\\compare.cmd file1Name file2Name\r\n' "$here" \
    >"$installed/zarnUserData/zarn.username.joe.properties"
  printf '/* $Revision$ */\r\nint a;\r\n' >"$folder/work/src/a.c"
  printf 'two\r\n' >"$folder/work/src/b.c"
  chmod a-w "$folder/work/src/a.c" "$folder/work/src/b.c"
  a="$src\\a.c" b="$src\\b.c"
  {
    login_as_joe secret
    echo SccInitialize
    echo "SccOpenProject $src"
    echo "SccAdd first $a $b"
    echo "SccQueryInfo $a $b"
    pause_at edited
    echo 'dialog "ZARN-Enterprise" text 65535 ; click 6'  # IDYES
    echo 'dialog "Overwrite Workfile" text 1004 ; click 1'
    echo "SccCheckout $b"
    echo "SccCheckout $a"
    pause_at checked-out
    echo "SccCheckin second $a"
    pause_at checked-in
    echo "SccQueryInfo $a"
    echo "dialog \"Revision History for: $a\" items 1020 ; text 1021 ; click 1"
    echo "SccHistory $a"
    echo 'dialog "ZARN Attributes for a.c" checked 1009 ; checked 1011 ; click 2'
    echo "SccProperties $a"
    echo 'dialog "Advanced Get Options" checked 1023 ; checked 1024 ; click 2'
    echo "SccGetCommandOptions get"
    echo 'dialog "Advanced Checkout Options" checked 1023 ; checked 1024 ; click 2'
    echo "SccGetCommandOptions checkout"
    echo 'dialog "Checkin Options" checked 1022 ; click 2'
    echo "SccGetCommandOptions checkin"
    echo "SccDiff $b"
    pause_at compared
    echo "SccGet $a"
    echo SccCloseProject
    echo SccUninitialize
  } >"$folder/script"
  start_host
  paused_at edited
  # A change of joe's own that the check-out's question offers to overwrite.
  chmod u+w "$folder/work/src/b.c"
  printf 'changed\r\n' >"$folder/work/src/b.c"
  go_on edited
  paused_at checked-out
  [ "$(cat "$folder/work/src/b.c")" = $'two\r' ] || fail "the check-out did not overwrite b.c: $(cat -A "$folder/work/src/b.c")"
  printf 'int b;\r\n' >>"$folder/work/src/a.c"
  go_on checked-out
  paused_at checked-in
  printf '/* $Revision: 1.2 $ */\r\nint a;\r\nint b;\r\n' | cmp -s - "$folder/work/src/a.c" ||
    fail "a.c after the check-in: $(cat -A "$folder/work/src/a.c")"
  ann=$(as_ann "SccCheckout Z:${folder//\//\\}\\ann\\work\\src\\a.c")
  expect_line "$ann" "SccCheckout -> 0 SCC_OK"
  wait_until "notification of ann's check-out" logged '^Received checkout notify for for: '
  printf 'two, edited\r\n' >"$folder/work/src/b.c"
  go_on checked-in
  paused_at compared
  wait_until "compare" test -f "$folder/compared"
  [ "$(cat "$folder/left")" = $'two\r' ] && [ "$(cat "$folder/right")" = $'two, edited\r' ] ||
    fail "the compare got: $(cat -A "$folder/left" "$folder/right")"
  rm -f "$folder/work/src/a.c"
  go_on compared
  host_done
  expect_line "$out" "loaded $dll_windows"
  expect_line "$out" "SccAdd -> 0 SCC_OK"
  expect_line "$out" "  $a = 0x00000001 controlled"
  expect_line "$out" "  text 65535 = \"Get the latest default revision of b.c before making your edits?\""
  expect_line "$out" "  text 1004 = \"$b\""
  [ "$(grep -c '^SccCheckout -> 0 SCC_OK$' <<<"$out")" -eq 2 ] || fail "not two check-outs:"$'\n'"$out"
  expect_line "$out" "SccCheckin -> 0 SCC_OK"
  expect_line "$out" "  $a = 0x00000005 controlled,out-other"
  expect_line "$out" "SccHistory -> 0 SCC_OK"
  expect_line "$out" '  items 1020 = "1.2", "1.1"'
  expect_line "$out" '  text 1021 = "second"'
  expect_line "$out" "SccProperties -> 0 SCC_OK"
  expect_line "$out" "  checked 1009 = 1"
  expect_line "$out" "  checked 1011 = 0"
  [ "$(grep -c '^SccGetCommandOptions -> 2 SCC_I_OPERATIONCANCELED$' <<<"$out")" -eq 3 ] || fail "options not cancelled:"$'\n'"$out"
  expect_line "$out" "SccDiff -> 6 SCC_I_FILEDIFFERS"
  expect_line "$out" "SccGet -> 0 SCC_OK"
  printf '/* $Revision: 1.2 $ */\r\nint a;\r\nint b;\r\n' | cmp -s - "$folder/work/src/a.c" ||
    fail "a.c after the get: $(cat -A "$folder/work/src/a.c" 2>&1)"
  expect_line "$(log_messages)" "ExitInstance"
  uninstall
  [ ! -e "$installed/ZARNEnterpriseSCC.dll" ] || fail "the DLL is left after the uninstall"
  ;;
fault-large-get)
  # The server killed while it sends a large revision (once it has sent a
  # MiB of it): the workfile holds the old content or the new one, never a
  # part of either.
  install_provider
  serve_tools
  big="$folder/work/src/big.txt"
  head -c $((48 << 20)) <(yes $'a line of the new revision\r') >"$folder/new"
  head -c $((40 << 20)) <(yes $'an old line\r') >"$folder/old"
  cp "$folder/new" "$big"
  chmod a-w "$big"
  { login_as_joe secret; echo SccInitialize; echo "SccOpenProject $src"; echo "SccAdd first $src\\big.txt"
    pause_at added; echo "SccGet $src\\big.txt"; } >"$folder/script"
  start_host
  paused_at added
  chmod u+w "$big"
  cp "$folder/old" "$big"
  chmod a-w "$big"
  port=$(listening_port "$folder/server.out")
  # The bytes the server's end of the provider's connection has sent (the kernel's count).
  server_sent() { ss -tinH state established "( sport = :$port )" | grep -o 'bytes_sent:[0-9]*' | awk -F: '{ s += $2 } END { print s + 0 }'; }
  before=$(server_sent)
  go_on added
  sending() { [ "$(server_sent)" -gt $((before + (1 << 20))) ]; }
  wait_until "transfer of the revision" sending
  sent=$(($(server_sent) - before))
  kill -KILL "$server_pid"
  { wait "$server_pid"; } 2>/dev/null || true
  echo "killed after the server had sent $sent bytes of the revision's $((48 << 20))"
  host_done
  expect_line "$out" "SccAdd -> 0 SCC_OK"
  get=$(grep '^SccGet -> ' <<<"$out") || fail "the get did not return:"$'\n'"$out"
  if cmp -s "$big" "$folder/old"; then
    [ "$get" != "SccGet -> 0 SCC_OK" ] || fail "a get that kept the old workfile succeeded"
  else
    cmp -s "$big" "$folder/new" || fail "the workfile is neither the old nor the new content ($(stat -c %s "$big") bytes); $get"
  fi
  ;;
fault-restart)
  # The server restarted between two calls: a call right after may fail at
  # once, naming the lost connection; once the provider has reconnected by
  # itself (as a user waits, for its log line) the next one works.
  install_provider
  serve_tools
  port=$(listening_port "$folder/server.out")
  printf 'one\r\n' >"$folder/work/src/a.c"
  chmod a-w "$folder/work/src/a.c"
  a="$src\\a.c"
  { login_as_joe secret; echo SccInitialize; echo "SccOpenProject $src"; echo "SccAdd first $a"
    pause_at restarted; echo "SccGet $a"; echo "echo first get done"; pause_at reconnected; echo "SccGet $a"
    echo "SccQueryInfo $a"; } >"$folder/script"
  start_host
  paused_at restarted
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  "$zarn_server" serve --store "$folder/store" --port "$port" >"$folder/server.out" 2>>"$folder/server.log" &
  server_pid=$!
  [ "$(listening_port "$folder/server.out")" = "$port" ] || fail "the server did not listen again on $port"
  go_on restarted
  paused_at reconnected
  wait_until "reconnection" logged '^Reconnected to Main$'
  go_on reconnected
  host_done
  first=$(grep '^SccGet -> ' <<<"$out" | head -1)
  if [ "$first" != "SccGet -> 0 SCC_OK" ]; then
    grep -q "the connection to Main was lost" "$folder/host.err" ||
      fail "the get right after the restart: '$first', with:"$'\n'"$(tr -d '\r' <"$folder/host.err")"
  fi
  [ "$(grep '^SccGet -> ' <<<"$out" | tail -1)" = "SccGet -> 0 SCC_OK" ] || fail "the get after the reconnection failed:"$'\n'"$out"
  expect_line "$out" "  $a = 0x00000001 controlled"
  ;;
fault-silent)
  # A server that answers nothing after the login: each call that waits for
  # an answer (the project's folder, then an add of each file) ends when
  # three heartbeats (of 300 ms) pass in silence; the next call comes on
  # the connection opened again.
  holding_server=$(dirname "$zarn_server")/holding-server
  [ -x "$holding_server" ] || fail "no holding-server beside '$zarn_server' (build the native preset first)"
  install_provider
  start_server "$holding_server" Tools
  printf 'one\r\n' >"$folder/work/src/a.c"
  printf 'two\r\n' >"$folder/work/src/b.c"
  printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccAdd new $src\\a.c" "SccAdd new $src\\b.c" \
    SccUninitialize >"$folder/script"
  started=$SECONDS
  out=$(ZARN_HEARTBEAT_INTERVAL=300 host --script "Z:${folder//\//\\}\\script")
  [ "$(grep -c '^SccAdd -> -' <<<"$out")" -eq 2 ] || fail "not two failed adds:"$'\n'"$out"
  [ "$(log_messages | grep -c "^	caught CString exception in SccAdd for: '.*': 'the connection to Main was lost'$")" -eq 2 ] ||
    fail "the adds did not end for the lost connection:"$'\n'"$(log_messages)"
  (( SECONDS - started < 60 )) || fail "the calls took $((SECONDS - started)) s:"$'\n'"$out"
  ;;
fault-unload-connected)
  # The library unloaded while connected, fifty times in one process, each
  # after a login, a project and a status: every unload ends its connection.
  install_provider
  serve_tools
  add_workfile
  for _ in $(seq 50); do printf '%s\n' "$(login_as_joe secret)" SccInitialize "SccOpenProject $src" "SccQueryInfo $a" reload; done \
    >"$folder/script"
  rm -f "$folder/zarnEnterpriseSCCClient.log"
  out=$(WINEDEBUG=warn+seh wine_messages=$folder/wine.err host --script "Z:${folder//\//\\}\\script")
  ! grep -q 'dispatch_exception EXCEPTION_' "$folder/wine.err" || fail "a processor exception:"$'\n'"$(grep EXCEPTION_ "$folder/wine.err")"
  [ "$(grep -c '^SccInitialize -> 0 SCC_OK$' <<<"$out")" -eq 50 ] || fail "not 50 logins:"$'\n'"$out"
  [ "$(grep -cxF "  $a = 0x00000001 controlled" <<<"$out")" -eq 50 ] || fail "not 50 statuses"
  [ "$(grep -c '^unloaded ' <<<"$out")" -eq 50 ] || fail "not 50 unloads"
  # Fifty unloads and the host's end, which finds the library loaded again
  # and never connected; each of the fifty connections' threads ended; the
  # server saw them closed, and the add's.
  [ "$(log_messages | grep -cx ExitInstance)" -eq 51 ] || fail "not 51 unloads:"$'\n'"$(log_messages)"
  for thread in send receive; do
    [ "$(log_messages | grep -cx "Socket $thread thread is exiting")" -eq 50 ] || fail "not 50 $thread threads ended"
  done
  [ "$(log_messages | grep -cx 'HeartBeat thread is exiting')" -eq 50 ] || fail "not 50 heartbeat threads ended"
  [ "$(grep -c 'closed: by the client' "$folder/server.log")" -eq 51 ] || fail "the server saw:"$'\n'"$(cat "$folder/server.log")"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
