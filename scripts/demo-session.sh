#!/usr/bin/env bash
# The demo's session, written once: scripts/demo.sh runs it for a newcomer, and the test suite runs
# it against each build's own programs, so the suite fails whenever the demo would.
#   scripts/demo-session.sh [--undo] BIN_DIR VIEW
#     BIN_DIR  the build's bin folder (skctl.exe, SKControl.dll, Skarlo.exe, DeviceManager.dll)
#     VIEW     32 or 64: the registry view and regsvr32 of the library's architecture
#     --undo   afterwards (also after a failed step) unregister the device manager and delete the
#              settings keys the sample .reg file wrote. The demo keeps both, for the session by
#              hand that the README describes; the test suite undoes them, so that no later test
#              meets the demo's state instead of its own.
# WINEPREFIX names a prefix whose server runs (scripts/wine-prefix.sh ensure). Exit 0 when every
# step went as it should, the expected refusal included (and, with --undo, the undoing).
set -euo pipefail
undo=0
if [ "${1:-}" = --undo ]; then
  undo=1
  shift
fi
bin=$1
view=$2
cd "$(dirname "$0")/.."
source scripts/wine-refusal.sh
settings=samples/settings/skarlo-settings.reg

winpath() { echo "Z:${1//\//\\}"; }
case $view in
  32) regsvr32='C:\windows\syswow64\regsvr32.exe' ;;
  64) regsvr32='C:\windows\system32\regsvr32.exe' ;;
  *) echo "demo-session.sh: VIEW is 32 or 64, not '$view'" >&2; exit 2 ;;
esac

# The keys the sample .reg file writes, as it names them.
settings_keys() { sed -n 's/^\[\([^]-][^]]*\)\]\r\{0,1\}$/\1/p' "$settings"; }

# Undoes what the session set up; fails when any of it could not be undone.
undone=0
undo_setup() {
  [ $undo -eq 1 ] && [ $undone -eq 0 ] || return 0
  undone=1
  local status=0 key
  echo "== Undoing: unregistering the sample device manager, deleting the sample settings"
  wine_into "$out" "$regsvr32" /s /u "$(winpath "$bin/DeviceManager.dll")" || status=1
  while read -r key; do
    wine_into "$out" reg delete "$key" /f /reg:$view || status=1
  done < <(settings_keys)
  [ $status -eq 0 ] || echo "   something could not be undone"
  return $status
}

# Every program's output goes through a file (wine_into): a client started under Wine keeps the
# output of the program that started it, and would hold a pipe open for as long as it runs.
out=$(mktemp)
trap 'undo_setup || true; rm -f "$out"' EXIT

echo "== Writing the sample settings ($settings) into HKLM, $view-bit view"
wine_into "$out" reg import "$(winpath "$PWD/$settings")" /reg:$view

echo "== Registering the sample device manager (DeviceManager.dll) with regsvr32"
wine_into "$out" "$regsvr32" /s "$(winpath "$bin/DeviceManager.dll")"
session() {
  local status=0
  wine_into "$out" "$bin/skctl.exe" --echo "$@" || status=$?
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
undo_setup || failed=1
if [ $failed -eq 0 ]; then
  echo "== Demo finished: every step succeeded."
else
  echo "== Demo FAILED: a step above did not go as it should."
fi
exit $failed
