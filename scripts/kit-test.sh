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
# kit_env: variables the run's environment takes besides (for a seeded fault).
kit_env=()
run_kit() {
  local folder=$1 locale=$2 output=$3
  shift 3
  (cd "$folder" && env -i HOME="$HOME" PATH=/usr/bin:/bin LC_ALL="$locale" WINEPREFIX="$prefix" WINEDEBUG=-all \
     WINEDLLOVERRIDES="mscoree,mshtml=" "${kit_env[@]}" wine cmd /c run-tests.cmd "$@" </dev/null) >"$output" 2>&1
}

# The registry below every key the tests write, in both views, as `reg export` gives it (a key
# that does not exist: its name alone), so that a run's state before and after can be compared.
registry_snapshot() {
  local out=$1 view key file=$prefix/drive_c/snapshot.reg
  : >"$out"
  for view in 32 64; do
    for key in 'HKLM\SOFTWARE\Quorvane' 'HKLM\SOFTWARE\SKControlTests' 'HKLM\SOFTWARE\Classes\CLSID' \
               'HKCU\Software\Classes'; do
      echo "== $key /reg:$view" >>"$out"
      rm -f "$file"
      if WINEPREFIX="$prefix" WINEDEBUG=-all wine reg export "$key" 'C:\snapshot.reg' /reg:$view /y >/dev/null 2>&1; then
        iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' >>"$out"
      fi
    done
  done
  rm -f "$file"
}
# same_registry WHAT BEFORE: the registry is as BEFORE recorded it, or the check fails.
same_registry() {
  registry_snapshot "$work/registry-after.txt"
  if ! diff -u "$2" "$work/registry-after.txt" >"$work/registry.diff"; then
    echo "kit-test: $1 changed the registry (see $work/registry.diff):" >&2
    head -n 40 "$work/registry.diff" >&2
    compare=1
  fi
}

compare=0
registry_snapshot "$work/registry-fresh.txt"
start=$(date +%s)
status=0
run_kit "$kit" C.UTF-8 "$work/output.txt" "$@" || status=$?
took=$(( $(date +%s) - start ))
tail -n 3 "$work/output.txt"
echo "kit-test: $name ran in ${took} s, exit status $status"

