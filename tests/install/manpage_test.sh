#!/usr/bin/env bash
# groff, with every warning on, has nothing to say about the manual page, for the default
# device and for a UTF-8 terminal; on the terminal the screen lines' square shows as ■.
#   manpage_test.sh PAGE VERSION     (exits 77, a skip, without groff)
set -euo pipefail
page=$1 version=$2
grep -q "^\.TH [A-Z]* 1 .* \"parvex $version\"" "$page" ||
  { echo "FAIL: the .TH line of $page does not name parvex $version"; exit 1; }
if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff not found, the manual page is not checked"
  exit 77
fi
for device in "" -Tutf8; do
  report=$(groff -man -ww -z $device "$page" 2>&1) ||
    { echo "$report"; echo "FAIL: groff $device failed"; exit 1; }
  if [[ -n $report ]]; then
    echo "$report"
    echo "FAIL: groff ${device:-(default device)} reports on $page"
    exit 1
  fi
done
if grep -q 'u25A0' "$page"; then
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
  grep -q $'\u25a0 Creating' <<<"$rendered" || { echo "FAIL: the square is not shown as ■"; exit 1; }
  ascii=$(groff -man -Tascii "$page" 2>&1)
  grep -q 'Creating ALLFILES.TXT' <<<"$ascii" || { echo "FAIL: -Tascii lost the screen lines"; exit 1; }
fi
echo "groff reports nothing on $page"
