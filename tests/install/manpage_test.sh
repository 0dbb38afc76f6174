#!/usr/bin/env bash
# groff, with every warning on, has nothing to say about the manual page.
#   manpage_test.sh PAGE VERSION     (exits 77, a skip, without groff)
set -euo pipefail
page=$1 version=$2
grep -q "^\.TH PARVEX 1 .* \"parvex $version\"" "$page" ||
  { echo "FAIL: the .TH line of $page does not name parvex $version"; exit 1; }
if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff not found, the manual page is not checked"
  exit 77
fi
report=$(groff -man -ww -z "$page" 2>&1) || { echo "$report"; echo "FAIL: groff failed"; exit 1; }
if [[ -n $report ]]; then
  echo "$report"
  echo "FAIL: groff reports on $page"
  exit 1
fi
echo "groff reports nothing on $page"
