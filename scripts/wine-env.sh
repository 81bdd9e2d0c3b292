#!/usr/bin/env bash
# An X display and a Wine prefix for running the stub under Wine.
#
#   scripts/wine-env.sh COMMAND [ARGS...]
#       runs COMMAND with one display and one prefix for all the Wine runs inside it (sets
#       KORVALIN_DISPLAY and KORVALIN_WINEPREFIX), then stops them: the fast way to run many
#       scenarios, e.g. scripts/wine-env.sh ctest --test-dir build/host -L wine
#
#   source scripts/wine-env.sh
#   wine_env_start        # DISPLAY and WINEPREFIX set, prefix ready; trap stops what was started
#   wine_env_lock         # this shell has the prefix for itself until it exits
#   wine_env_session d e  # a Wine session that knows drives D: and E: (link them now)
#   ... wine ...
#
# Environment:
#   KORVALIN_DISPLAY      an X server to reuse (":42" or "42"); it is left running, and so is the
#                         prefix's wineserver (for 60 s), which makes the next run fast.
#                         Without it, or when nothing answers there, an Xvfb of our own is
#                         started on a free display and stopped again, wineserver with it.
#   KORVALIN_WINEPREFIX   the prefix to use; default build/wine-prefix in the repository.
#                         Created on first use (about 15 s), under a lock, so parallel
#                         callers wait for one creation.
#
# Wine runs with LANG/LC_ALL=de_DE.UTF-8 (ANSI code page 1252), WINEDEBUG=-all, and windows
# unmanaged: without a window manager, managed windows cost 2 s each time one is hidden.

wine_env_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
_wine_env_xvfb_pid=
_wine_env_own_display=0
_wine_env_cleanups=()

# Runs CMD (a string) when the shell exits, before the display is stopped; last added runs first.
wine_env_on_exit() {
  _wine_env_cleanups+=("$1")
}

