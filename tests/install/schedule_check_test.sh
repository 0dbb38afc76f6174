#!/usr/bin/env bash
# The installed crontab's check line prints nothing for a board where nothing is found and
# the whole report, summary line included, for one where something is: run as cron runs it
# (by /bin/sh) and pasted into bash as it stands, the board put in.
#   schedule_check_test.sh PREFIX WORK_DIR
set -euo pipefail
prefix=$1 work=$2
crontab=$prefix/share/doc/parvex/examples/schedule/crontab
parvex=$prefix/bin/parvex
line=$(grep -- '--check' "$crontab" | grep -v '^#')
[[ $(wc -l <<<"$line") == 1 ]] || { echo "FAIL: not one check line in the crontab"; exit 1; }
command=$(cut -d' ' -f6- <<<"$line")
# cron ends a command at a bare "%" and reads "\%" as "%"; a shell reads neither so. A line
# without any works in both.
[[ $command != *%* ]] || { echo "FAIL: a % in the check line, which a shell and cron read apart"; exit 1; }
[[ $command == *"$parvex --check "* ]] || { echo "FAIL: the check line does not run $parvex"; exit 1; }
rm -rf "$work" && mkdir -p "$work/clean"
printf 'Level = 10\r\nTemplate = LIST\r\n' >"$work/clean/parvex.ini"
printf 'AreaHeader\r\n-\r\nEnd\r\n' >"$work/clean/LIST.PVX"
: >"$work/clean/FILECFG.PRO"
cp -r "$prefix/share/doc/parvex/examples/demo" "$work/demo"

for shell in /bin/sh bash; do
  run() { "$shell" -c "${command//\/srv\/bbs/$1}"; }  # the command for board $1
  out=$(run "$work/clean")
  [[ -z $out ]] || { echo "$out"; echo "FAIL ($shell): the check line printed something for a sound board"; exit 1; }
  out=$(run "$work/demo")
  expected=$("$parvex" --check --board "$work/demo" || true)
  [[ $out == "$expected" && $out == *"is listed but not found"* && $out == *'\'* && $out == *$'\n'checked\ * ]] ||
    { echo "$out"; echo "FAIL ($shell): the check line did not print the demo board's whole report"; exit 1; }
done
echo "the crontab's check line prints the report only when something is found, in cron's shell and in bash"
