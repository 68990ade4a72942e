#!/usr/bin/env bash
# Runs the quick tests of one build many times at full parallelism, to show a flaky test.
#   scripts/stress.sh [PRESET] [RUNS]    default: ci32, 10 runs, -j equal to the core count
# Prints each run's time and failures; exits non-zero when any run had a failure or a run took
# more than twice the median time (a stall is a fault too).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-ci32}
runs=${2:-10}
jobs=$(nproc)
build="$PWD/build/$preset"

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
scripts/wine-prefix.sh ensure "$build/wineprefix"
trap 'scripts/wine-prefix.sh stop "$build/wineprefix"' EXIT

logdir="$build/stress"
mkdir -p "$logdir"
times=()
failed_runs=0
for ((i = 1; i <= runs; i++)); do
  log="$logdir/run-$i.log"
  start=$(date +%s.%N)
  status=0
  (cd "$build" && ctest -LE 'slow|bench|soak' -j"$jobs" --timeout 600 --output-on-failure) >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  times+=("$t")
  failures=$(grep -E '^\s+[0-9]+ - .* \((Failed|SEGFAULT|Timeout|Exception|Child aborted|Not Run)' "$log" || true)
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    echo "run $i: ${t} s, FAILED (log: $log)"
    [ -n "$failures" ] && echo "$failures" | sed 's/^/    /'
  else
    echo "run $i: ${t} s, ok"
  fi
done

median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)
echo "$preset: $runs runs at -j$jobs, $failed_runs failed; median ${median} s, slowest ${slowest} s"
stalled=$(awk -v s="$slowest" -v m="$median" 'BEGIN { print (s > 2 * m) ? 1 : 0 }')
if [ "$stalled" -eq 1 ]; then
  echo "the slowest run took more than twice the median" >&2
fi
[ "$failed_runs" -eq 0 ] && [ "$stalled" -eq 0 ]
