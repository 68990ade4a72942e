#!/usr/bin/env bash
# The demo's session, written once: scripts/demo.sh runs it for a newcomer, and the test suite runs
# it against each build's own programs, so the suite fails whenever the demo would.
#   scripts/demo-session.sh BIN_DIR VIEW
#     BIN_DIR  the build's bin folder (skctl.exe, SKControl.dll, Skarlo.exe, DeviceManager.dll)
#     VIEW     32 or 64: the registry view and regsvr32 of the library's architecture
# WINEPREFIX names a prefix whose server runs (scripts/wine-prefix.sh ensure). Exit 0 when every
# step went as it should, the expected refusal included.
set -euo pipefail
bin=$1
view=$2
cd "$(dirname "$0")/.."

winpath() { echo "Z:${1//\//\\}"; }
case $view in
  32) regsvr32='C:\windows\syswow64\regsvr32.exe' ;;
  64) regsvr32='C:\windows\system32\regsvr32.exe' ;;
  *) echo "demo-session.sh: VIEW is 32 or 64, not '$view'" >&2; exit 2 ;;
esac

echo "== Writing the sample settings (samples/settings/skarlo-settings.reg) into HKLM, $view-bit view"
wine reg import "$(winpath "$PWD/samples/settings/skarlo-settings.reg")" /reg:$view </dev/null >/dev/null 2>&1

echo "== Registering the sample device manager (DeviceManager.dll) with regsvr32"
wine "$regsvr32" /s "$(winpath "$bin/DeviceManager.dll")" </dev/null >/dev/null 2>&1

# skctl's output goes through a file: a client started under Wine keeps the output of the program
# that started it, and would hold a pipe open for as long as it runs.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
session() {
  local status=0
  wine "$bin/skctl.exe" --echo "$@" </dev/null >"$out" 2>&1 || status=$?
  cat "$out"
  return $status
}

failed=0
echo "== One skctl session: settings, device state, start the sample client, status, stop, status"
session init \; params \; device \; start \; status \; stop \; status || failed=1
echo

echo "== While a client is held, the library refuses to ask the device manager (the expected refusal):"
held_status=0
session start \; device \; stop || held_status=$?
if [ $held_status -eq 1 ] && grep -q 'device: failed: CLIENT_HELD' "$out" && ! grep -q '^stop: failed' "$out"; then
  echo "   (device was refused with CLIENT_HELD, as it should be; stop let the client go)"
else
  echo "   the refusal did not come as it should (skctl exit status $held_status)"
  failed=1
fi
echo
if [ $failed -eq 0 ]; then
  echo "== Demo finished: every step succeeded."
else
  echo "== Demo FAILED: a step above did not go as it should."
fi
exit $failed
