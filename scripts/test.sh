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
stop_servers() {
  for p in "${prefixes[@]}"; do scripts/wine-prefix.sh stop "$p"; done
}
trap stop_servers EXIT

for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  prefix="$PWD/build/$preset/wineprefix"
  prefixes+=("$prefix")
  scripts/wine-prefix.sh ensure "$prefix"
  echo "== $preset: tests"
  if [[ $preset == clang* ]]; then
    ctest --preset "$preset-ci"
    continue
  fi
  ctest --preset "$preset" --output-junit ctest-junit.xml
  # The Windows test kit of this build, run with nothing but itself in a fresh prefix, against
  # ctest's results for the same programs.
  echo "== $preset: the Windows test kit"
  cmake --build --preset "$preset" --target test_kit >/dev/null
  scripts/kit-test.sh "$(cat "build/$preset/test-kit-zip.txt")" "build/$preset/ctest-junit.xml" --quick
done
