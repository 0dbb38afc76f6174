#!/usr/bin/env bash
# A Debian package built after the demo has run holds exactly the files, byte for byte, of
# one built before: in a fresh copy of the sources, built once, the package is made, the
# README's first command is run (it dates and runs the demo), the kinds of file other runs
# leave are added beside its outputs, and the package is made again.
#   package_after_demo_test.sh CMAKE CPACK SOURCE_DIR WORK_DIR CXX_COMPILER
# (exits 77, a skip, without dpkg-deb).
set -euo pipefail
cmake=$1 cpack=$2 source=$3 work=$4 cxx=$5

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIP: dpkg-deb not found, no Debian package to check"
  exit 77
fi
rm -rf "$work"
clone=$work/clone
mkdir -p "$clone"

# The sources as a clone has them: in a git checkout the files git keeps and the new ones
# it does not ignore; otherwise the whole tree but for the build trees.
if command -v git >/dev/null 2>&1 && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
      [[ -e $source/$file ]] && printf '%s\0' "$file"
    done | (cd "$source" && xargs -0 cp -p --parents -t "$clone")
else
  tar -C "$source" --exclude='./build*' -cf - . | tar -C "$clone" -xf -
fi

"$cmake" -S "$clone" -B "$clone/build" -DPARVEX_TESTS=OFF -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; echo "FAIL: configure"; exit 1; }
"$cmake" --build "$clone/build" -j2 >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; echo "FAIL: build"; exit 1; }

# package NAME: makes the package in WORK_DIR/NAME and lists its files with their checksums.
package() {
  (cd "$clone/build" && "$cpack" -G DEB -B "$work/$1" >"$work/$1.log" 2>&1) ||
    { cat "$work/$1.log"; echo "FAIL: cpack -G DEB ($1)"; exit 1; }
  local debs=("$work/$1"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb ($1)"; exit 1; }
  dpkg-deb -x "${debs[0]}" "$work/$1/root"
  (cd "$work/$1/root" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) >"$work/$1.files"
}
package before

first=$(awk '/^```/ {if (on) exit; on = 1; next} on' "$clone/README.md")
(cd "$clone" && bash -euo pipefail -c "$first") >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; echo "FAIL: the README's first command failed in the copy"; exit 1; }
demo=$clone/examples/demo
for output in ALLFILES.TXT NEWFILES.TXT ALLFILES.HTM; do
  [[ -s $demo/$output ]] || { echo "FAIL: the demo run wrote no $output"; exit 1; }
done
# What other runs leave: a JSON document, a log, the archive (a build without libarchive
# writes none) and the temporary file of a run that was killed.
printf '{"schema": "urn:parvex:listing:2"}\n' >"$demo/ALLFILES.JSN"
printf '2026-12-25 04:30:01 parvex[4711]: board %s: wrote ALLFILES.TXT\n' "$demo" >"$demo/parvex.log"
[[ -e $demo/ALLFILES.ZIP ]] || printf 'PK\005\006%018d' 0 >"$demo/ALLFILES.ZIP"
printf 'half a listing' >"$demo/.ALLFILES.TXT.$(uname -n).4711.0"
printf "a new-files listing put beside a list\r\n" >"$demo/files/util/NEWFILES.TXT"
package after

if ! diff -u "$work/before.files" "$work/after.files"; then
  echo "FAIL: the package built after the demo run (+) differs from the one before it (-)"
  exit 1
fi
echo "the package after the demo run holds the $(wc -l <"$work/before.files") files of the one before, byte for byte"
