#!/usr/bin/env bash
# Plays a scenario (docs/scenarios.md) against a Win32 program under Wine and prints the
# transcript; the user is build/win32/sfxdrive.exe.
#
#   scripts/wine-run.sh --scenario FILE [--root DIR] [--screenshots DIR] PROGRAM.exe
#
# Exit status: the driver's (0 played, 2 not playable), 77 for an "only native" scenario.
# --root DIR: drive X: is DIR/x (D: always, other letters when the scenario names them), linked
#   from the prefix's dosdevices; C: is
#   the prefix's drive_c, which DIR/c links to while the program runs. Afterwards DIR/c is a
#   plain folder holding what the run left on C: (the prefix's own folders stay behind), so
#   the next run starts from a clean C: and the caller can look at the files at leisure.
#   What DIR/c holds before the run is put on C: first.
#   A drive link the prefix already had for a letter the run links is set aside meanwhile and
#   put back afterwards (after a killed run, by the next run).
# --screenshots DIR: one PNG of the screen per dialog or message box, named 01-destination.png,
#   02-box.png, ...
# Environment: see scripts/wine-env.sh; KORVALIN_SFXDRIVE names another driver, and
# KORVALIN_WINE_TIMEOUT (seconds, default 120) bounds the whole run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
trap wine_env_stop EXIT

usage() {
  echo "usage: $0 --scenario FILE [--root DIR] [--screenshots DIR] PROGRAM.exe" >&2
  exit 2
}

scenario= root= shots= program=
while [ $# -gt 0 ]; do
  case "$1" in
    --scenario) [ $# -ge 2 ] || usage; scenario=$2; shift 2 ;;
    --root) [ $# -ge 2 ] || usage; root=$2; shift 2 ;;
    --screenshots) [ $# -ge 2 ] || usage; shots=$2; shift 2 ;;
    -*) usage ;;
    *) [ -z "$program" ] || usage; program=$1; shift ;;
  esac
done
[ -n "$scenario" ] && [ -n "$program" ] || usage
[ -r "$scenario" ] || { echo "error: cannot read $scenario"; exit 2; }
[ -r "$program" ] || { echo "error: cannot read $program"; exit 2; }

# Directives that only the stand-in can honour; checked here so Wine is not even started.
if grep -Eq '^[[:space:]]*(only[[:space:]]+native|freespace|fail)([[:space:]]|$)' "$scenario"; then
  exit 77
fi

driver=${KORVALIN_SFXDRIVE:-$wine_env_repo/build/win32/sfxdrive.exe}
[ -r "$driver" ] || { echo "error: no driver at $driver"; exit 2; }

# A Unix path as Wine's Z: drive sees it.
windows_path() {
  local p
  p=$(realpath "$1")
  echo "Z:${p//\//\\}"
}

scenario_win=$(windows_path "$scenario")
program_win=$(windows_path "$program")
driver_win=$(windows_path "$driver")

work=$(mktemp -d)
wine_env_on_exit "rm -rf '$work'"
if [ -z "$root" ]; then
  root=$work/root
  keep_root=0
else
  keep_root=1
fi
mkdir -p "$root"
root=$(realpath "$root")

wine_env_start
wine_env_lock

drive_c=$WINEPREFIX/drive_c
dosdevices=$WINEPREFIX/dosdevices
base=$WINEPREFIX/.korvalin-drive-c-base
links=$WINEPREFIX/.korvalin-links
# A drive link the prefix had before the run waits here while the run's own link is in place.
saved=$WINEPREFIX/.korvalin-saved-links

# What C: holds besides the prefix's own folders.
run_entries() {
  local name
  while IFS= read -r -d '' name; do
    name=${name##*/}
    grep -Fxq -- "$name" "$base" || printf '%s\0' "$name"
  done < <(find "$drive_c" -mindepth 1 -maxdepth 1 -print0)
}

# Our drive links go, and what they stood in for comes back.
unlink_drives() {
  local letter
  if [ -e "$links" ]; then
    while IFS= read -r letter; do rm -f "$dosdevices/$letter:"; done <"$links"
  fi
  if [ -d "$saved" ]; then
    for letter in "$saved"/*; do
      [ -e "$letter" ] || [ -L "$letter" ] || continue
      mv -T -- "$letter" "$dosdevices/${letter##*/}"
    done
    rmdir "$saved"
  fi
  rm -f "$links"
}

