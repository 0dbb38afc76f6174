#!/usr/bin/env bash
# systemd-analyze verify accepts the installed services and their timers (the nightly
# run's and the check's), whose ExecStart names the program installed under PREFIX.
#   schedule_verify.sh PREFIX WORK_DIR     (exits 77, a skip, without systemd-analyze)
set -euo pipefail
prefix=$1 work=$2
schedule=$prefix/share/doc/parvex/examples/schedule
for unit in parvex parvex-check; do
  grep -q "^ExecStart=$prefix/bin/parvex " "$schedule/$unit.service" ||
    { echo "FAIL: ExecStart of the installed $unit.service does not start $prefix/bin/parvex"; exit 1; }
done
grep -q -- "^ExecStart=$prefix/bin/parvex --check " "$schedule/parvex-check.service" ||
  { echo "FAIL: parvex-check.service does not run the check"; exit 1; }
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze not found, the units are not checked"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
for unit in parvex parvex-check; do
  # A unit is verified by the name of its file: each service beside its own timer.
  cp "$schedule/$unit.service" "$schedule/$unit.timer" "$work/"
  if ! report=$(systemd-analyze verify --man=no "$work/$unit.service" "$work/$unit.timer" 2>&1) ||
     [[ -n $report ]]; then
    echo "$report"; echo "FAIL: systemd-analyze verify reports on $unit.service"; exit 1
  fi
done
echo "systemd-analyze verify accepts the installed parvex.service, parvex-check.service and their timers"
