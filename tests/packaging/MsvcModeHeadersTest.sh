#!/usr/bin/env bash
# Each public header of include/ compiles alone as C and as C++ the way an MSVC build sees it:
# clang in MSVC mode (Microsoft ABI, _MSC_VER, -fms-extensions) for 32- and 64-bit x86, syntax
# only, every warning of -Wall -Wextra an error.
#   MsvcModeHeadersTest.sh CLANG INCLUDE_DIR
# SKDeviceManager.h, widl's output, is not among them: it includes <windows.h> and <ole2.h>, which
# only the Windows SDK provides for MSVC mode (the MinGW headers define __attribute__ away for a
# compiler that is not GCC, which breaks clang's own intrinsics headers). The Windows workflow
# compiles it with MSVC itself.
set -euo pipefail
clang=${1:?clang}
include=${2:?include folder}
failed=0
headers=("$include"/*.h)
[ -e "${headers[0]}" ] || { echo "no headers in $include" >&2; exit 1; }
for target in i686-pc-windows-msvc x86_64-pc-windows-msvc; do
  for lang in c c++; do
    for header in "${headers[@]}"; do
      name=$(basename "$header")
      if ! out=$(printf '#include <%s>\n' "$name" |
                 "$clang" --target="$target" -x "$lang" -fms-extensions -fms-compatibility -fsyntax-only \
                   -Wall -Wextra -Werror -I"$include" - 2>&1); then
        echo "FAIL $target $lang $name:"
        echo "$out"
        failed=1
      else
        echo "ok   $target $lang $name"
      fi
    done
  done
done
exit "$failed"
