#!/usr/bin/env bash
# Manages the private Wine prefix of one build folder.
#   wine-prefix.sh ensure PREFIX   create the prefix if needed, make sure its server and desktop run
#   wine-prefix.sh stop PREFIX     stop the prefix's server (and every program still running in it)
# Everything Wine starts here has its output sent to /dev/null: a server or desktop process that
# inherited a pipe would keep the caller's output open long after the caller is done.
set -euo pipefail

cmd=${1:?usage: wine-prefix.sh ensure|stop PREFIX}
# Wine takes only absolute prefix paths; a relative one would make every call below fail.
WINEPREFIX=$(realpath -m -- "${2:?prefix folder}")
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them and there is no network to fetch them from.
export WINEDLLOVERRIDES="mscoree,mshtml="

# fd 9 holds the prefix lock; nothing started here may inherit it, or the lock outlives us.
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

# The server of this prefix, if one runs: wineserver works in a folder named after the device and
# inode of the prefix folder, so its cwd tells which prefix it serves.
server_pids() {
  [ -d "$WINEPREFIX" ] || return 0
  local id p
  id=$(stat -c 'server-%D-' "$WINEPREFIX")$(printf '%x' "$(stat -c %i "$WINEPREFIX")")
  for p in $(pgrep -x 'wineserver|wineserver64|wineserver32' || true); do
    case $(readlink "/proc/$p/cwd" 2>/dev/null) in
      */"$id") echo "$p" ;;
    esac
  done
}

# Stops the server of this prefix and waits for it. `wineserver -k` exits 1 without a word when no
# server runs; anything it says is a real failure and is reported.
stop_server() {
  local out status=0
  out=$(wineserver -k 2>&1 </dev/null 9>&-) || status=$?
  if [ -n "$out" ] || [ "$status" -gt 1 ]; then
    echo "wine-prefix.sh: wineserver -k failed for $WINEPREFIX (status $status): $out" >&2
    return 1
  fi
  out=$(wineserver -w 2>&1 </dev/null 9>&-) || {
    echo "wine-prefix.sh: wineserver -w failed for $WINEPREFIX: $out" >&2
    return 1
  }
  local left
  left=$(server_pids)
  if [ -n "$left" ]; then
    echo "wine-prefix.sh: the server of $WINEPREFIX still runs (pid $left)" >&2
    return 1
  fi
}

create_prefix() {
  mkdir -p "$WINEPREFIX"
  quiet wineboot -i
  # Headless windows: without this, CreateWindow fails and no window is ever found.
  quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
  # A crashing test must end, not wait for a click in a debugger nobody sees.
  quiet wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  for view in 32 64; do
    quiet wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f /reg:$view || true
  done
  # The driver setting is read when the desktop starts; the one wineboot started predates it.
  stop_server
  touch "$WINEPREFIX/.skcontrol-ready"
}

case $cmd in
  ensure)
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/.skcontrol-ready" ] || create_prefix
    # Exit status 0: a new persistent server was started, so bring its desktop up once.
    if quiet setsid wineserver -p; then
      quiet wine wineboot
      # The desktop closes about a second after its last user ends, and the next GUI program
      # restarts it with that program's output pipe (the caller then waits for the desktop).
      # A hidden window program keeps it up until the server stops.
      setsid wine notepad.exe </dev/null >/dev/null 2>&1 9>&- &
    fi
    ;;
  stop)
    if [ -d "$WINEPREFIX" ]; then
      stop_server
    fi
    ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac
