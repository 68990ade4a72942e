#!/usr/bin/env bash
# Builds the given preset (default: mingw32) and runs every benchmark, one after the other,
# printing what each one prints (its tables) and nothing of ctest's own.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-mingw32}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
build="$PWD/build/$preset"
prefix="$build/wineprefix"
trap 'scripts/wine-prefix.sh stop "$prefix"' EXIT
scripts/wine-prefix.sh ensure "$prefix"

# The benchmarks are the tests labelled "bench"; each is the program of the same name.
mapfile -t benches < <(ctest --test-dir "$build" -N -L bench | sed -n 's/^ *Test *#[0-9]*: *//p')
[ ${#benches[@]} -gt 0 ] || { echo "bench.sh: no benchmarks in $build" >&2; exit 1; }
status=0
out=$(mktemp)
trap 'rm -f "$out"; scripts/wine-prefix.sh stop "$prefix"' EXIT
for bench in "${benches[@]}"; do
  echo "== $bench"
  # Output goes through a file: programs started under Wine must not hold our pipe.
  rc=0
  (cd "$build/bin" && "$build/wine-run" "./$bench.exe" >"$out" 2>&1) || rc=$?
  cat "$out"
  if [ $rc -ne 0 ]; then
    echo "== $bench failed (exit status $rc)"
    status=1
  fi
  echo
done
exit $status
