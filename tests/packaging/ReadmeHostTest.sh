#!/usr/bin/env bash
# The repository README's first steps as a library user follows them, in a fresh unpack of the
# bundle: its host saved as host.c and built with its MinGW line, then its "Running it" block run
# at a Windows prompt (the set-up and the host), the host saying what the README says it prints;
# then, with the set-up undone by the bundle README's own undo, the host fails as the README says.
# For the win64 bundle the lines take the substitutions the README gives (x86_64-w64-mingw32-gcc,
# /reg:64 and the System32 regsvr32).
#   ReadmeHostTest.sh README ZIP WORK WINE_RUN
set -euo pipefail
readme=$1
zip=$2
work=$3
run=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/readme-blocks.sh"

# The lines of the README's fenced blocks of one language before its first "##" heading (the first
# steps).
first_steps_block() {
  awk -v lang="$1" '
    /^## / { exit }
    /^```/ { if (fence) { fence = 0; next } fence = 1; want = ($0 == "```" lang); next }
    fence && want { print }' "$readme"
}
host=$(first_steps_block c)
[ -n "$host" ] || fail "no C host among the first steps of $readme"
mapfile -t build < <(first_steps_block sh | grep -- '-o bin/host.exe')
[ ${#build[@]} -eq 1 ] || fail "expected one line that builds host.c among the first steps, found: ${build[*]}"
mapfile -t running < <(readme_block "$readme" "## Running it")
[ ${#running[@]} -gt 0 ] || fail "no block below \"## Running it\""

unpack_bundle "$zip" "$work"
log=$work/prompt.log
cd "$root"
bundle_readme=$root/README.md

for_this_bundle() {
  case $root in
    *-win64) sed -e 's/i686-w64-mingw32-gcc/x86_64-w64-mingw32-gcc/' -e 's|/reg:32|/reg:64|' \
                 -e 's|C:\\Windows\\SysWOW64\\regsvr32.exe|C:\\Windows\\System32\\regsvr32.exe|' <<<"$1" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

printf '%s\n' "$host" >host.c
line=$(for_this_bundle "${build[0]}")
echo "\$ $line"
bash -c "$line" || fail "the README's build line failed"

host_line=""
for command in "${running[@]}"; do
  command=$(for_this_bundle "$command")
  run_at_prompt "$run" "$log" "$command" || fail "$command exited with $?"
  case $command in *host.exe*) host_line=$command ;; esac
done
[ -n "$host_line" ] || fail "the README's \"Running it\" block runs no host.exe"
grep -q "^device active; client started and stopped" "$log" || fail "the host did not print what the README says"

run_block_at_prompt "$run" "$log" "$bundle_readme" "### Undoing the set-up"
expect_failure_at_prompt "$run" "$log" "$host_line"
grep -q "^failed: cause 31: " "$log" || fail "without the registration the host did not fail with cause 31"
echo "the README's host built and ran as the README says"
