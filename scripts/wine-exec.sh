#!/usr/bin/env bash
# Runs a Windows console program under Wine, in the prefix and on the display of
# scripts/wine-env.sh, holding the prefix's lock so that no scenario run restarts Wine
# meanwhile. Standard output and error are the program's, the exit status too.
#
#   scripts/wine-exec.sh PROGRAM.exe [ARGUMENTS...]
#
# Environment: see scripts/wine-env.sh; KORVALIN_WINE_TIMEOUT (seconds, default 120) bounds
# the run (exit status 124 when it is over).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
trap wine_env_stop EXIT
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
wine_env_start
wine_env_lock
wine_env_session
errors=$(mktemp)
wine_env_on_exit "rm -f '$errors'"
status=0
timeout -k 5 "${KORVALIN_WINE_TIMEOUT:-120}" wine "$@" 2>"$errors" 9>&- || status=$?
# Wine's shell says this whenever it looks at Z: (the Unix root); it means nothing here.
grep -v 'FS volume label and serial are not available' "$errors" >&2 || true
exit "$status"
