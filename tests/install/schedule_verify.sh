#!/usr/bin/env bash
# systemd-analyze verify accepts the service and its timer, with ExecStart naming the
# built program (the unit names /usr/bin/parvex, which a build machine need not have).
#   schedule_verify.sh SOURCE_DIR PARVEX WORK_DIR     (exits 77, a skip, without systemd-analyze)
set -euo pipefail
source=$1 parvex=$2 work=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze not found, the unit is not checked"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
grep -q '^ExecStart=/usr/bin/parvex ' "$source/examples/schedule/parvex.service" ||
  { echo "FAIL: ExecStart does not start /usr/bin/parvex"; exit 1; }
sed "s|^ExecStart=/usr/bin/parvex |ExecStart=$parvex |" "$source/examples/schedule/parvex.service" \
  >"$work/parvex.service"
cp "$source/examples/schedule/parvex.timer" "$work/"
if ! report=$(systemd-analyze verify --man=no "$work/parvex.service" "$work/parvex.timer" 2>&1) ||
   [[ -n $report ]]; then
  echo "$report"; echo "FAIL: systemd-analyze verify reports on the unit"; exit 1
fi
echo "systemd-analyze verify accepts parvex.service and parvex.timer"
