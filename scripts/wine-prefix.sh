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
source "$(dirname "${BASH_SOURCE[0]}")/wine-refusal.sh"
# A Windows program, quietly, started once more after Wine's refusal to start it.
quiet_wine() {
  local output status=0
  output=$(mktemp)
  wine_into "$output" "$@" 9>&- || status=$?
  rm -f "$output"
  return "$status"
}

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

# A prefix made from nothing (about 1.3 GB, 10 s): the template of every build's prefix.
init_prefix() {
  mkdir -p "$WINEPREFIX"
  quiet wineboot -i
  # Headless windows: without this, CreateWindow fails and no window is ever found.
  quiet_wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
  # A crashing test must end, not wait for a click in a debugger nobody sees.
  quiet_wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  for view in 32 64; do
    quiet_wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f /reg:$view || true
  done
  # The driver setting is read when the desktop starts; the one wineboot started predates it.
  stop_server
  touch "$WINEPREFIX/.skcontrol-ready"
}

# The Wine system files (programs, DLLs, code pages, themes), copied into each prefix by wineboot
# and never written after that.
shared_files_re='\./drive_c/(windows|Program Files|Program Files \(x86\))/.*\.(dll|exe|drv|sys|ocx|acm|cpl|tlb|nls|vxd|com|ax|ds|msstyles)'

# A build's prefix is a copy of one template per user and Wine version, made once under its own
# lock. The system files are hard links to the template's; everything Wine writes (the registry
# *.reg files, drive_c/users, ini files, ...) is a real copy, so builds stay apart. Automatic
# updates are turned off in the copy: an update after a Wine upgrade would rewrite the shared
# files in place.
create_prefix() {
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/skcontrol
  local version
  version=$(wine --version 2>&1) || { echo "wine-prefix.sh: wine --version failed: $version" >&2; return 1; }
  local template=$cache/wine-template-${version//[^A-Za-z0-9.]/_}
  mkdir -p "$cache"
  (
    flock 8
    if [ ! -f "$template/.skcontrol-ready" ]; then
      rm -rf "$template"
      # fd 8 holds the template lock; the Wine programs started here must not inherit it.
      (export WINEPREFIX=$template; init_prefix) 8>&-
    fi
  ) 8>"$template.lock"
  [ -f "$template/.skcontrol-ready" ] || { echo "wine-prefix.sh: no Wine prefix template in $template" >&2; return 1; }

  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  local dest
  dest=$(cd "$WINEPREFIX" && pwd)
  if ! (cd "$template" &&
        find . -mindepth 1 -type d -print0 | (cd "$dest" && xargs -0r mkdir -p) &&
        find . -regextype posix-extended ! -type d -iregex "$shared_files_re" -print0 |
          xargs -0r cp -l --parents -t "$dest" &&
        find . -regextype posix-extended ! -type d ! -iregex "$shared_files_re" ! -name .skcontrol-ready -print0 |
          xargs -0r cp -a --parents -t "$dest"); then
    echo "wine-prefix.sh: copying the template $template into $WINEPREFIX failed" >&2
    rm -rf "$WINEPREFIX"
    return 1
  fi
  echo disable >"$WINEPREFIX/.update-timestamp"
  echo "$version" >"$WINEPREFIX/.skcontrol-ready"
}

case $cmd in
  ensure)
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/.skcontrol-ready" ] || create_prefix
    # Exit status 0: a new persistent server was started, so bring its desktop up once.
    if quiet setsid wineserver -p; then
      quiet_wine wineboot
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
