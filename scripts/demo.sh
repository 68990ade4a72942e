#!/usr/bin/env bash
# The demo: builds what is missing, then runs the demo's session (scripts/demo-session.sh): puts the
# sample settings into the Wine registry, registers the sample device manager, and drives the sample
# client with skctl.
#   scripts/demo.sh [PRESET]     (mingw32 by default; mingw64, ci32, ci64)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-mingw32}

bash scripts/setup.sh
mapfile -t presets < <(cmake --list-presets 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p')
if [[ ! " ${presets[*]} " == *" $preset "* ]]; then
  echo "demo.sh: unknown preset '$preset'; the presets are: ${presets[*]}" >&2
  exit 2
fi
echo "== Building ($preset)"
cmake --preset "$preset" >/dev/null
# Only what the demo runs: the tests are scripts/test.sh's to build.
cmake --build --preset "$preset" --target skctl Skarlo devicemanager >/dev/null

bin="$PWD/build/$preset/bin"
prefix="$PWD/build/$preset/wineprefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'scripts/wine-prefix.sh stop "$prefix"' EXIT
scripts/wine-prefix.sh ensure "$prefix"

if [ "$preset" = mingw64 ] || [ "$preset" = ci64 ]; then view=64; else view=32; fi
scripts/demo-session.sh "$bin" "$view"
