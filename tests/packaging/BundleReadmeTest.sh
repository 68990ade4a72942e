#!/usr/bin/env bash
# The bundle README's "Trying it out" commands, run line by line at a Windows prompt (cmd /c) in the
# unpacked bundle's folder, as its README tells its users: the set-up (after which the settings key
# and the device manager's class are in this bundle's registry view), the skctl session, then the
# undoing of the set-up (after which neither is).
#   BundleReadmeTest.sh BUNDLE_ROOT WINE_RUN BITS
set -euo pipefail
root=$1
run=$2
bits=$3
source "$(dirname "$0")/readme-blocks.sh"
readme=$root/README.md
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_block() {
  local command
  mapfile -t commands < <(readme_block "$readme" "$1")
  [ ${#commands[@]} -gt 0 ] || exit 1
  for command in "${commands[@]}"; do
    run_at_prompt "$run" "$log" "$command" || { echo "FAIL: exit status $? ($1)" >&2; exit 1; }
  done
}

# The class the bundle's IDL names for the device manager.
clsid=$(awk '/\[uuid\(/ { id = $0; sub(/.*uuid\(/, "", id); sub(/\).*/, "", id) } /coclass DeviceManager/ { print id; exit }' \
  include/SKDeviceManager.idl)
[ -n "$clsid" ] || { echo "FAIL: no coclass DeviceManager in include/SKDeviceManager.idl" >&2; exit 1; }
# Whether the set-up is in place: the settings key, the class (in this bundle's view), as "key class".
set_up_state() {
  local key=absent class=absent
  "$run" reg query 'HKLM\SOFTWARE\Quorvane\Skarlo' "/reg:$bits" </dev/null >"$log" 2>&1 && key=present
  "$run" reg query "HKCR\\CLSID\\{$clsid}\\InprocServer32" "/reg:$bits" </dev/null >"$log" 2>&1 && class=present
  echo "$key $class"
}

run_block "### Setting up"
state=$(set_up_state)
[ "$state" = "present present" ] || { echo "FAIL: after the set-up, settings key and class: $state" >&2; exit 1; }
run_block "### A session with skctl"
run_block "### Undoing the set-up"
state=$(set_up_state)
[ "$state" = "absent absent" ] || { echo "FAIL: after the undo, settings key and class: $state" >&2; exit 1; }
echo "every command of the bundle's README ran, and its undo left nothing behind"
