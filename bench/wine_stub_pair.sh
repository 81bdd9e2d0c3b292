#!/usr/bin/env bash
# Wall time of two builds of the stub under one Wine, on the same trees: each program played
# through scripts/wine-run.sh (extract into D:\Out, no questions), the two alternated round by
# round, each result checked against its tree. Run inside scripts/wine-env.sh.
#
#   bench/wine_stub_pair.sh ROUNDS TREE A.exe B.exe [TREE A.exe B.exe ...]
#
# Prints one line per run (tree, program, seconds) and then each program's minimum, median
# and maximum.
set -euo pipefail
[ $# -ge 4 ] && [ $((($# - 1) % 3)) = 0 ] || { sed -n 6p "$0" >&2; exit 2; }
rounds=$1; shift
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scenario=$work/pair.scn
printf 'dest set "D:\\Out"\ndest extract\n' > "$scenario"
results=$work/times
: > "$results"
play() {  # tree program [record: 0 for a warm-up]
  rm -rf "$work/root"
  local start end
  start=$(date +%s.%N)
  bash "$repo/scripts/wine-run.sh" --scenario "$scenario" --root "$work/root" "$2" > "$work/transcript"
  end=$(date +%s.%N)
  tail -1 "$work/transcript" | grep -qx 'exit 0' || { echo "error: $2 did not end with exit 0" >&2; exit 1; }
  diff -r "$1" "$work/root/d/Out" > /dev/null || { echo "error: $2 did not give $1 back" >&2; exit 1; }
  LC_ALL=C printf '%s %s %.3f\n' "$(basename "$1")" "$(basename "$2")" "$(echo "$end - $start" | bc)" | if [ "${3:-1}" = 1 ]; then tee -a "$results"; else cat; fi
}
while [ $# -gt 0 ]; do
  tree=$1 a=$2 b=$3; shift 3
  play "$tree" "$a" 0 > /dev/null  # warm-up: the prefix's caches, not counted
  for ((r = 0; r < rounds; r++)); do
    if [ $((r % 2)) = 0 ]; then play "$tree" "$a"; play "$tree" "$b"; else play "$tree" "$b"; play "$tree" "$a"; fi
  done
done
echo "program min median max (s)"
awk '{print $2, $3}' "$results" | sort -k1,1 -k2,2n | awk '
  { t[$1] = t[$1] " " $2; n[$1]++ }
  END { for (p in t) { split(substr(t[p], 2), v, " "); m = v[int((n[p] + 1) / 2)]; print p, v[1], m, v[n[p]] } }' | sort