# Leftovers of an earlier run that was killed: its drive links and its files on C:.
unlink_drives
while IFS= read -r -d '' name; do rm -rf "${drive_c:?}/$name"; done < <(run_entries)

restore_c() {
  rm -f "$root/c"
  if [ "$keep_root" = 1 ]; then
    mkdir -p "$root/c"
    while IFS= read -r -d '' name; do mv -- "$drive_c/$name" "$root/c/"; done < <(run_entries)
  else
    while IFS= read -r -d '' name; do rm -rf "${drive_c:?}/$name"; done < <(run_entries)
  fi
}
wine_env_on_exit restore_c

# C: takes what DIR/c holds, DIR/c points at C: while the program runs.
if [ -d "$root/c" ] && [ ! -L "$root/c" ]; then
  while IFS= read -r -d '' entry; do
    if grep -Fxq -- "${entry##*/}" "$base"; then
      echo "error: $entry would replace the prefix's own folder"
      exit 2
    fi
    mv -- "$entry" "$drive_c/"
  done < <(find "$root/c" -mindepth 1 -maxdepth 1 -print0)
  rmdir "$root/c"
fi
rm -f "$root/c"
ln -s "$drive_c" "$root/c"

# Every other drive letter the scenario names goes to DIR/<letter>. D: is always there, and
# so is every letter the running Wine session knows from earlier runs (empty for this run).
named=$(grep -v '^[[:space:]]*#' "$scenario" | grep -oE '(^|[^A-Za-z0-9])[A-Za-z]:' | grep -oE '[A-Za-z]:' |
        tr 'A-Z' 'a-z' | tr -d ':' | grep -v '^[cz]$' | sort -u | tr '\n' ' ' || true)
wine_env_session d $named
: >"$links"
wine_env_on_exit unlink_drives
for letter in $wine_env_letters; do
  case " d $named " in
    *" $letter "*) target=$root/$letter ;;
    *) target=$work/drive-$letter ;;
  esac
  mkdir -p "$target"
  if [ -e "$dosdevices/$letter:" ] || [ -L "$dosdevices/$letter:" ]; then
    mkdir -p "$saved"
    mv -T -- "$dosdevices/$letter:" "$saved/$letter:"
  fi
  echo "$letter" >>"$links"
  ln -s "$target" "$dosdevices/$letter:"
done

# Screenshots: the driver names a picture in the request file and waits until it is gone.
watcher=
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  request=$work/shot.req
  export SFX_SHOT_REQUEST="$(windows_path "$work")\\shot.req"
  (
    while :; do
      if [ -f "$request" ]; then
        name=$(head -n 1 "$request" | tr -dc 'A-Za-z0-9_-')
        import -display "$DISPLAY" -window root "$shots/${name:-shot}.png" 2>/dev/null || true
        rm -f "$request"
      fi
      sleep 0.05
    done
  ) 9>&- &
  watcher=$!
  wine_env_on_exit "kill $watcher 2>/dev/null; wait $watcher 2>/dev/null"
fi

touch "$WINEPREFIX/.korvalin-dirty"
status=0
timeout -k 5 "${KORVALIN_WINE_TIMEOUT:-120}" \
  wine "$driver_win" "$scenario_win" "$program_win" 2>"$work/stderr" 9>&- || status=$?
# Wine's shell says this whenever it looks at Z: (the Unix root); it means nothing here.
grep -v 'FS volume label and serial are not available' "$work/stderr" >&2 || true
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "error: Wine did not finish within ${KORVALIN_WINE_TIMEOUT:-120} s"
  exit 2
fi
rm -f "$WINEPREFIX/.korvalin-dirty"
exit "$status"
