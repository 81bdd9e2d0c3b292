#!/usr/bin/env bash
# The main job on a sample: packs examples/paket/ into paket.exe with mksfx, runs it under
# Wine headless (the driver accepts the proposed folder and answers every question), then
# prints the transcript, the extracted tree as Windows reports it, and where the
# screenshots of each dialog are.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/setup.sh
bash scripts/build.sh

work=$(mktemp -d /tmp/korvalin-demo.XXXXXX)
cp -r examples/paket "$work/paket"
chmod a-w "$work/paket/programm/hilfe.txt"  # git keeps no read-only bit: the demo sets it here
build/host/mksfx -q "$work/paket" -o "$work/paket.exe"
echo "== packed: $work/paket.exe ($(stat -c %s "$work/paket.exe") bytes)"
build/host/mksfx --list "$work/paket.exe"

cat > "$work/demo.scn" <<'SCN'
# The user starts paket.exe in D:\Downloads, takes the proposal and extracts.
program D:\Downloads\paket.exe
cwd D:\Downloads
dest extract
SCN
mkdir -p "$work/root/c" "$work/root/d"
echo "== transcript"
bash scripts/wine-run.sh --scenario "$work/demo.scn" --root "$work/root" --screenshots "$work/shots" "$work/paket.exe"

echo "== extracted, as Windows reports it"
source scripts/wine-env.sh
wine_env_start
ln -sfn "$work/root/d" "$WINEPREFIX/dosdevices/d:"
wine "$repo/build/win32/lsdir.exe" 'D:\Downloads\paket' 2>/dev/null | tr -d '\r'
echo "== screenshots: $work/shots/"
ls "$work/shots"
