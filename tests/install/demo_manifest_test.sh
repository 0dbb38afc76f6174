#!/usr/bin/env bash
# examples/demo-files.txt, the files the demo board is made of (what is installed and
# packaged as the demo), names files that exist, and in a git checkout exactly the files
# git keeps in examples/demo/: no file of the demo is left out of the package, and nothing
# a run left there is put in.
#   demo_manifest_test.sh SOURCE_DIR     (exits 77, a skip, outside a git checkout)
set -euo pipefail
source=$1
listed=$(grep -v '^#' "$source/examples/demo-files.txt" | grep -v '^$')
while IFS= read -r name; do
  [[ -f $source/examples/demo/$name && ! -L $source/examples/demo/$name ]] ||
    { echo "FAIL: examples/demo-files.txt names '$name', which is no file of examples/demo/"; exit 1; }
done <<<"$listed"
[[ $(LC_ALL=C sort <<<"$listed") == "$listed" ]] ||
  { echo "FAIL: examples/demo-files.txt is not in byte order"; exit 1; }
if ! command -v git >/dev/null 2>&1 || ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: not a git checkout, examples/demo-files.txt is not held against the kept files"
  exit 77
fi
kept=$(git -C "$source" ls-files -- examples/demo | sed 's|^examples/demo/||' | LC_ALL=C sort)
if [[ $kept != "$listed" ]]; then
  diff -u <(echo "$kept") <(echo "$listed") || true
  echo "FAIL: examples/demo-files.txt (+) is not the files git keeps in examples/demo/ (-)"
  exit 1
fi
echo "examples/demo-files.txt names the $(wc -l <<<"$listed") files git keeps in examples/demo/"