# The programs whose cases skipped for want of their ANSI code page run again, from a second copy of
# the kit, on a Japanese system (code page 932: Wine takes it from LC_ALL), as the kit's README says;
# so do two whose cases need 1252, which must skip there, not fail.
code_page_programs=()
for xml in "$kit"/bin/*.xml; do
  grep -q "needs the ANSI code page" "$xml" && code_page_programs+=("$(basename "$xml" .xml).exe")
done
for program in skctl_settings_test.exe last_failure_dll_test.exe; do
  grep -q "^$program " "$kit/programs.txt" && [ -e "$kit/bin/${program%.exe}.xml" ] && code_page_programs+=("$program")
done
same_registry "the kit's run in a fresh prefix" "$work/registry-fresh.txt"
second=()
if [ ${#code_page_programs[@]} -gt 0 ]; then
  unzip -q "$zip" -d "$prefix/drive_c/kit-ja"
  kit_ja=$prefix/drive_c/kit-ja/$name
  run_kit "$kit_ja" ja_JP.UTF-8 "$work/output-ja.txt" "${code_page_programs[@]}" || status=$?
  tail -n 1 "$work/output-ja.txt"
  echo "kit-test: ${code_page_programs[*]} again under code page 932, exit status $status"
  second=(--second "$kit_ja" "$work/output-ja.txt" "${code_page_programs[@]}")
fi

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

# A copy of the kit in a folder whose name holds a space, ")" and a Latin-1 letter (a browser's
# second download of it in a German user's folder), run over a few programs that write the
# registry, with the machine's own state seeded first: every value type and a subkey, below each
# key the tests write, in both views, and HKCU. A normal run, one interrupted by the runner's
# process id and one with a program that crashes leave it as it was.
odd=$prefix/drive_c/"Kit Prüfung (1)"
mkdir -p "$odd"
unzip -q "$zip" -d "$work/odd"
mv "$work/odd/$name"/* "$odd"/
cat >"$prefix/drive_c/seed.reg" <<'SEED'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane\Skarlo]
"Branding"="the owner's branding"
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Word"=dword:0000002a
"Quad"=hex(b):01,02,03,04,05,06,07,08
"Bytes"=hex:de,ad,be,ef
"None"=hex(0):01

[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane\Skarlo\Sub]
@="default"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}]
@="the owner's device manager"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}\InprocServer32]
@="C:\\Owner\\DeviceManager.dll"
"ThreadingModel"="Both"

[HKEY_CURRENT_USER\Software\Classes\CLSID\{D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}\InprocServer32]
@="C:\\Owner\\User.dll"
"ThreadingModel"="Apartment"
SEED
for view in 32 64; do
  WINEPREFIX="$prefix" WINEDEBUG=-all wine reg import 'C:\seed.reg' /reg:$view >/dev/null 2>&1
done
registry_snapshot "$work/registry-seeded.txt"
grep -q '"Quad"=hex(b):01,02' "$work/registry-seeded.txt" || { echo "kit-test: the seeded state is not in place" >&2; compare=1; }
registry_programs=(settings_reader_test.exe device_manager_sample_test.exe)

# expect_run WHAT STATUS OUTPUT EXPECTED: the run ended with STATUS 0 and its output holds EXPECTED.
expect_run() {
  if [ "$2" -ne "$3" ] || ! tr -d '\r' <"$4" | grep -q -- "$5"; then
    echo "kit-test: $1 gave exit status $2 (wanted $3) and no \"$5\":" >&2
    cat "$4" >&2
    compare=1
  fi
}

rc=0
run_kit "$odd" C.UTF-8 "$work/odd.txt" "${registry_programs[@]}" || rc=$?
expect_run "the kit in \"$(basename "$odd")\"" "$rc" 0 "$work/odd.txt" "^[1-9][0-9]* passed, 0 failed$"
# well_formed_xml WHAT: every JUnit XML of the copy is well-formed (UTF-8, as each says).
well_formed_xml() {
  python3 - "$odd/bin" "$1" <<'XML' || compare=1
import sys, xml.etree.ElementTree as ET
from pathlib import Path
for f in sorted(Path(sys.argv[1]).glob("*.xml")):
    try:
        ET.fromstring(f.read_bytes())
    except ET.ParseError as e:
        print(f"kit-test: after {sys.argv[2]}, {f.name} is not well-formed XML: {e}", file=sys.stderr)
        sys.exit(1)
XML
}
well_formed_xml "a normal run"
same_registry "a normal run" "$work/registry-seeded.txt"

# Interrupted: the runner's cmd is ended by its process id while a program runs; the next run puts
# the saved state back before anything else.
rm -f "$odd"/bin/*.log
(run_kit "$odd" C.UTF-8 "$work/interrupted.txt" "${registry_programs[@]}" || true) &
runner=$!
# in_prefix PID: whether the process runs in this kit-test's prefix (other runs may share the machine).
in_prefix() { grep -qzxF "WINEPREFIX=$prefix" "/proc/$1/environ" 2>/dev/null; }
runner_pid() {
  local p
  for p in $(pgrep -f 'run-tests.cmd' || true); do
    if in_prefix "$p" && tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qi '^c:\\windows\\system32\\cmd.exe'; then
      echo "$p"
    fi
  done
}
for _ in $(seq 300); do
  [ -e "$odd/bin/${registry_programs[0]%.exe}.log" ] && [ -e "$odd/saved-state/complete" ] && break
  sleep 0.1
done
pid=$(runner_pid | head -n 1)
if [ -n "$pid" ]; then
  kill -KILL "$pid"
else
  echo "kit-test: found no runner to interrupt" >&2
  compare=1
fi
wait "$runner" || true
# What it ran goes on to its end (a killed cmd does not take its programs with it).
still_running() {
  local p
  for p in $(pgrep -f 'run-limited.exe' || true); do
    in_prefix "$p" && return 0
  done
  return 1
}
for _ in $(seq 300); do
  still_running || break
  sleep 0.1
done
[ -d "$odd/saved-state" ] || { echo "kit-test: the interrupted run left no saved-state" >&2; compare=1; }
rc=0
run_kit "$odd" C.UTF-8 "$work/after-interrupt.txt" "${registry_programs[0]}" || rc=$?
expect_run "the run after an interrupted one" "$rc" 0 "$work/after-interrupt.txt" "earlier run was interrupted"
same_registry "an interrupted run and the next" "$work/registry-seeded.txt"

# A test program that crashes after its tests wrote the client's settings: its failing test (the
# sample settings file gone) breaks into the debugger (GoogleTest's break on failure), and the
# prefix has Wine's debugger and crash dialog as a fresh prefix has them, which would hold the
# program until its limit (60 s here). It is counted as one failed test at once, with a JUnit XML
# that says so, and the state is put back all the same.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
winedbg='HKCU\Software\Wine\WineDbg'
wine_quietly() { WINEPREFIX="$prefix" WINEDEBUG=-all wine "$@" >/dev/null 2>&1; }
for view in 32 64; do
  wine_quietly reg add "$aedebug" /v Debugger /d 'winedbg --auto %ld %ld' /f /reg:$view
done
wine_quietly reg delete "$winedbg" /v ShowCrashDialog /f
crashing=settings_reader_test.exe
cp "$odd/programs.txt" "$work/programs.txt"
sed -i "s/^$crashing [0-9]*/$crashing 60/" "$odd/programs.txt"
mv "$odd/share/SKControl/skarlo-settings.reg" "$work/"
crash_start=$(date +%s)
rc=0
kit_env=(GTEST_BREAK_ON_FAILURE=1)
run_kit "$odd" C.UTF-8 "$work/crashed.txt" "$crashing" || rc=$?
kit_env=()
crash_took=$(( $(date +%s) - crash_start ))
mv "$work/skarlo-settings.reg" "$odd/share/SKControl/"
expect_run "a crashing $crashing" "$rc" 1 "$work/crashed.txt" "^$crashing: .* (exit code .*: counted as 1 failed"
grep -q '<failure message=' "$odd/bin/${crashing%.exe}.xml" 2>/dev/null ||
  { echo "kit-test: the crashed program has no XML that says so" >&2; compare=1; }
