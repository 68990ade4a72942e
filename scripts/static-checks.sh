#!/usr/bin/env bash
# Static checks of the library's code (src/): cppcheck, then clang-tidy with the checks of
# .clang-tidy, both for the 32-bit MinGW-w64 target with its own headers. Any finding fails.
#   scripts/static-checks.sh [FILE.cpp ...]     (default: every .cpp under src/)
set -euo pipefail
cd "$(dirname "$0")/.."

triple=i686-w64-mingw32
gcc_inc=$(ls -d /usr/lib/gcc/$triple/*-posix/include 2>/dev/null | sort -V | tail -1)
sys_inc=/usr/$triple/include
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
for need in cppcheck "$tidy" "$gcc_inc" "$sys_inc"; do
  if [ -z "$need" ] || ! { [ -e "$need" ] || command -v "$need" >/dev/null; }; then
    echo "static-checks: missing ${need:-clang-tidy} (run scripts/setup.sh)" >&2
    exit 2
  fi
done

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find src -name '*.cpp' | sort)
fi

# The same definitions as the build (CMakeLists.txt); SKCONTROL_BUILD as for the DLL.
defines=(-DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DSKCONTROL_BUILD)

status=0
echo "== cppcheck (${#files[@]} files)"
# missingIncludeSystem: the system headers are left out on purpose (cppcheck reads the
# Windows API from its windows library instead), so it would only report that.
cppcheck --std=c++17 --language=c++ --platform=win32A --library=windows \
  --enable=warning,style,performance,portability,information \
  --suppress=missingIncludeSystem --inline-suppr --error-exitcode=1 -q \
  -Isrc -Iinclude "${defines[@]}" "${files[@]}" || status=1

echo "== clang-tidy (${#files[@]} files)"
# -nostdinc: only the MinGW-w64 C++ library and Windows headers, never the host's.
"$tidy" --quiet "${files[@]}" -- --target=$triple -std=c++17 -nostdinc \
  -isystem "$gcc_inc/c++" -isystem "$gcc_inc/c++/$triple" -isystem "$gcc_inc/c++/backward" \
  -isystem "$gcc_inc" -isystem "$gcc_inc-fixed" -isystem "$sys_inc" \
  -Isrc -Iinclude "${defines[@]}" \
  2> >(grep -v -E '^[0-9]+ warnings? (generated|treated as errors?)|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2) \
  || status=1

if [ $status -eq 0 ]; then echo "== static checks clean"; else echo "== static checks FAILED" >&2; fi
exit $status
