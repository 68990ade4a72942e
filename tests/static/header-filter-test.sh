#!/usr/bin/env bash
# The static checks judge the headers of the checkout's own src/ only, wherever the checkout lies:
# a checkout below a folder named "src" (~/src/skcontrol) must not take in the headers that the build
# generates. A small checkout made in a temporary folder .../src/clone: one source file that includes
# a generated header with a reserved identifier (must pass), then the same header under src/ (must
# fail, or the first case proves nothing).
#   header-filter-test.sh SOURCE_DIR CXX
set -euo pipefail
source_dir=$1
cxx=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
clone=$tmp/src/clone
mkdir -p "$clone/scripts" "$clone/src" "$clone/build/x/generated"
cp "$source_dir/scripts/static-checks.sh" "$clone/scripts/"
cp "$source_dir/.clang-tidy" "$clone/"

bad='#pragma once
int __reserved_name;'
printf '%s\n' "$bad" >"$clone/build/x/generated/Generated.h"
make_source() {
  printf '#include <cstddef>\n#include "%s"\nint UseIt() { return __reserved_name; }\n' "$1" >"$clone/src/Unit.cpp"
  python3 - "$clone" "$cxx" <<'PY'
import json, sys
clone, cxx = sys.argv[1:]
json.dump([{"directory": clone + "/build/x",
            "command": f"{cxx} -std=c++17 -I{clone}/build/x/generated -I{clone}/src -c {clone}/src/Unit.cpp",
            "file": clone + "/src/Unit.cpp"}],
          open(clone + "/build/x/compile_commands.json", "w"))
PY
}

make_source Generated.h
if ! bash "$clone/scripts/static-checks.sh" -p "$clone/build/x" >"$tmp/generated.log" 2>&1; then
  cat "$tmp/generated.log"
  echo "FAIL: a generated header below a folder named src was judged as the project's own" >&2
  exit 1
fi

printf '%s\n' "$bad" >"$clone/src/Own.h"
make_source Own.h
if bash "$clone/scripts/static-checks.sh" -p "$clone/build/x" >"$tmp/own.log" 2>&1; then
  cat "$tmp/own.log"
  echo "FAIL: a reserved identifier in a header of src/ passed the static checks" >&2
  exit 1
fi
grep -q 'bugprone-reserved-identifier' "$tmp/own.log" || { cat "$tmp/own.log"; echo "FAIL: the header of src/ failed for another reason" >&2; exit 1; }
echo "header filter: generated header left out, own header judged"
