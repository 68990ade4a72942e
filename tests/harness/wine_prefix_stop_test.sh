#!/usr/bin/env bash
# wine-prefix.sh stop, given a prefix path relative to the current folder, must leave no server of
# that prefix running. A server of a prefix of its own is started here, so the suite's is untouched.
#   wine_prefix_stop_test.sh WINE_PREFIX_SH WORK_FOLDER
set -u
script=$1
work=$2
prefix_name="stop-test-prefix.$$"
prefix="$work/$prefix_name"
fail() { echo "FAIL: $*" >&2; WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1; rm -rf "$prefix"; exit 1; }

mkdir -p "$prefix"
WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || fail "could not start a server for $prefix"

cd "$work" || fail "no folder $work"
"$script" stop "$prefix_name" || fail "stop exited with status $?"

# `wineserver -k` exits 1 without a word when no server of the prefix runs, 0 when it ended one.
out=$(WINEPREFIX="$prefix" wineserver -k 2>&1)
status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] || fail "a server of $prefix still ran after stop (-k: status $status, '$out')"

# Stopping a prefix whose server is not running, or that does not exist, is not an error.
"$script" stop "$prefix_name" || fail "a second stop exited with status $?"
rm -rf "$prefix"
"$script" stop "$prefix_name" || fail "stop of a missing prefix exited with status $?"
echo "ok"
