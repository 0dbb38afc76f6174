#!/usr/bin/env bash
# cpack -G DEB makes a package that installs the same files as cmake --install, and says
# what a Debian package has to say about itself.
#   package_test.sh CPACK BUILD_DIR WORK_DIR [ARCHIVE_SONAME]
# (exits 77, a skip, without dpkg-deb). ARCHIVE_SONAME: the libarchive the build loads.
set -euo pipefail
cpack=$1 build=$2 work=$3 archive=${4:-}
here=$(dirname "$0")

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIP: dpkg-deb not found, no Debian package to check"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1; }
shopt -s nullglob
packages=("$work"/out/*.deb)
if [[ ${#packages[@]} -ne 1 ]]; then
  echo "FAIL: expected one .deb, found ${#packages[@]}"; exit 1
fi
deb=${packages[0]}

# dpkg-deb -c lists "./usr/bin/parvex" and the like; directories end in "/".
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort \
  >"$work/packaged.txt"
if ! diff -u "$here/expected_files.txt" "$work/packaged.txt"; then
  echo "FAIL: the package's files differ from the expected ones (- expected, + packaged)"
  exit 1
fi

for field in Package Version Maintainer Description Section Depends; do
  value=$(dpkg-deb -f "$deb" "$field")
  [[ -n $value ]] || { echo "FAIL: the package has no $field"; exit 1; }
done
[[ $(dpkg-deb -f "$deb" Package) == parvex ]] || { echo "FAIL: package name"; exit 1; }
[[ $(dpkg-deb -f "$deb" Version) == 0.1 ]] || { echo "FAIL: package version"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' ||
  { echo "FAIL: Depends does not name libstdc++6"; exit 1; }
# Parvex is not linked to libarchive, which it loads when a run needs it, so no tool finds
# that dependency on its own: the package that holds the library must be named.
if [[ -n $archive ]] && command -v dpkg-query >/dev/null 2>&1; then
  owner=$(dpkg-query -S "*/$archive" 2>/dev/null | head -n1 | cut -d: -f1)
  [[ -n $owner ]] || { echo "FAIL: no installed package holds $archive"; exit 1; }
  dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -q "^ *$owner (>= " ||
    { echo "FAIL: Depends does not name $owner, which holds $archive"; exit 1; }
fi

# The installed texts name /usr, the package's prefix, not the build's.
dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/man/man1/parvex.1.gz" | grep -q '/usr/share/doc/parvex/examples/' ||
  { echo "FAIL: parvex.1 in the package does not name /usr/share/doc/parvex/examples/"; exit 1; }
grep -q '/usr/share/doc/parvex/examples/demo/' "$work/root/usr/share/doc/parvex/README.md" ||
  { echo "FAIL: the package's README does not name /usr/share/doc/parvex/examples/demo/"; exit 1; }

# The crontab and the services run the program where the package puts it.
schedule=$work/root/usr/share/doc/parvex/examples/schedule
for example in crontab parvex.service parvex-check.service; do
  grep -q '/usr/bin/parvex --' "$schedule/$example" && ! grep -q '@BINDIR@' "$schedule/$example" ||
    { echo "FAIL: the package's $example does not run /usr/bin/parvex"; exit 1; }
done

# The bash completions lie where Debian's bash-completion loads them by the command's name,
# and each, sourced, completes its command.
for program in parvex mkfilecfg; do
  completion=$work/root/usr/share/bash-completion/completions/$program
  bash --norc --noprofile -c 'source "$1" && complete -p "$2"' completion "$completion" "$program" \
    >/dev/null || { echo "FAIL: the package's completion of $program does not complete it"; exit 1; }
done

# --version of both programs names the licence as the package installs it, in full: the
# package's files lie unpacked below WORK_DIR/root, so its /usr is there.
for program in parvex mkfilecfg; do
  licence=$("$work/root/usr/bin/$program" --version | tail -n1)
  [[ $licence == "$(realpath "$work/root")/usr/share/doc/parvex/copyright" && -f $licence ]] ||
    { "$work/root/usr/bin/$program" --version; echo "FAIL: $program --version names no licence file of the package"; exit 1; }
done

# What Debian's own checker says: no error and no warning.
if command -v lintian >/dev/null 2>&1; then
  if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"; echo "FAIL: lintian reports errors or warnings"; exit 1
  fi
  grep -E '^[EW]: ' "$work/lintian.log" && { echo "FAIL: lintian reports errors or warnings"; exit 1; }
  echo "lintian: no error, no warning"
else
  echo "lintian not found: the package is not checked by it"
fi
echo "package $(basename "$deb") holds the expected files"
