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

# run_kit FOLDER LOCALE OUTPUT [ARGUMENT ...]: run-tests.cmd of the kit in FOLDER, with an
# environment of nothing but what Wine needs; LOCALE sets the ANSI code page (C.UTF-8: 1252).
run_kit() {
  local folder=$1 locale=$2 output=$3
  shift 3
  (cd "$folder" && env -i HOME="$HOME" PATH=/usr/bin:/bin LC_ALL="$locale" WINEPREFIX="$prefix" WINEDEBUG=-all \
     WINEDLLOVERRIDES="mscoree,mshtml=" wine cmd /c run-tests.cmd "$@" </dev/null) >"$output" 2>&1
}

start=$(date +%s)
status=0
run_kit "$kit" C.UTF-8 "$work/output.txt" "$@" || status=$?
took=$(( $(date +%s) - start ))
tail -n 3 "$work/output.txt"
echo "kit-test: $name ran in ${took} s, exit status $status"

# The programs whose cases skipped for want of their ANSI code page run again, from a second copy of
# the kit, on a Japanese system (code page 932: Wine takes it from LC_ALL), as the kit's README says.
code_page_programs=()
for xml in "$kit"/bin/*.xml; do
  grep -q "needs the ANSI code page" "$xml" && code_page_programs+=("$(basename "$xml" .xml).exe")
done
second=()
if [ ${#code_page_programs[@]} -gt 0 ]; then
  unzip -q "$zip" -d "$prefix/drive_c/kit-ja"
  kit_ja=$prefix/drive_c/kit-ja/$name
  run_kit "$kit_ja" ja_JP.UTF-8 "$work/output-ja.txt" "${code_page_programs[@]}" || status=$?
  tail -n 1 "$work/output-ja.txt"
  echo "kit-test: ${code_page_programs[*]} again under code page 932, exit status $status"
  second=(--second "$kit_ja" "$work/output-ja.txt" "${code_page_programs[@]}")
fi

compare=0
python3 "$here/kit-compare.py" "$kit" "$work/output.txt" "$junit" "$@" "${second[@]}" || compare=$?

# The runner must fail a run with a missing program, a program that fails outside any test, and one
# past its time limit: each seeded into the kit, each run alone (a few seconds).
seeded() {
  local what=$1 program=$2 expect=$3 rc=0
  run_kit "$kit" C.UTF-8 "$work/seeded.txt" "$program" || rc=$?
  if [ "$rc" -ne 1 ] || ! tr -d '\r' <"$work/seeded.txt" | grep -q -- "$expect"; then
    echo "kit-test: with $what, run-tests.cmd $program gave exit status $rc and no \"$expect\":" >&2
    cat "$work/seeded.txt" >&2
    compare=1
  fi
}
first=$(head -n 1 "$kit/programs.txt" | cut -d' ' -f1)
# A program that runs well over a second (about 20 s), for the limit.
long_program=client_dll_test.exe
mv "$kit/bin/$first" "$work/$first"
seeded "$first missing" "$first" "$first: missing: counted as 1 failed"
cp "$kit/bin/run-limited.exe" "$kit/bin/$first"
seeded "$first failing outside a test" "$first" "exit code 125: counted as 1 failed"
mv "$work/$first" "$kit/bin/$first"
if grep -q "^$long_program " "$kit/programs.txt"; then
  sed -i "s/^$long_program [0-9]*/$long_program 1/" "$kit/programs.txt"
  seeded "a limit of 1 s for $long_program" "$long_program" "ran past its limit of 1 s"
else
  echo "kit-test: $long_program is not in the kit: name another program that runs over a second" >&2
  compare=1
fi

if [ "$status" -ne 0 ] || [ "$compare" -ne 0 ]; then
  echo "kit-test: $name FAILED; its output and the kit are in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "kit-test: $name passed"
