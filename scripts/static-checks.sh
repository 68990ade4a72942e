#!/usr/bin/env bash
# Static checks of the project's own code (src/, tools/, samples/): cppcheck, then clang-tidy with the checks of
# .clang-tidy, both with the flags of a configured build (its compile_commands.json) for its
# MinGW-w64 target and headers. Any finding fails.
#   scripts/static-checks.sh [-p BUILD_DIR] [FILE.cpp ...]
#     BUILD_DIR  a configured build folder (default build/ci32)
#     FILE.cpp   files to check (default: every .cpp under src/, tools/ and samples/ that the build
#                compiles)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/ci32
if [ "${1:-}" = "-p" ]; then
  build=$2
  shift 2
fi
build=$(cd "$build" 2>/dev/null && pwd) || { echo "static-checks: no build folder ${build}" >&2; exit 2; }
db=$build/compile_commands.json
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
for need in cppcheck "$tidy" "$db" python3; do
  if [ -z "$need" ] || ! { [ -e "$need" ] || command -v "$need" >/dev/null; }; then
    echo "static-checks: missing ${need:-clang-tidy} (run scripts/setup.sh, configure the build)" >&2
    exit 2
  fi
done

# The build's compiler names the target, and tells where its own C++ headers are.
cxx=$(python3 -c 'import json,shlex,sys; print(shlex.split(json.load(open(sys.argv[1]))[0]["command"])[0])' "$db")
triple=$(basename "$cxx" | sed -E 's/-(g\+\+|gcc|c\+\+)(-.*)?$//')
gcc_inc=$("$cxx" -print-file-name=include)
sys_inc=/usr/$triple/include

# The folders of the project's own code, under the same rules.
roots=("$PWD/src" "$PWD/tools" "$PWD/samples")
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(python3 -c '
import json, sys
roots = tuple(root + "/" for root in sys.argv[2:])
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if f.startswith(roots) and f.endswith(".cpp"):
        print(f)' "$db" "${roots[@]}" | sort -u)
fi

status=0
# The rooms below the control object never reach up: no include of the exports or the control
# object under src/client, src/settings or src/device (only src/views and src/exports look down
# on them all).
echo "== layering"
if grep -rsnE '#[[:space:]]*include[[:space:]]*"(exports|control|views)/' src/client src/settings src/device src/common; then
  echo "static-checks: a room includes a header of a layer above it (above)" >&2
  status=1
fi

echo "== cppcheck (${#files[@]} files)"
# missingIncludeSystem: the system headers are left out on purpose (cppcheck reads the
# Windows API from its windows library instead), so it would only report that.
filters=()
for f in "${files[@]}"; do filters+=("--file-filter=$(realpath --relative-to=. "$f")"); done
cppcheck --project="$(realpath --relative-to=. "$db")" "${filters[@]}" --std=c++17 --language=c++ --platform=win32A --library=windows \
  --enable=warning,style,performance,portability,information \
  --suppress=missingIncludeSystem --inline-suppr --error-exitcode=1 -q || status=1

echo "== clang-tidy (${#files[@]} files) for $triple"
# -nostdlibinc: only the MinGW-w64 C++ library and Windows headers, never the host's; clang's own
# builtin headers stand in for GCC's (whose intrinsics clang does not know). The build's -Werror
# is for the compiler; clang-tidy's own findings fail through .clang-tidy.
extra=(--extra-arg-before=--target=$triple --extra-arg=-nostdlibinc --extra-arg=-Wno-error)
for dir in "$gcc_inc/c++" "$gcc_inc/c++/$triple" "$gcc_inc/c++/backward" "$sys_inc"; do
  extra+=("--extra-arg=-isystem$dir")
done
# Headers count only when they lie in this checkout's own folders (not a generated one under
# build/, even when the checkout itself lies below a folder named src).
alternatives=()
for root in "${roots[@]}"; do
  alternatives+=("$(printf '%s' "$root" | sed 's/[][\\.^$*+?(){}|]/\\&/g')")
done
header_filter="^($(IFS='|'; echo "${alternatives[*]}"))/"
"$tidy" --quiet -p "$build" "--header-filter=$header_filter" "${extra[@]}" "${files[@]}" \
  2> >(grep -v -E '^[0-9]+ warnings? (generated|treated as errors?)|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2) \
  || status=1

if [ $status -eq 0 ]; then echo "== static checks clean"; else echo "== static checks FAILED" >&2; fi
exit $status
