#!/usr/bin/env bash
# The demo: builds what is missing, puts the sample settings into the Wine registry, registers the
# sample device manager, and runs one skctl session against the sample client.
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

winpath() { echo "Z:${1//\//\\}"; }
if [ "$preset" = mingw64 ] || [ "$preset" = ci64 ]; then
  view=64; regsvr32='C:\windows\system32\regsvr32.exe'
else
  view=32; regsvr32='C:\windows\syswow64\regsvr32.exe'
fi

echo "== Writing the sample settings (samples/settings/skarlo-settings.reg) into HKLM, $view-bit view"
wine reg import "$(winpath "$PWD/samples/settings/skarlo-settings.reg")" /reg:$view </dev/null >/dev/null 2>&1

echo "== Registering the sample device manager ($(basename "$bin"/DeviceManager.dll)) with regsvr32"
wine "$regsvr32" /s "$(winpath "$bin/DeviceManager.dll")" </dev/null >/dev/null 2>&1

echo "== One skctl session: settings, device state, start the sample client, status, stop, status"
# Output goes through a file: programs started under Wine must not hold our pipe.
out=$(mktemp)
status=0
wine "$bin/skctl.exe" --echo init \; params \; device \; start \; status \; device \; stop \; status \
  </dev/null >"$out" 2>&1 || status=$?
cat "$out"
rm -f "$out"
echo
if [ $status -eq 0 ]; then
  echo "== Demo finished: every step succeeded."
else
  echo "== Demo finished with exit status $status."
fi
exit $status
