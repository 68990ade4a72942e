#!/usr/bin/env bash
# Builds the given preset (default: mingw32) and runs every benchmark, one after the other.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-mingw32}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
prefix="$PWD/build/$preset/wineprefix"
trap 'scripts/wine-prefix.sh stop "$prefix"' EXIT
scripts/wine-prefix.sh ensure "$prefix"
ctest --test-dir "build/$preset" -L bench -V --timeout 1800 | sed -n 's/^[0-9]*: //p'
