#!/usr/bin/env bash
# The bundle README's "Trying it out" commands, run line by line at a Windows prompt (cmd /c) in the
# unpacked bundle's folder, as its README tells its users: each must succeed.
#   BundleReadmeTest.sh BUNDLE_ROOT WINE_RUN
set -euo pipefail
root=$1
run=$2
readme=$root/share/doc/SKControl/README.md
mapfile -t commands < <(awk '/^## Trying it out/ { section = 1 } section && /^```bat/ { block = 1; next }
                             block && /^```/ { exit } block { print }' "$readme")
[ ${#commands[@]} -gt 0 ] || { echo "FAIL: no commands found in $readme" >&2; exit 1; }
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for command in "${commands[@]}"; do
  echo "> $command"
  status=0
  # Output through a file: a client left running would hold a pipe.
  "$run" cmd /c "$command" >"$log" 2>&1 || status=$?
  cat "$log"
  if [ $status -ne 0 ]; then
    echo "FAIL: exit status $status" >&2
    exit 1
  fi
done
echo "every command of the bundle's README ran"
