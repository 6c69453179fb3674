#!/usr/bin/env bash
# host_test.sh SCC_HOST PROVIDER: scc-host's help, usages and failed lines.
# Nothing here calls into the provider beyond loading it.
set -u
host=$1 provider=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every command, with its arguments, in the help however it is asked for.
commands=(reload "repeat N COMMAND..." "echo TEXT..." "dialog CAPTION ACTION [; ACTION]..." "resource-string ID"
  "hold-file PATH" "wait-file PATH" version-info "template-dialog ID [ENTRIES]" SccGetVersion "SccInitialize [CALLER]"
  SccUninitialize "SccSetOption OPTION VALUE" SccIsMultiCheckoutEnabled "SccWillCreateSccFile FILE..."
  SccGetEvents "SccPopulateList COMMAND FILE..." SccAddFromScc "SccOpenProject LOCALPATH"
  "SccGetProjPath LOCALPATH [allow-change]" "SccCreateSubProject PARENT NAME" "SccGetParentProjectPath PATH"
  "SccQueryInfo FILE..." "SccDirQueryInfo FOLDER..." "SccAdd COMMENT FILE..." "SccCheckin [keep] COMMENT FILE..."
  "SccRemove FILE..." "SccRename OLD NEW" "SccDiff FILE [FLAGS]" "SccHistory FILE..." "SccProperties FILE"
  "SccGetCommandOptions COMMAND" "SccGet FILE..." "SccCheckout FILE..." "SccUncheckout FILE..." SccCloseProject
  "SccRunScc FILE..." SccBeginBatch SccEndBatch "SccDirDiff FOLDER")
for asked in --help -h ""; do
  code=0
  if [ -n "$asked" ]; then
    help=$("$host" "$asked" 2>&1) || code=$?
    [ "$code" -eq 0 ] || fail "scc-host $asked exited with $code"
  else
    help=$("$host" 2>&1) || code=$?
    [ "$code" -ne 0 ] || fail "scc-host without arguments exited with 0"
  fi
  grep -qF 'scc-host PROVIDER --script FILE' <<<"$help" ||
    fail "scc-host $asked: no usage"$'\n'"$help"
  for command in "${commands[@]}"; do
    grep -qxF "  $command" <<<"$help" || fail "scc-host $asked does not list '$command'"
  done
  listed=$(grep -c '^  [^ ]' <<<"$help")
  [ "$listed" -eq "${#commands[@]}" ] || fail "scc-host $asked lists $listed commands, not ${#commands[@]}"
done

# LINE: a malformed command line, and the usage it must print ('' for an
# unknown command, which names the commands instead).
while IFS='|' read -r line usage; do
  code=0
  out=$("$host" "$provider" "$line" 2>&1) || code=$?
  [ "$code" -eq 1 ] || fail "'$line' exited with $code"$'\n'"$out"
  grep -qxF "scc-host: argument 2 failed: $line" <<<"$out" || fail "'$line' not reported as failed"$'\n'"$out"
  if [ -n "$usage" ]; then
    grep -qxF "usage: $usage" <<<"$out" || fail "'$line' did not print 'usage: $usage'"$'\n'"$out"
  else
    grep -q "^unknown command: ${line%% *}; the commands: reload .* SccDirDiff " <<<"$out" ||
      fail "'$line' did not name the commands"$'\n'"$out"
  fi
done <<'CASES'
SccBogus 1|
sccgetversion|
SccSetOption 5|SccSetOption OPTION VALUE
SccSetOption five 1|SccSetOption OPTION VALUE
SccUninitialize now|SccUninitialize
SccRename a|SccRename OLD NEW
SccCheckin keep comment|SccCheckin [keep] COMMENT FILE...
SccGetProjPath c:\src change|SccGetProjPath LOCALPATH [allow-change]
SccPopulateList fetch a.c|SccPopulateList COMMAND FILE...
SccPopulateList 11 a.c|SccPopulateList COMMAND FILE...
SccGetCommandOptions -1|SccGetCommandOptions COMMAND
SccDiff a.c quietly|SccDiff FILE [FLAGS]
template-dialog 100 -1|template-dialog ID [ENTRIES]
repeat twice echo x|repeat N COMMAND...
repeat 2 SccSetOption 5|SccSetOption OPTION VALUE
CASES

# A script goes on after a failed line; each failure names its line.
printf '%s\n' "echo one" "SccBogus" "# a comment" "" "echo two" "SccSetOption 5" "echo three" >"$scratch/script"
code=0
"$host" "$provider" --script "$scratch/script" >"$scratch/out" 2>"$scratch/err" || code=$?
[ "$code" -eq 1 ] || fail "the script with failed lines exited with $code"
[ "$(grep -xE 'one|two|three' "$scratch/out" | tr '\n' ' ')" = "one two three " ] ||
  fail "the script did not go on:"$'\n'"$(cat "$scratch/out")"
reported=$(grep '^scc-host: ' "$scratch/err")
[ "$reported" = $'scc-host: line 2 failed: SccBogus\nscc-host: line 6 failed: SccSetOption 5' ] ||
  fail "the failed lines were not reported by number:"$'\n'"$(cat "$scratch/err")"

# Without a failed line the exit code is 0.
printf '%s\n' "echo one" "repeat 2 echo two" >"$scratch/script"
code=0
"$host" "$provider" --script "$scratch/script" >"$scratch/out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "a script without failures exited with $code:"$'\n'"$(cat "$scratch/out")"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
