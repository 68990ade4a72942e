# Sourced by the scripts that start Windows programs under Wine (the build's wine-run, the demo's
# session, the prefix's set-up).
#
# Wine's start.exe, which launches every program `wine` is given, sometimes gets ERROR_INTERNAL_ERROR
# from CreateProcess before anything of the program ran (about once in 10^4 launches on two loaded
# cores). It then writes only these lines to its output and exits 1. Such a program is started once
# more; any other failure stands.
wine_refusal_text=$'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.'

# wine_refused STATUS FILE: whether a launch that exited with STATUS and wrote FILE was that refusal.
wine_refused() {
  [ "$1" -eq 1 ] && [ "$(tr -d '\r' <"$2")" = "$wine_refusal_text" ]
}

# wine_refusal_said PROGRAM: the line on stderr that says a program is started once more.
wine_refusal_said() {
  echo "$(basename "$0"): Wine refused to start $1 (ERROR_INTERNAL_ERROR) before it ran; starting it again" >&2
}

# wine_into FILE ARGS...: `wine ARGS...` with no input and its output (both streams) in FILE, a file
# rather than a pipe, since a program it starts keeps that output for as long as it runs. Started
# once more after that refusal; the status is the last launch's.
wine_into() {
  local file=$1 status=0
  shift
  wine "$@" </dev/null >"$file" 2>&1 || status=$?
  if wine_refused "$status" "$file"; then
    wine_refusal_said "$1"
    status=0
    wine "$@" </dev/null >"$file" 2>&1 || status=$?
  fi
  return "$status"
}
