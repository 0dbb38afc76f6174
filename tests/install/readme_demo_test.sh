#!/usr/bin/env bash
# The README's first command, run on the demo board as a fresh clone has it (every file
# dated at the checkout), gives a new-files listing that holds some of the demo's files and
# leaves out others.
#   readme_demo_test.sh SOURCE_DIR PARVEX WORK_DIR
set -euo pipefail
source=$1 parvex=$2 work=$3

command=$(awk '/^```sh$/ {getline; print; exit}' "$source/README.md")
# cmake ... && (cd examples/demo && STEPS && ../../build/parvex && ls ...)
inner=$(sed -nE 's/^cmake .* && \((cd examples\/demo && .*)\)$/\1/p' <<<"$command")
[[ -n $inner && $inner == *'../../build/parvex'* ]] ||
  { echo "FAIL: the README's first command does not run ../../build/parvex in examples/demo"; exit 1; }
# It names every output it promises: its last step fails where one is missing.
for output in ALLFILES.TXT NEWFILES.TXT ALLFILES.HTM ALLFILES.ZIP; do
  [[ ${inner##*&& ls } == *"$output"* ]] ||
    { echo "FAIL: the README's first command does not name $output in its last step"; exit 1; }
done

rm -rf "$work" && mkdir -p "$work/examples" "$work/build"
"$source/tools/copy_demo_board.sh" "$work/examples/demo"
find "$work/examples/demo" -type f -exec touch {} +
ln -s "$parvex" "$work/build/parvex"
(cd "$work" && LC_ALL=C bash -euo pipefail -c "$inner" >"$work/stdout" 2>"$work/stderr") ||
  { cat "$work/stderr"; echo "FAIL: the README's first command failed"; exit 1; }

names() { grep -aoE '^[a-z0-9-]+\.[a-z0-9]+ ' "$1" | tr -d ' ' | LC_ALL=C sort -u; }
all=$(names "$work/examples/demo/ALLFILES.TXT")
new=$(names "$work/examples/demo/NEWFILES.TXT")
left_out=$(LC_ALL=C comm -23 <(echo "$all") <(echo "$new"))
echo "new files: $(echo $new)"
[[ -n $new ]] || { echo "FAIL: the new-files listing holds no file"; exit 1; }
[[ -n $left_out ]] || { echo "FAIL: the new-files listing holds every file"; exit 1; }
[[ -z $(LC_ALL=C comm -13 <(echo "$all") <(echo "$new")) ]] ||
  { echo "FAIL: the new-files listing holds a file the listing does not"; exit 1; }
echo "the new-files listing holds some of the demo's files and leaves out $(echo $left_out | wc -w)"
