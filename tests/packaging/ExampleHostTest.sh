#!/usr/bin/env bash
# The bundle's example host as a user meets it: the ZIP unpacked into a folder of its own, the
# README's set-up run, the example built with the README's MinGW line and its pkg-config line (read
# from the README and run as they stand) and with find_package (as the README's cross-compiling
# note says), each run under Wine against the bundle's own sample client and device manager; then
# the README's undo, after which the example names the causes of the calls that now fail.
#   ExampleHostTest.sh ZIP WORK WINE_RUN TOOLCHAIN
set -euo pipefail
zip=$1
work=$2
run=$3
toolchain=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/readme-blocks.sh"

unpack_bundle "$zip" "$work"
readme=$root/README.md
log=$work/prompt.log
cd "$root"

# The names of the settings, from the bundle's own header.
mapfile -t settings < <(sed -n 's/^ *X([0-9]*, *\([A-Za-z]*\),.*/\1/p' include/SKControlParams.h)
[ ${#settings[@]} -gt 0 ] || fail "no settings in include/SKControlParams.h"

# Runs the example host (a Windows command line, at a prompt in the bundle's folder) and checks
# its exit status and that it said what a host that succeeded says.
expect_success() {
  run_at_prompt "$run" "$log" "$1" || fail "$1 exited with $?"
  for name in "${settings[@]}"; do
    grep -q "^setting [0-9]* $name = " "$log" || fail "$1 did not show the setting $name"
  done
  grep -q "^device (index 0): active" "$log" || fail "$1 did not show the device's state"
  grep -q "^client stopped" "$log" || fail "$1 did not stop the client"
  grep -q "^every call succeeded" "$log" || fail "$1 did not finish"
}

run_block_at_prompt "$run" "$log" "$readme" "### Setting up"

# The README's MinGW line, exactly as it stands there.
readme_one_line build "$readme" "### The example host" 1 "build line"
echo "\$ $build"
bash -c "$build" || fail "the README's build line failed"
readme_one_line runs "$readme" "### The example host" 2 "line that runs the example"
expect_success "$runs"

# The README's pkg-config line as it stands, with no pkg-config setting of the environment: the
# flags of the bundle's .pc file name this unpacked bundle's own folders, wherever it lies.
pkg_config() { env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR "$@"; }
for flag in $(pkg_config PKG_CONFIG_PATH=lib/pkgconfig pkg-config --cflags --libs skcontrol); do
  case $flag in
    -I*) [ "$(realpath "${flag#-I}")" = "$(realpath "$root")/include" ] || fail "the .pc file's $flag is not the bundle's include/" ;;
    -L*) [ "$(realpath "${flag#-L}")" = "$(realpath "$root")/lib" ] || fail "the .pc file's $flag is not the bundle's lib/" ;;
  esac
done
readme_one_line pc_build "$readme" "### Building it with pkg-config" 1 "pkg-config build line"
rm -f bin/host.exe
echo "\$ $pc_build"
pkg_config bash -c "$pc_build" || fail "the README's pkg-config build line failed"
[ -f bin/host.exe ] || fail "the README's pkg-config line made no bin/host.exe"
expect_success "$runs"

# The C++ host: the README's C++ line as it stands, and its run line. It waits on the client's
# process handle and prints the client's exit code.
expect_cpp_success() {
  expect_success "$1"
  grep -q "^client exit code " "$log" || fail "$1 did not read the client's exit code through its handle"
}
readme_one_line cpp_build "$readme" "### The C++ example host" 1 "C++ build line"
echo "\$ $cpp_build"
bash -c "$cpp_build" || fail "the README's C++ build line failed"
readme_one_line cpp_runs "$readme" "### The C++ example host" 2 "line that runs the C++ example"
expect_cpp_success "$cpp_runs"

# find_package: with a toolchain that searches packages only below its roots, the bundle as a
# prefix is not found, and the package's folder is.
echo "\$ cmake -S examples (CMAKE_PREFIX_PATH only)"
if cmake -S examples -B "$work/prefix-only" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$root" \
  >"$work/prefix-only.log" 2>&1; then
  fail "with CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY, CMAKE_PREFIX_PATH found the package after all"
fi
grep -q "SKControl" "$work/prefix-only.log" || fail "the failed configure did not name SKControl: $(cat "$work/prefix-only.log")"
echo "\$ cmake -S examples -DSKControl_DIR=<bundle>/lib/cmake/SKControl"
cmake -S examples -B "$work/example-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DSKControl_DIR="$root/lib/cmake/SKControl" "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror" \
  "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure with SKControl_DIR"; }
cmake --build "$work/example-build" || fail "the example's CMake build"
[ -f "$work/example-build/SKControl.dll" ] && [ -f "$work/example-build/Skarlo.exe" ] ||
  fail "the example's build did not put SKControl.dll and Skarlo.exe beside the host"
(cd "$work/example-build" && expect_success "host.exe")
(cd "$work/example-build" && expect_cpp_success "host-cpp.exe")

run_block_at_prompt "$run" "$log" "$readme" "### Undoing the set-up"
# Without the settings and the device manager, the host says why each call failed.
expect_failure_at_prompt "$run" "$log" "$runs"
grep -q "^SKControlGetParamNumber(0) failed: SETTINGS_KEY (cause 10, " "$log" || fail "no SETTINGS_KEY reported"
grep -q "^SKControlIsDeviceActive failed: DEVICE_MANAGER_CREATE (cause 31, system code 0x80040154)" "$log" ||
  fail "no DEVICE_MANAGER_CREATE reported"
expect_failure_at_prompt "$run" "$log" "$cpp_runs"
grep -q "^setting 0 LocateServiceTimeout: SETTINGS_KEY: .* (cause 10, " "$log" || fail "the C++ host reported no SETTINGS_KEY"
grep -q "^SKControlIsDeviceActive failed: DEVICE_MANAGER_CREATE: .* (cause 31, system code 0x80040154)" "$log" ||
  fail "the C++ host reported no DEVICE_MANAGER_CREATE"
echo "the example hosts (C and C++) built both ways and ran against the bundle's samples"
