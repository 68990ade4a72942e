# Sourced by the scripts that start Windows programs under Wine (the build's wine-run, the demo's
# session, the prefix's set-up).
#
# Wine's start.exe, which launches every program `wine` is given, sometimes gets ERROR_INTERNAL_ERROR
# from CreateProcess before anything of the program ran (about once in 10^4 launches on two loaded
# cores). It then writes only these lines to its output and exits 1. Such a program is started
# again, at most $wine_refusal_retries times; any other failure stands.
wine_refusal_retries=2
wine_refusal_text=$'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.'

# wine_refused STATUS FILE: whether a launch that exited with STATUS and wrote FILE was that refusal.
wine_refused() {
  [ "$1" -eq 1 ] && [ "$(tr -d '\r' <"$2")" = "$wine_refusal_text" ]
}

# wine_refusal_said PROGRAM RETRY: the line on stderr that says a program is started again.
wine_refusal_said() {
  echo "$(basename "$0"): Wine refused to start $1 (error 1359, ERROR_INTERNAL_ERROR) before it ran; starting it again ($2 of $wine_refusal_retries)" >&2
}

# wine_into FILE ARGS...: `wine ARGS...` with no input and its output (both streams) in FILE, a file
# rather than a pipe, since a program it starts keeps that output for as long as it runs. Started
# again after that refusal; the status is the last launch's.
wine_into() {
  local file=$1 status=0 retry
  shift
  wine "$@" </dev/null >"$file" 2>&1 || status=$?
  for retry in $(seq "$wine_refusal_retries"); do
    wine_refused "$status" "$file" || break
    wine_refusal_said "$1" "$retry"
    status=0
    wine "$@" </dev/null >"$file" 2>&1 || status=$?
  done
  return "$status"
}
