#!/usr/bin/env bash
# The README's first command stops at its first step, with the reason, on a machine without
# libarchive (the demo's ZIP and descriptions need it): its configure step is run as it
# stands, but with libarchive hidden from CMake and a build folder of its own.
#   readme_needs_archive_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2

command=$(awk '/^```sh$/ {getline; print; exit}' "$source/README.md")
configure=${command%% && *}
[[ $configure == "cmake -S . -B build "* ]] ||
  { echo "FAIL: the README's first command does not begin by configuring build/: $configure"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
configure=${configure/ -B build / -B $work/build }
status=0
(cd "$source" && $configure -DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON) >"$work/out" 2>&1 || status=$?
if (( status == 0 )); then
  cat "$work/out"; echo "FAIL: the first step goes on without libarchive"; exit 1
fi
grep -q "libarchive is not installed (Debian: apt-get install libarchive-dev)" "$work/out" ||
  { cat "$work/out"; echo "FAIL: the first step stops without saying that libarchive is missing"; exit 1; }
echo "without libarchive the first step stops: $(grep -o 'libarchive is not installed[^,]*' "$work/out" | head -1)"
