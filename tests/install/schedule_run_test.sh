#!/usr/bin/env bash
# Every command line of the installed scheduling examples runs the installed program on a
# copy of the installed demo board: each service's ExecStart as systemd starts it (split at
# its blanks, from /, in a bare environment) and each crontab job as cron runs it (by
# /bin/sh), with the board's directory /srv/bbs put in. The nightly run ends with status
# 0 and writes the listing, printing only the demo's one warning; the check ends with 5,
# the status of a board where something is found, and prints its report.
#   schedule_run_test.sh PREFIX WORK_DIR
set -euo pipefail
prefix=$1 work=$2
schedule=$prefix/share/doc/parvex/examples/schedule
demo=$prefix/share/doc/parvex/examples/demo
warning="parvex: warning: area 8: cannot open file list 'files\\new\\FILES.BBS': No such file or directory"
rm -rf "$work" && mkdir -p "$work"

failed=0
# expect WHAT STATUS BOARD: the last run (its status in $status, its output in files) was
# the nightly run (STATUS 0) or the check (STATUS 5) on BOARD.
expect() {
  local what=$1 want=$2 board=$3
  if [[ $status != "$want" ]]; then
    echo "FAIL: $what ended with status $status, not $want"; cat "$work/err"; failed=1; return
  fi
  if [[ $want == 0 ]]; then
    [[ ! -s $work/out && $(cat "$work/err") == "$warning" && -s $board/ALLFILES.TXT ]] ||
      { echo "FAIL: $what did not write the listing with the demo's one warning"; cat "$work/out" "$work/err"; failed=1; }
  else
    grep -q '^checked 6 areas, 20 listed files: 6 missing, ' "$work/out" && [[ ! -s $work/err && ! -e $board/ALLFILES.TXT ]] ||
      { echo "FAIL: $what did not report on the demo board"; cat "$work/out" "$work/err"; failed=1; }
  fi
}

runs=0
for unit in parvex parvex-check; do
  line=$(sed -n 's/^ExecStart=//p' "$schedule/$unit.service")
  [[ $(wc -l <<<"$line") == 1 && $line == "$prefix/bin/parvex "* ]] ||
    { echo "FAIL: $unit.service has no one ExecStart of $prefix/bin/parvex"; exit 1; }
  board=$work/$unit-service
  cp -a "$demo" "$board"
  read -ra command <<<"${line//\/srv\/bbs/$board}"
  status=0
  (cd / && env -i PATH=/usr/bin:/bin "${command[@]}") >"$work/out" 2>"$work/err" || status=$?
  expect "ExecStart of $unit.service" "$([[ $unit == parvex ]] && echo 0 || echo 5)" "$board"
  runs=$((runs + 1))
done

n=0
while IFS= read -r line; do
  [[ -z $line || $line == '#'* ]] && continue
  n=$((n + 1))
  job=$(cut -d' ' -f6- <<<"$line")
  [[ $job == *"$prefix/bin/parvex "* ]] || { echo "FAIL: crontab job $n does not run $prefix/bin/parvex"; exit 1; }
  board=$work/cron-$n
  cp -a "$demo" "$board"
  status=0
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" /bin/sh -c "${job//\/srv\/bbs/$board}") \
    >"$work/out" 2>"$work/err" || status=$?
  if [[ $job == *--check* ]]; then
    # The job prints the report and ends well: cron mails what it printed.
    [[ $status == 0 ]] || { echo "FAIL: the crontab's check job ended with status $status"; failed=1; }
    status=5
    expect "the crontab's check job" 5 "$board"
  else
    expect "crontab job $n" 0 "$board"
  fi
  runs=$((runs + 1))
done <"$schedule/crontab"
(( n == 2 )) || { echo "FAIL: $n jobs in the crontab, not 2"; exit 1; }
(( failed == 0 )) || exit 1
echo "the $runs command lines of the installed services and crontab run the installed demo as they should"
