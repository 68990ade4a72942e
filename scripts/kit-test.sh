#!/usr/bin/env bash
# Runs a Windows test kit as a Windows user would, in a fresh Wine prefix with nothing but the kit,
# and compares its results with ctest's run of the same programs.
#   scripts/kit-test.sh KIT_ZIP CTEST_JUNIT [--quick]
# The prefix is a fresh copy of the Wine template (Wine's own settings: null display driver, no
# crash dialog; no state of any test). The kit is unpacked into its C: drive and run by
# `wine cmd /c run-tests.cmd` with an environment of nothing but what Wine needs (no build folder,
# no script, no variable of the build). The run's output and the kit stay in the work folder
# (printed) when the check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$(realpath "${1:?usage: kit-test.sh KIT_ZIP CTEST_JUNIT [--quick]}")
junit=$(realpath "${2:?ctest --output-junit file of the same build}")
shift 2
name=$(basename "$zip" .zip)
work=$(mktemp -d "${TMPDIR:-/tmp}/skkit-$name.XXXXXX")
prefix=$work/prefix
"$here/wine-prefix.sh" ensure "$prefix"
trap '"$here/wine-prefix.sh" stop "$prefix"' EXIT
unzip -q "$zip" -d "$prefix/drive_c/kit"
kit=$prefix/drive_c/kit/$name

start=$(date +%s)
status=0
(cd "$kit" && env -i HOME="$HOME" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
   WINEDLLOVERRIDES="mscoree,mshtml=" wine cmd /c run-tests.cmd "$@" </dev/null) >"$work/output.txt" 2>&1 || status=$?
took=$(( $(date +%s) - start ))
tail -n 3 "$work/output.txt"
echo "kit-test: $name ran in ${took} s, exit status $status"

compare=0
python3 "$here/kit-compare.py" "$kit" "$work/output.txt" "$junit" "$@" || compare=$?
if [ "$status" -ne 0 ] || [ "$compare" -ne 0 ]; then
  echo "kit-test: $name FAILED; its output and the kit are in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "kit-test: $name passed"
