#!/usr/bin/env bash
# Every .ZIP and .LZH file the demo board is made of is a whole, readable archive, and at
# least three of them, one LHA archive at least, carry a FILE_ID.DIZ at their top level:
# the uploads that the demo lists without a description.
#   demo_archives_test.sh SOURCE_DIR     (exits 77, a skip, without unzip or lha)
set -euo pipefail
source=$1
for tool in unzip lha; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool not found, the demo's archives are not checked"
    exit 77
  fi
done
zips=0 lhas=0 described_zips=0 described_lhas=0
while IFS= read -r name; do
  [[ -z $name || $name == '#'* ]] && continue
  archive=$source/examples/demo/$name
  case ${name,,} in
    *.zip)
      unzip -tqq "$archive" >/dev/null || { echo "FAIL: $name is not a whole ZIP archive"; exit 1; }
      zips=$((zips + 1))
      if unzip -Z1 "$archive" | grep -qix 'FILE_ID.DIZ'; then described_zips=$((described_zips + 1)); fi
      ;;
    *.lzh)
      # lha tests each member on a line of its own, "NAME<TAB>- Tested   :  o" when whole;
      # it reports a damaged member on standard error and leaves out the "o".
      report=$(lha t "$archive" 2>&1) || { echo "FAIL: lha cannot test $name"; exit 1; }
      if [[ -z $report ]] || grep -qvP '^[^\t]+\t- Tested   :  o$' <<<"$report"; then
        echo "$report"; echo "FAIL: $name is not a whole LHA archive"; exit 1
      fi
      lhas=$((lhas + 1))
      if cut -f1 <<<"$report" | grep -qix 'FILE_ID.DIZ'; then described_lhas=$((described_lhas + 1)); fi
      ;;
  esac
done <"$source/examples/demo-files.txt"
(( zips > 0 )) || { echo "FAIL: no .ZIP file in the demo board"; exit 1; }
(( described_zips + described_lhas >= 3 && described_lhas >= 1 )) ||
  { echo "FAIL: $described_zips ZIP and $described_lhas LHA archives carry a FILE_ID.DIZ; want three, one LHA"; exit 1; }
echo "$zips ZIP and $lhas LHA archives of the demo board test as whole;" \
  "$described_zips ZIP and $described_lhas LHA ones carry a FILE_ID.DIZ"
