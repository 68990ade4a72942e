#!/usr/bin/env bash
# SKControl.hpp as C++ hosts compile it: no warning under -Wall -Wextra -pedantic -Wold-style-cast
# -Wuseless-cast in C++17 and C++20; without exceptions the forms taking std::error_code& build and
# a throwing form stops with the header's message; C++14 stops with the header's #error.
#   CppHeaderFormsTest.sh CXX INCLUDE_DIR SOURCE
set -uo pipefail
cxx=$1
include=$2
source=$3
strict=(-Wall -Wextra -pedantic -Wold-style-cast -Wuseless-cast -Werror)
status=0
fail() { echo "FAIL: $*"; status=1; }

for std in c++17 c++20; do
  "$cxx" -std=$std -I"$include" "${strict[@]}" -DUSE_THROWING -fsyntax-only "$source" || fail "warnings or errors under -std=$std"
done
"$cxx" -std=c++17 -fno-exceptions -I"$include" "${strict[@]}" -fsyntax-only "$source" \
  || fail "the forms taking std::error_code& do not build without exceptions"
out=$("$cxx" -std=c++17 -fno-exceptions -I"$include" -DUSE_THROWING -fsyntax-only "$source" 2>&1)
grep -q "exceptions are off (-fno-exceptions), so the throwing forms are unavailable" <<<"$out" \
  || fail "a throwing form without exceptions does not stop with the header's message: $out"
out=$("$cxx" -std=c++14 -I"$include" -fsyntax-only "$source" 2>&1)
first=$(grep -m1 "error" <<<"$out")
grep -q "SKControl.hpp needs C++17" <<<"$first" || fail "C++14's first error is not the header's #error: $first"
[ $status -eq 0 ] && echo "SKControl.hpp: every form as expected"
exit $status
