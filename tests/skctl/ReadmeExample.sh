#!/usr/bin/env bash
# Runs the headline example of skctl's page as a user pastes it into bash, with `skctl` being
# the built skctl.exe under the build's Wine prefix. The example is read from the page itself.
#   ReadmeExample.sh docs/skctl.md BIN_FOLDER WINE_RUN
set -uo pipefail
readme=$1 bin=$2 wine_run=$3

# The lines starting with "skctl " in the page's first ```sh block.
example=$(awk '
  /^```sh/ && !done { in_block = 1; next }
  in_block && /^```/ { in_block = 0; done = 1; next }
  in_block && /^skctl / { print }
' "$readme")
if [ -z "$example" ]; then
  echo "no skctl example found in the first sh block of $readme"
  exit 1
fi

work=$(mktemp -d)
log="$work/clients.log"
# The clients record themselves here (inherited through skctl), so none is left behind.
export SKARLO_LOG="Z:${log//\//\\}"
reap() {
  [ -f "$log" ] || return 0
  for pid in $(awk '$2 == "start" { print $1 }' "$log"); do
    if ! grep -q "^$pid end" "$log"; then
      echo "reaping client $pid, left running"
      "$wine_run" taskkill /pid "$pid" /f >/dev/null 2>&1
    fi
  done
}
trap 'reap; rm -rf "$work"' EXIT

skctl() { "$wine_run" "$bin/skctl.exe" "$@"; }

echo "the page's example: $example"
# Output goes through a file: programs started under Wine must not hold our pipe.
status=0
eval "$example" >"$work/out" 2>&1 || status=$?
tr -d '\r' <"$work/out"
if [ $status -ne 0 ]; then
  echo "the page's example ended with exit status $status"
  exit 1
fi
for expected in "start: client running" "stop: no client running"; do
  if ! grep -q "^$expected" "$work/out"; then
    echo "missing: $expected"
    exit 1
  fi
done
if grep -q "still running" "$work/out"; then
  echo "the page's example leaves a client running"
  exit 1
fi
echo "the page's example works"
