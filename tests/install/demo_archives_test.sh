#!/usr/bin/env bash
# Every .ZIP file of the demo board is a whole, readable ZIP archive.
#   demo_archives_test.sh SOURCE_DIR     (exits 77, a skip, without unzip)
set -euo pipefail
source=$1
if ! command -v unzip >/dev/null 2>&1; then
  echo "SKIP: unzip not found, the demo's archives are not checked"
  exit 77
fi
count=0
while IFS= read -r -d '' archive; do
  unzip -tqq "$archive" >/dev/null || { echo "FAIL: $archive is not a whole ZIP archive"; exit 1; }
  count=$((count + 1))
done < <(find "$source/examples/demo" -type f -iname '*.zip' -print0)
(( count > 0 )) || { echo "FAIL: no .ZIP file in the demo board"; exit 1; }
echo "$count archives of the demo board test as whole"
