#!/usr/bin/env bash
# cmake --install into a fresh prefix puts exactly the expected files there; from the
# installed files alone, the demo board is copied and dated as the installed README says,
# and the installed parvex writes the demo's listing with its one warning.
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3 work=$4
here=$(dirname "$0")

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
docdir=$prefix/share/doc/parvex

(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/installed.txt"
if ! diff -u "$here/expected_files.txt" "$work/installed.txt"; then
  echo "FAIL: the installed files differ from the expected ones (- expected, + installed)"
  exit 1
fi
for program in parvex mkfilecfg; do
  [[ -x $prefix/bin/$program ]] || { echo "FAIL: bin/$program is not executable"; exit 1; }
done

# The bash completions are the sources' own, where bash-completion looks for them.
for program in parvex mkfilecfg; do
  cmp "$source/completions/$program" "$prefix/share/bash-completion/completions/$program" ||
    { echo "FAIL: the installed completion of $program is not the one of the sources"; exit 1; }
done

# --version of both programs names where the licence's text is: a file of the source tree
# and, on a line of its own, the installed one in full, under this prefix.
for program in parvex mkfilecfg; do
  version=$("$prefix/bin/$program" --version)
  [[ -f $source/LICENSE && $(sed -n 4p <<<"$version") == 'LICENSE in the sources, and where Parvex is installed:' &&
     $(tail -n1 <<<"$version") == "$(realpath "$prefix")/share/doc/parvex/copyright" ]] ||
    { echo "$version"; echo "FAIL: $program --version does not name the licence installed under $prefix"; exit 1; }
done

# The installed texts name the installed paths, not those of a source tree.
for page in parvex mkfilecfg; do
  zcat "$prefix/share/man/man1/$page.1.gz" >"$work/$page.1"
  grep -q "$docdir/examples/" "$work/$page.1" ||
    { echo "FAIL: $page.1 does not name $docdir/examples/"; exit 1; }
done
schedule=$docdir/examples/schedule
if cat "$docdir/README.md" "$work"/*.1 "$schedule/crontab" "$schedule"/*.service | sed "s|$prefix/||g" |
   grep -n '@[A-Z]*@\|examples/demo &&\|\bbuild/\|docs/'; then
  echo "FAIL: an installed text names a path of the source tree or a placeholder"; exit 1
fi
# The crontab, the services and the README run the programs where they are installed.
if grep -n '/usr/bin/' "$schedule/crontab" "$schedule"/*.service "$docdir/README.md"; then
  echo "FAIL: an installed example names /usr/bin, not $prefix/bin"; exit 1
fi
for example in crontab parvex.service parvex-check.service; do
  grep -q "$prefix/bin/parvex --" "$schedule/$example" ||
    { echo "FAIL: the installed $example does not run $prefix/bin/parvex"; exit 1; }
done
# The crontab lines that the README and the manual page show are the installed crontab's jobs.
jobs=$(grep -v '^#' "$schedule/crontab")
for text in "$docdir/README.md" "$work/parvex.1"; do
  shown=$(sed 's/\\-/-/g' "$text" | grep -E '^[0-9]+ [0-9]+ \* \* \* ' || true)
  [[ -n $shown && $shown == "$jobs" ]] ||
    { diff <(echo "$jobs") <(echo "$shown") || true; echo "FAIL: the crontab lines of $text (+) are not the crontab's jobs (-)"; exit 1; }
done

# The README's demo command, but for its last step: the copy and the dates. It may only
# make the new directory.
block=$(awk '/^```sh$/ {on = 1; next} /^```$/ {if (on) exit} on' "$docdir/README.md")
grep -q '^  parvex$' <<<"$block" || { echo "FAIL: the README's demo command does not end with parvex"; exit 1; }
steps=$(sed -e '$d' <<<"$block")
steps=${steps%&&}
mkdir "$work/home"
HOME=$work/home bash -euo pipefail -c "$steps"
board=$work/home/parvex-demo
[[ -f $board/parvex.ini ]] || { echo "FAIL: the README's command made no demo board"; exit 1; }
if HOME=$work/home bash -c "$steps" 2>/dev/null; then
  echo "FAIL: the README's command goes on over an existing directory"; exit 1
fi

status=0
(cd "$work" && LC_ALL=C "$prefix/bin/parvex" --board "$board" >"$work/stdout" 2>"$work/stderr") || status=$?
if [[ $status -ne 0 ]]; then
  echo "FAIL: the installed parvex ended with status $status"; cat "$work/stderr"; exit 1
fi
printf ' \xfe Creating ALLFILES.TXT\n\n \xfe Creating NEWFILES.TXT\n\n \xfe Creating ALLFILES.HTM\n\n \xfe Creating ALLFILES.ZIP\n\n \xfe Area 1 : General Utilities\n \xfe Area 2 : Games and Diversions\n \xfe Area 7 : Programming and Source Code\n \xfe Area 8 : New Uploads (awaiting sysop check)\n' >"$work/stdout.expected"
cmp "$work/stdout.expected" "$work/stdout" || { echo "FAIL: unexpected screen output"; exit 1; }
printf '%s\n' "parvex: warning: area 8: cannot open file list 'files\\new\\FILES.BBS': No such file or directory" \
  >"$work/stderr.expected"
cmp "$work/stderr.expected" "$work/stderr" || { echo "FAIL: standard error is not the demo's one warning"; cat "$work/stderr"; exit 1; }

# Everything after the banner line (which carries the time of the run) is fixed, but for
# the dates of the three recent files.
printf '\xfe Generated by Parvex v0.1  -  ' >"$work/banner.expected"
head -c 31 "$board/ALLFILES.TXT" | cmp "$work/banner.expected" - ||
  { echo "FAIL: unexpected banner line"; exit 1; }
recent=$(date -d '3 days ago' +%d/%m/%y)
sed -E "/^(fileview\.zip|starfall\.lzh|crtplus\.zip) /s|05/11/96|$recent|" "$source/tests/e2e/data/demo_listing.txt" \
  >"$work/listing.expected"
tail -n +2 "$board/ALLFILES.TXT" >"$work/listing.tail"
cmp "$work/listing.expected" "$work/listing.tail" ||
  { diff "$work/listing.expected" "$work/listing.tail" | head; echo "FAIL: the listing differs from the demo's"; exit 1; }

# The new-files listing holds the three recent uploads and no other file.
entries=$(grep -aoE '^[a-z0-9-]+\.(zip|lzh|exe|txt) ' "$board/NEWFILES.TXT" | LC_ALL=C sort | tr -d ' ' | tr '\n' ' ')
[[ $entries == "crtplus.zip fileview.zip starfall.lzh " ]] ||
  { echo "FAIL: the new-files listing holds '$entries'"; exit 1; }
echo "installed files, demo listing, new-files listing and warning as expected"
