#!/usr/bin/env bash
# Installs into a fresh PREFIX, for the tests of the scheduling examples as they are
# installed: the crontab and the services name the program under that prefix.
#   schedule_install.sh CMAKE BUILD_DIR PREFIX
set -euo pipefail
cmake=$1 build=$2 prefix=$3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
