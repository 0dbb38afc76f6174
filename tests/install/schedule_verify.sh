#!/usr/bin/env bash
# systemd-analyze verify accepts the services and their timers (the nightly run's and the
# check's), with ExecStart naming the built program (the unit names /usr/bin/parvex, which a build machine need not have).
#   schedule_verify.sh SOURCE_DIR PARVEX WORK_DIR     (exits 77, a skip, without systemd-analyze)
set -euo pipefail
source=$1 parvex=$2 work=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze not found, the unit is not checked"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
for unit in parvex parvex-check; do
  grep -q '^ExecStart=/usr/bin/parvex ' "$source/examples/schedule/$unit.service" ||
    { echo "FAIL: ExecStart of $unit.service does not start /usr/bin/parvex"; exit 1; }
  sed "s|^ExecStart=/usr/bin/parvex |ExecStart=$parvex |" "$source/examples/schedule/$unit.service" \
    >"$work/$unit.service"
  cp "$source/examples/schedule/$unit.timer" "$work/"
  if ! report=$(systemd-analyze verify --man=no "$work/$unit.service" "$work/$unit.timer" 2>&1) ||
     [[ -n $report ]]; then
    echo "$report"; echo "FAIL: systemd-analyze verify reports on $unit.service"; exit 1
  fi
done
grep -q -- '^ExecStart=/usr/bin/parvex --check ' "$source/examples/schedule/parvex-check.service" ||
  { echo "FAIL: parvex-check.service does not run the check"; exit 1; }
echo "systemd-analyze verify accepts parvex.service, parvex-check.service and their timers"
