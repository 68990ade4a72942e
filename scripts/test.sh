#!/usr/bin/env bash
# Installs what is missing, builds every preset given (default: ci32, ci64, clang32 and clang64) and runs
# its tests under Wine.
#   scripts/test.sh [PRESET ...]
# A clang preset (clang32, clang64) runs the labels of its "-ci" test preset (CMakePresets.json,
# docs/building.md) and makes no test kit: the second compiler is checked, not proved twice.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The presets set no job count: the build's and the tests' come from here (or from the caller).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-4}

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(ci32 ci64 clang32 clang64)

prefixes=()
# The Windows test kit of a GCC build runs while the next preset builds: the kit runs one program
# at a time and leaves most of the machine idle. A preset's tests wait for it (two Wine runs at
# once would starve each other's waits on the client); so does the end.
kit_pid=
kit_preset=
start_kit() {
  local preset=$1
  (cmake --build --preset "$preset" --target test_kit >/dev/null &&
     scripts/kit-test.sh "$(cat "build/$preset/test-kit-zip.txt")" "build/$preset/ctest-junit.xml" --quick) \
    >"build/$preset/kit-test.log" 2>&1 &
  kit_pid=$!
  kit_preset=$preset
}
wait_kit() {
  [ -n "$kit_pid" ] || return 0
  local rc=0
  wait "$kit_pid" || rc=$?
  kit_pid=
  echo "== $kit_preset: the Windows test kit (a fresh prefix with nothing but the kit, against ctest's results)"
  cat "build/$kit_preset/kit-test.log"
  return $rc
}
stop_servers() {
  wait_kit >/dev/null 2>&1 || true
  for p in "${prefixes[@]}"; do scripts/wine-prefix.sh stop "$p"; done
}
trap stop_servers EXIT

# A clang preset's tests (a check of the second compiler, a minute or two) run after the last build.
checks=()
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  # Below the kit that may run meanwhile, whose tests wait on clients.
  nice -n 10 cmake --build --preset "$preset"
  prefix="$PWD/build/$preset/wineprefix"
  prefixes+=("$prefix")
  scripts/wine-prefix.sh ensure "$prefix"
  if [[ $preset == clang* ]]; then
    checks+=("$preset")
    continue
  fi
  wait_kit
  echo "== $preset: tests"
  ctest --preset "$preset" --output-junit ctest-junit.xml
  start_kit "$preset"
done
wait_kit
for preset in "${checks[@]}"; do
  echo "== $preset: tests"
  ctest --preset "$preset-ci"
done
