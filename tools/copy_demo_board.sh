#!/usr/bin/env bash
# Copies the demo board as it is kept, the files of examples/demo-files.txt with their
# dates, into DIR (made when missing), without anything a run of Parvex left beside them.
#   tools/copy_demo_board.sh DIR
set -euo pipefail
(( $# == 1 )) || { echo "usage: $0 DIR" >&2; exit 64; }
top=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
while IFS= read -r file; do
  [[ -z $file || $file == '#'* ]] && continue
  mkdir -p "$dest/$(dirname "$file")"
  cp -p "$top/examples/demo/$file" "$dest/$file"
done <"$top/examples/demo-files.txt"
