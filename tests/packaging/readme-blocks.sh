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

#   readme_one_line VAR README HEADING N WHAT
#     Sets VAR to the one line of that block (as readme_block finds it); fails, naming WHAT,
#     unless the block holds exactly one line.
readme_one_line() {
  local -n readme_one_line_var=$1
  local readme_one_line_found
  mapfile -t readme_one_line_found < <(readme_block "$2" "$3" "$4")
  [ ${#readme_one_line_found[@]} -eq 1 ] || fail "expected one $5, found: ${readme_one_line_found[*]}"
  readme_one_line_var=${readme_one_line_found[0]}
}

#   fail MESSAGE...
fail() { echo "FAIL: $*" >&2; exit 1; }

#   unpack_bundle ZIP WORK
#     Unpacks the bundle ZIP into WORK/unpacked (WORK emptied first), as a user does, and sets root
#     to the bundle's folder.
unpack_bundle() {
  rm -rf "$2"
  mkdir -p "$2/unpacked"
  (cd "$2/unpacked" && cmake -E tar xf "$1")
  root=$(echo "$2"/unpacked/*/)
  root=${root%/}
}

#   run_block_at_prompt WINE_RUN LOG README HEADING
#     Runs each line of the first code block below HEADING at a Windows prompt; fails at the
#     first line that fails.
run_block_at_prompt() {
  local commands command
  mapfile -t commands < <(readme_block "$3" "$4")
  [ ${#commands[@]} -gt 0 ] || fail "no block below \"$4\" in $3"
  for command in "${commands[@]}"; do
    run_at_prompt "$1" "$2" "$command" || fail "$4: $command"
  done
}

#   expect_failure_at_prompt WINE_RUN LOG LINE
#     Runs LINE at a Windows prompt, which must fail (the set-up it needs is undone).
expect_failure_at_prompt() {
  if run_at_prompt "$1" "$2" "$3"; then
    fail "$3 succeeded without the set-up"
  fi
}
