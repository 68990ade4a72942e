#!/usr/bin/env bash
# The build's wine-run and the scripts' wine_into start a program again, at most twice, only when
# Wine refused it with ERROR_INTERNAL_ERROR before it ran; every other failure, and a program of its own that
# fails, is reported as it is. A stand-in for `wine` plays each case and counts how often it was
# asked; anything else goes to the real one.
#   wine_run_retry_test.sh WINE_RUN WINE_REFUSAL_SH WORK_FOLDER
set -u
wine_run=$1
refusal_sh=$2
work=$(mktemp -d "$3/wine-run-retry.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

real_wine=$(command -v wine)
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<STANDIN
#!/usr/bin/env bash
refusal() { printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: %s\r\n\n' "\$1"; }
case "\$1" in
  case-*) ;;
  *) exec "$real_wine" "\$@" ;;
esac
calls=\$((\$(cat "$work/calls" 2>/dev/null || echo 0) + 1))
echo "\$calls" >"$work/calls"
case "\$1:\$calls" in
  case-refused-once:1 | case-refused-twice:[12] | case-refused-thrice:*) refusal 'Internal error.'; exit 1 ;;
  case-refused-once:* | case-refused-twice:*) echo "ran"; exit 0 ;;
  case-not-found:*) refusal 'File not found.'; exit 1 ;;
  case-says-it-too:*) refusal 'Internal error.'; echo "and more of its own"; exit 1 ;;
  case-other-status:*) refusal 'Internal error.'; exit 3 ;;
esac
STANDIN
chmod +x "$work/bin/wine"

# case, wine-run's expected exit status, expected launches, lines on stderr that say it started again
cases=(
  "case-refused-once 0 2 1"
  "case-refused-twice 0 3 2"
  "case-refused-thrice 1 3 2"
  "case-not-found 1 1 0"
  "case-says-it-too 1 1 0"
  "case-other-status 3 1 0"
)
# wine_into, as the scripts call it; the program's output is shown once it has ended.
wine_into_runner() {
  bash -c 'source "$1"; f=$(mktemp); wine_into "$f" "$2"; s=$?; cat "$f"; rm -f "$f"; exit $s' _ "$refusal_sh" "$1"
}

for runner in "$wine_run" wine_into_runner; do
  for row in "${cases[@]}"; do
    read -r case_name want_status want_calls want_said <<<"$row"
    rm -f "$work/calls"
    out=$(PATH="$work/bin:$PATH" "$runner" "$case_name" 2>"$work/stderr")
    status=$?
    name="$(basename "$runner") $case_name"
    calls=$(cat "$work/calls" 2>/dev/null || echo 0)
    said=$(grep -c "$case_name (error 1359, ERROR_INTERNAL_ERROR) before it ran; starting it again" "$work/stderr")
    [ "$status" = "$want_status" ] || fail "$name: exit status $status, wanted $want_status"
    [ "$calls" = "$want_calls" ] || fail "$name: launched $calls time(s), wanted $want_calls"
    [ "$said" = "$want_said" ] || fail "$name: stderr says started again: $said, wanted $want_said ($(cat "$work/stderr"))"
    if [ "$want_status" = 0 ]; then
      [ "$(printf '%s\n' "$out" | tail -n 1)" = "ran" ] || fail "$name: the program's own output did not come through: '$out'"
    fi
  done
done
[ "$failures" -eq 0 ] && echo "ok"
[ "$failures" -eq 0 ]