wine_env_stop() {
  local i
  for ((i = ${#_wine_env_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${_wine_env_cleanups[$i]}" || true
  done
  _wine_env_cleanups=()
  if [ "$_wine_env_own_display" = 1 ] && [ -n "${WINEPREFIX:-}" ]; then
    # The prefix's processes talk to our display: they go with it.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX/.korvalin-session"
  fi
  if [ -n "$_wine_env_xvfb_pid" ]; then
    kill "$_wine_env_xvfb_pid" 2>/dev/null || true
    wait "$_wine_env_xvfb_pid" 2>/dev/null || true
    _wine_env_xvfb_pid=
  fi
  _wine_env_own_display=0
}

# True when an X server accepts connections on display number $1.
_wine_env_display_alive() {
  [ -S "/tmp/.X11-unix/X$1" ] || return 1
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])' "/tmp/.X11-unix/X$1" 2>/dev/null
}

_wine_env_display() {
  local number=${KORVALIN_DISPLAY:-}
  number=${number#:}
  number=${number%%.*}
  if [ -n "$number" ] && _wine_env_display_alive "$number"; then
    export DISPLAY=":$number"
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 8>&- 9>&- &
  _wine_env_xvfb_pid=$!
  _wine_env_own_display=1
  local i
  for ((i = 0; i < 100; i++)); do
    number=$(tr -dc '0-9' <"$fdfile")
    [ -n "$number" ] && break
    kill -0 "$_wine_env_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$fdfile"
  if [ -z "$number" ]; then
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# What identifies the X server behind DISPLAY: a server restarted on the same number differs.
_wine_env_display_id() {
  local number=${DISPLAY#:}
  echo "$DISPLAY $(stat -c '%i.%Y' "/tmp/.X11-unix/X${number%%.*}" 2>/dev/null)"
}

# Raised whenever the settings below change, so existing prefixes take them up.
_wine_env_config=2

_wine_env_prefix_ready() {
  [ "$(cat "$WINEPREFIX/.korvalin-ready" 2>/dev/null)" = "$_wine_env_config" ]
}

_wine_env_create_prefix() {
  local lockfile="$WINEPREFIX.lock"
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 8
    _wine_env_prefix_ready && exit 0
    if [ -e "$WINEPREFIX/.korvalin-ready" ]; then
      echo "wine-env: updating the settings of $WINEPREFIX" >&2
      wineserver -k >/dev/null 2>&1 8>&- || true
    elif [ -e "$WINEPREFIX" ] && [ ! -e "$WINEPREFIX/.korvalin-creating" ]; then
      echo "wine-env: adopting the existing prefix $WINEPREFIX" >&2
    else
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      touch "$WINEPREFIX/.korvalin-creating"
      echo "wine-env: creating the Wine prefix $WINEPREFIX" >&2
      WINEARCH=win32 wineboot -i >/dev/null 2>&1 8>&- || { echo "wine-env: wineboot failed" >&2; exit 1; }
    fi
    # Unmanaged windows: no 2 s wait for a window manager whenever a window is hidden.
    # No crash dialog: a crashing program ends at once and its exit code says so.
    { wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f; } >/dev/null 2>&1 8>&- &&
      wineserver -w 8>&- || { echo "wine-env: cannot configure the prefix" >&2; exit 1; }
    # What C: holds of its own; everything else there belongs to a run.
    [ -e "$WINEPREFIX/.korvalin-drive-c-base" ] || ls -A "$WINEPREFIX/drive_c" >"$WINEPREFIX/.korvalin-drive-c-base"
    rm -f "$WINEPREFIX/.korvalin-creating" "$WINEPREFIX/.korvalin-session"
    echo "$_wine_env_config" >"$WINEPREFIX/.korvalin-ready"
  ) 8>"$lockfile"
}

wine_env_start() {
  trap wine_env_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export WINEPREFIX=${KORVALIN_WINEPREFIX:-$wine_env_repo/build/wine-prefix}
  export WINEDEBUG=-all LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
  export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
  unset WINEARCH
  _wine_env_display || return 1
  _wine_env_prefix_ready || _wine_env_create_prefix || return 1
}

# Takes the prefix for this shell alone (released when the shell exits).
wine_env_lock() {
  exec 9>"$WINEPREFIX.lock"
  flock 9
}

# Makes sure the prefix's Wine session (wineserver, explorer, mountmgr) fits this run, and
# sets wine_env_letters: the drive letters (besides c and z) that must be linked in
# dosdevices before Wine starts. Wine learns its drives when a session starts, so a session
# that did not know a letter the run needs is ended; one on another display (or left from a
# run that did not end cleanly) too. The letters only grow within a session.
#   wine_env_session LETTER...
wine_env_session() {
  local state=$WINEPREFIX/.korvalin-session id known=
  id=$(_wine_env_display_id)
  local line
  line=$(cat "$state" 2>/dev/null || true)
  if [ "${line%|*}" = "$id" ] && [ ! -e "$WINEPREFIX/.korvalin-dirty" ]; then
    known=${line##*|}
  fi
  local letter missing=0
  for letter in "$@"; do
    case " $known " in *" $letter "*) ;; *) missing=1 ;; esac
  done
  if [ -z "$known" ] || [ "$missing" = 1 ]; then
    wineserver -k >/dev/null 2>&1 9>&- || true
    wineserver -w >/dev/null 2>&1 9>&- || true
  fi
  wine_env_letters=$(printf '%s\n' $known "$@" | sort -u | tr '\n' ' ')
  echo "$id|$wine_env_letters" >"$state"
  if [ "$_wine_env_own_display" = 0 ]; then
    # Kept for the next run on the same display. Like every Wine process it must not inherit
    # the lock, or the lock would live as long as the server.
    wineserver -p60 >/dev/null 2>&1 9>&- || true
  fi
}

# Run as a command: one environment around COMMAND.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
  fi
  wine_env_start
  export KORVALIN_DISPLAY=$DISPLAY KORVALIN_WINEPREFIX=$WINEPREFIX
  status=0
  "$@" || status=$?
  exit "$status"
fi
