#!/usr/bin/env bash
# Rounds of the real stub (through scripts/wine-run.sh) against 7za.exe under one Wine, on an
# archive of many files and on one of a single file; run inside scripts/wine-env.sh.
#
#   bench/wine_7za.sh WORK RESULTS ROUNDS 7ZA.EXE CORPUS MANY.exe ONE.exe
#
# Both tools must give CORPUS back from MANY.exe byte for byte. Then ROUNDS + 1 rounds of one
# run of each of the four commands, the order turned round every other round, the first round
# a warm-up that is not kept; RESULTS/round-N.json are hyperfine's.
set -euo pipefail
[ $# = 7 ] || { sed -n 5p "$0" >&2; exit 2; }
work=$1 results=$2 rounds=$3 sevenza=$4 corpus=$5 many=$6 one=$7
repo=$(cd "$(dirname "$0")/.." && pwd)
scenario=$work/wine-7za.scn
printf 'dest set "D:\\Out"\ndest extract\n' > "$scenario"
ours_root=$work/wine-7za-root
sevenza_out=$work/wine-7za-out
clean="rm -rf $ours_root $sevenza_out"
ours() { echo "bash $repo/scripts/wine-run.sh --scenario $scenario --root $ours_root $1"; }
# 7za gets Unix paths: rooted paths of Z:, the drive Wine starts it on.
sevenza() { echo "wine $sevenza x -y -o$sevenza_out $1"; }
run() {
  local -a words
  read -r -a words <<< "$1"
  "${words[@]}"
}

mkdir -p "$results"
$clean
run "$(ours "$many")" > "$work/wine-7za-transcript.txt"
tail -1 "$work/wine-7za-transcript.txt" | grep -qx 'exit 0' && diff -r "$corpus" "$ours_root/d/Out" >/dev/null ||
  { echo "error: the stub under Wine did not extract $many" >&2; exit 1; }
run "$(sevenza "$many")" >/dev/null 2>&1
diff -r "$corpus" "$sevenza_out" >/dev/null || { echo "error: 7za.exe did not extract $many" >&2; exit 1; }
for ((r = 0; r <= rounds; r++)); do
  cmds=("$(ours "$many")" "$(ours "$one")" "$(sevenza "$many")" "$(sevenza "$one")")
  if [ $((r % 2)) = 1 ]; then cmds=("${cmds[3]}" "${cmds[2]}" "${cmds[1]}" "${cmds[0]}"); fi
  hyperfine -N -i --runs 1 --prepare "$clean" --export-json "$results/round-$r.json" --style none \
    "${cmds[@]}" >/dev/null 2>&1
done
rm -f "$results/round-0.json"
$clean
