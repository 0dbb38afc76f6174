#!/usr/bin/env bash
# The crontab's check line, run as cron runs it (by /bin/sh, "\%" read as "%"; the board
# and the program put in), prints nothing for a board where nothing is found and the whole report, summary
# line included, for one where something is.
#   schedule_check_test.sh SOURCE_DIR PARVEX WORK_DIR
set -euo pipefail
source=$1 parvex=$2 work=$3
line=$(grep -- '--check' "$source/examples/schedule/crontab" | grep -v '^#')
[[ $(wc -l <<<"$line") == 1 ]] || { echo "FAIL: not one check line in the crontab"; exit 1; }
command=$(cut -d' ' -f6- <<<"$line")
[[ $command != *[^\\]%* ]] || { echo "FAIL: a bare % in the check line"; exit 1; }
command=${command//\\%/%}
rm -rf "$work" && mkdir -p "$work/clean"
printf 'Level = 10\r\nTemplate = LIST\r\n' >"$work/clean/parvex.ini"
printf 'AreaHeader\r\n-\r\nEnd\r\n' >"$work/clean/LIST.PVX"
: >"$work/clean/FILECFG.PRO"
cp -r "$source/examples/demo" "$work/demo"

run() {  # the command for board $1, as /bin/sh runs it
  local board=$1
  local cmd=${command//\/usr\/bin\/parvex/$parvex}
  cmd=${cmd//\/srv\/bbs/$board}
  /bin/sh -c "$cmd"
}
out=$(run "$work/clean")
[[ -z $out ]] || { echo "$out"; echo "FAIL: the check line printed something for a sound board"; exit 1; }
out=$(run "$work/demo")
expected=$("$parvex" --check --board "$work/demo" || true)
[[ $out == "$expected" && $out == *"is listed but not found"* && $out == *$'\n'checked\ * ]] ||
  { echo "$out"; echo "FAIL: the check line did not print the demo board's whole report"; exit 1; }
echo "the crontab's check line prints the report only when something is found"