echo "kit-test: a crashing $crashing was counted after ${crash_took} s"
well_formed_xml "a crash"
if [ "$crash_took" -ge 60 ]; then
  echo "kit-test: the crash was counted only after ${crash_took} s" >&2
  compare=1
fi
for view in 32 64; do
  wine_quietly reg delete "$aedebug" /v Debugger /f /reg:$view
done
wine_quietly reg add "$winedbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f
cp "$work/programs.txt" "$odd/programs.txt"
same_registry "a run with a crashing program" "$work/registry-seeded.txt"

# Exactly one failing test (the sample settings file gone) is counted as exactly one failed.
mv "$odd/share/SKControl/skarlo-settings.reg" "$work/"
rc=0
run_kit "$odd" C.UTF-8 "$work/one-failed.txt" settings_reader_test.exe || rc=$?
expect_run "one failing test" "$rc" 1 "$work/one-failed.txt" "^[1-9][0-9]* passed, 1 failed$"
mv "$work/skarlo-settings.reg" "$odd/share/SKControl/"
# Its failure names the file by its ANSI path: the XML holds it as UTF-8.
well_formed_xml "one failing test"
grep -q "Prüfung (1)" "$odd/bin/settings_reader_test.xml" ||
  { echo "kit-test: the failure's XML does not name the kit's folder in UTF-8" >&2; compare=1; }

# Not elevated: with net and fltmc failing (stand-ins in the kit's folder, which cmd searches before
# PATH), the runner refuses at once and touches nothing.
# run-limited.exe without arguments fails (its usage).
cp "$odd/bin/run-limited.exe" "$odd/net.exe"
cp "$odd/bin/run-limited.exe" "$odd/fltmc.exe"
rc=0
run_kit "$odd" C.UTF-8 "$work/not-elevated.txt" settings_reader_test.exe || rc=$?
expect_run "a prompt that is not elevated" "$rc" 2 "$work/not-elevated.txt" "run-tests: not elevated"
[ ! -e "$odd/saved-state" ] || { echo "kit-test: the refused run saved the registry state" >&2; compare=1; }
rm -f "$odd/net.exe" "$odd/fltmc.exe"
same_registry "a refused run" "$work/registry-seeded.txt"

# A folder the ANSI code page (1252 here) cannot name: refused at once, nothing touched.
omega=$prefix/drive_c/"Kit Ωmega"
mv "$odd" "$omega"
rc=0
run_kit "$omega" C.UTF-8 "$work/omega.txt" settings_reader_test.exe || rc=$?
expect_run "a folder beyond the ANSI code page" "$rc" 2 "$work/omega.txt" "ANSI code page (1252) cannot hold"
[ ! -e "$omega/saved-state" ] || { echo "kit-test: the refused run saved the registry state" >&2; compare=1; }
mv "$omega" "$odd"

# A prefix without a display driver that loads (as a fresh one that was never given the null
# driver): the runner stops at once and says what to set.
wine_drivers='HKCU\Software\Wine\Drivers'
WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add "$wine_drivers" /v Graphics /d nosuch /f >/dev/null 2>&1
"$here/wine-prefix.sh" stop "$prefix"
rc=0
run_kit "$odd" C.UTF-8 "$work/no-display.txt" settings_reader_test.exe || rc=$?
expect_run "a prefix without a display driver" "$rc" 2 "$work/no-display.txt" "Set Wine's null display driver"
[ ! -e "$odd/saved-state" ] || { echo "kit-test: the refused run saved the registry state" >&2; compare=1; }
WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add "$wine_drivers" /v Graphics /d null /f >/dev/null 2>&1
"$here/wine-prefix.sh" stop "$prefix"
same_registry "the refused runs" "$work/registry-seeded.txt"

if [ "$status" -ne 0 ] || [ "$compare" -ne 0 ]; then
  echo "kit-test: $name FAILED; its output and the kit are in $work" >&2
  exit 1
fi
# The prefix's server and what still runs in it go first: once its folder is gone, nothing finds it.
"$here/wine-prefix.sh" stop "$prefix"
trap - EXIT
rm -rf "$work"
echo "kit-test: $name passed"
