# Sourced by the tests that run what the bundle's README tells its users to run.
#   readme_block README HEADING [N]
#     The lines of the N-th fenced code block (default: the first) below the heading line HEADING
#     (as written, e.g. "### Setting up"), before the next heading. Fails when there is none.
readme_block() {
  local lines
  lines=$(awk -v heading="$2" -v want="${3:-1}" '
    /^```/ {
      if (fence) { fence = 0; if (inside && n == want) exit; next }
      fence = 1; if (inside) n++; next
    }
    !fence && /^#/ { inside = ($0 == heading); next }
    inside && fence && n == want { print }' "$1")
  if [ -z "$lines" ]; then
    echo "FAIL: no code block $3 below \"$2\" in $1" >&2
    return 1
  fi
  printf '%s\n' "$lines"
}

#   run_at_prompt WINE_RUN LOG LINE
#     Runs LINE as typed at a Windows prompt (cmd /c) in the current folder, its output to LOG
#     (through a file: a client left running would hold a pipe) and then shown. Its exit status.
run_at_prompt() {
  local status=0
  echo "> $3"
  "$1" cmd /c "$3" </dev/null >"$2" 2>&1 || status=$?
  cat "$2"
  return $status
}
