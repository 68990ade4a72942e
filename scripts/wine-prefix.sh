#!/usr/bin/env bash
# Manages the private Wine prefix of one build folder.
#   wine-prefix.sh ensure PREFIX   create the prefix if needed, make sure its server and desktop run
#   wine-prefix.sh stop PREFIX     stop the prefix's server (and every program still running in it)
# Everything Wine starts here has its output sent to /dev/null: a server or desktop process that
# inherited a pipe would keep the caller's output open long after the caller is done.
set -euo pipefail

cmd=${1:?usage: wine-prefix.sh ensure|stop PREFIX}
export WINEPREFIX=${2:?prefix folder}
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them and there is no network to fetch them from.
export WINEDLLOVERRIDES="mscoree,mshtml="

# fd 9 holds the prefix lock; nothing started here may inherit it, or the lock outlives us.
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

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
  quiet wineserver -k || true
  quiet wineserver -w || true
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
      quiet wineserver -k || true
      quiet wineserver -w || true
    fi
    ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac
