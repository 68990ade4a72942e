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

# The class the bundle's IDL names for the device manager.
clsid=$(awk '/\[uuid\(/ { id = $0; sub(/.*uuid\(/, "", id); sub(/\).*/, "", id) } /coclass DeviceManager/ { print id; exit }' \
  include/SKDeviceManager.idl)
[ -n "$clsid" ] || fail "no coclass DeviceManager in include/SKDeviceManager.idl"
# Whether the set-up is in place: the settings key, the class (in this bundle's view), as "key class".
set_up_state() {
  local key=absent class=absent
  "$run" reg query 'HKLM\SOFTWARE\Quorvane\Skarlo' "/reg:$bits" </dev/null >"$log" 2>&1 && key=present
  "$run" reg query "HKCR\\CLSID\\{$clsid}\\InprocServer32" "/reg:$bits" </dev/null >"$log" 2>&1 && class=present
  echo "$key $class"
}

run_block_at_prompt "$run" "$log" "$readme" "### Setting up"
state=$(set_up_state)
[ "$state" = "present present" ] || fail "after the set-up, settings key and class: $state"
run_block_at_prompt "$run" "$log" "$readme" "### A session with skctl"
run_block_at_prompt "$run" "$log" "$readme" "### Undoing the set-up"
state=$(set_up_state)
[ "$state" = "absent absent" ] || fail "after the undo, settings key and class: $state"
echo "every command of the bundle's README ran, and its undo left nothing behind"
