#!/usr/bin/env bash
# Measures the extractor against the tools users know and prints the table of what users wait
# for: whole extractions of four corpora (H: 25 MB in 118 files, B: 100 MB in 3,895 files and
# 613 folders, T: 10,000 files of 1 KB, L: one 200 MB file), natively and under Wine.
#
#   scripts/bench.sh             # the table, 5 paired rounds; as root, about 10 minutes
#   scripts/bench.sh --quick     # the table, 2 paired rounds; about 5 minutes
#   scripts/bench.sh --decoders  # also the decoders in one process and every method (below)
#
# The first run takes a minute more to make the corpora, which then stay in the work folder
# (about 700 MB of tmpfs with the floor's copies) for the next run; they are made again when
# their generator changes, and KORVALIN_BENCH_CLEAN=1 removes them at the end.
#
# The table (bench/table.py; build/bench/table.txt and table.json): natively sfxrun against
# unzip -o and mksfx --test against unzip -tq; under Wine the real stub against 7za.exe 5.2.0,
# 7-Zip's own Win32 build (npm package 7zip-bin, fetched once into ~/.cache/korvalin), and
# against the floor, bench/win32/floor.cpp, which only writes the same bytes into the same
# files. Under Wine each figure is the program's own lifetime from creation to exit, with the
# wall time of the whole command beside it. Ratios are taken round by round, shown as median
# and range.
#
# With --decoders, before the table: a ~107 MB corpus from the installed files of named Debian
# packages, packed with mksfx in every method and with Info-ZIP's zip -9, and then
#   - in one process (bench_decoders, Google Benchmark): our Inflate, zlib's inflate + crc32
#     and libdeflate on the same streams, our Explode, Unshrink, Unreduce and CRC-32; the
#     ratios are medians of runs paired by turns;
#   - instruction counts of the same decoders under callgrind, on a fixed sample;
#   - heap allocations while our decoders run, and every entry's CRC;
#   - whole processes with hyperfine, round by round by turns: sfxrun extracting into tmpfs
#     against unzip -o -q -d and 7z x -y on the same archive, for each method;
#   - the real stub under Wine against sfxrun (reported, no goal);
#   - the stub's size and static memory; bench/report.py prints these with their goals.
# Environment: KORVALIN_BENCH_BUILD (default build) holds the build trees and bench/ with the
# results; KORVALIN_BENCH_WORK (default /dev/shm/korvalin-bench, must be tmpfs) the corpora,
# the archives and the extracted files; KORVALIN_BENCH_ROUNDS the paired rounds (default 5,
# 2 with --quick); KORVALIN_BENCH_NO_WINE=1 skips Wine; JOBS the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$(realpath -m "${KORVALIN_BENCH_BUILD:-build}")
work=${KORVALIN_BENCH_WORK:-/dev/shm/korvalin-bench}
out=$build/bench
jobs=${JOBS:-$(nproc)}
quick=0 decoders=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --decoders) decoders=1 ;;
    *) echo "usage: scripts/bench.sh [--quick] [--decoders]" >&2; exit 2 ;;
  esac
done
rounds=${KORVALIN_BENCH_ROUNDS:-$([ $quick = 1 ] && echo 2 || echo 5)}
no_wine=${KORVALIN_BENCH_NO_WINE:-0}
step() { echo "== $*" >&2; }

# ---- packages ------------------------------------------------------------------------------
bash scripts/setup.sh
corpus_pkgs=$(python3 bench/make_corpus.py --list $([ $decoders = 1 ] || echo --few))
missing=()
for p in $corpus_pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing the corpus packages ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- build ---------------------------------------------------------------------------------
step "building in $build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/win32/CMakeCache.txt" ]; then
  cmake -S . -B "$build/win32" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
        -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
fi
cmake --build "$build/win32" -j "$jobs" >/dev/null
if [ ! -f "$build/host/CMakeCache.txt" ]; then
  cmake -S . -B "$build/host" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVALIN_STUB="$build/win32/sfxstub.exe" >/dev/null
fi
targets=(sfxrun mksfx)
[ $decoders = 1 ] && targets+=(bench_decoders)
cmake --build "$build/host" -j "$jobs" --target "${targets[@]}" >/dev/null
stub=$build/win32/sfxstub.exe
host=$build/host
tools=$build/bench-tools
mkdir -p "$tools"
for program in floor lifetime; do
  if [ ! -f "$tools/$program.exe" ] || [ "bench/win32/$program.cpp" -nt "$tools/$program.exe" ]; then
    i686-w64-mingw32-g++ -O2 -Wall -Wextra -Werror -static -o "$tools/$program.exe" "bench/win32/$program.cpp" -lshell32
  fi
done

# 7-Zip's own Win32 build, only ever run as the peer of our stub under Wine.
sevenza_cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvalin/7zip-bin-5.2.0
sevenza=$sevenza_cache/7za.exe
sevenza_sha=31fd52f8996986623cf52c3b4d0f7ac74a9dec63fc16c902cef673eed550c435
if [ "$no_wine" != 1 ] && ! echo "$sevenza_sha  $sevenza" | sha256sum -c --status 2>/dev/null; then
  step "fetching 7za.exe 5.2.0 (npm 7zip-bin) into $sevenza_cache"
  if ! command -v npm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  mkdir -p "$sevenza_cache"
  fetch=$(mktemp -d)
  (cd "$fetch" && npm pack --silent 7zip-bin@5.2.0 >/dev/null && tar xzf 7zip-bin-5.2.0.tgz package/win/ia32/7za.exe)
  mv "$fetch/package/win/ia32/7za.exe" "$sevenza"
  rm -rf "$fetch"
  echo "$sevenza_sha  $sevenza" | sha256sum -c --status || { echo "error: $sevenza is not 7za.exe 5.2.0" >&2; exit 1; }
fi

# ---- corpus and archives -------------------------------------------------------------------
case "$(stat -f -c %T "$(dirname "$work")")" in
  tmpfs|ramfs) ;;
  *) echo "error: $work is not on tmpfs" >&2; exit 2 ;;
esac
mkdir -p "$work" "$out"
rm -f "$out/table.txt" "$out/table.json"
if [ "${KORVALIN_BENCH_CLEAN:-0}" = 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi

if [ $decoders = 1 ]; then
# The corpus of every method, the decoders in one process and the per-method whole processes
# use a work folder of their own, gone at the end; the table's corpora stay.
table_work=$work
work=$table_work/methods
rm -rf "$work" "$out/whole"
mkdir -p "$work/archives" "$out/whole"
trap 'rm -rf "$table_work/methods"; [ "${KORVALIN_BENCH_CLEAN:-0}" != 1 ] || rm -rf "$table_work"' EXIT
step "making the corpus"
python3 bench/make_corpus.py "$work/corpus" > "$out/corpus.txt"

step "packing"
methods="store deflate shrink reduce1 reduce2 reduce3 reduce4 implode"
for m in $methods; do
  "$host/mksfx" -q --stub "$stub" -m "$m" "$work/corpus" -o "$work/archives/$m.exe"
done
(cd "$work/corpus" && zip -9 -r -q -X "$work/archives/zip9.zip" .)
"$host/mksfx" -q --stub "$stub" --from-zip "$work/archives/zip9.zip" -o "$work/archives/zip9.exe"
for f in "$work"/archives/*; do
  echo "$(basename "$f") $(stat -c %s "$f")"
done > "$out/archives.txt"

# ---- in one process ------------------------------------------------------------------------
decoders=("$host/bench/bench_decoders"
          --archive "deflate=$work/archives/deflate.exe" --archive "zip9=$work/archives/zip9.zip"
          --archive "implode=$work/archives/implode.exe" --archive "shrink=$work/archives/shrink.exe")
for r in 1 2 3 4; do decoders+=(--archive "reduce$r=$work/archives/reduce$r.exe"); done

step "checking every entry and counting allocations"
"${decoders[@]}" --check > "$out/check.txt"

step "decoders in one process"
"${decoders[@]}" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.5 --benchmark_out="$out/decoders.json" --benchmark_out_format=json >/dev/null 2>&1
: > "$out/pairs.txt"
for pair in "inflate/deflate/ours inflate/deflate/zlib" "inflate/deflate/ours inflate/deflate/libdeflate" \
            "inflate/zip9/ours inflate/zip9/zlib" "inflate/zip9/ours inflate/zip9/libdeflate" \
            "crc32/ours crc32/bytewise" "crc32/ours crc32/zlib"; do
  # shellcheck disable=SC2086
  "${decoders[@]}" --pairs 9 $pair >> "$out/pairs.txt"
done

step "instruction counts (callgrind)"
: > "$out/callgrind.txt"
for name in inflate/deflate/ours inflate/deflate/zlib inflate/deflate/libdeflate explode/implode/ours \
            unshrink/shrink/ours unreduce/reduce1/ours unreduce/reduce4/ours crc32/ours crc32/bytewise; do
  log=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*RunOnce*' \
        "${decoders[@]}" --limit 8 --once "$name" 2>&1)
  ir=$(echo "$log" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  bytes=$(echo "$log" | sed -n "s|^$name \([0-9]*\) bytes$|\1|p")
  echo "$name $ir $bytes" >> "$out/callgrind.txt"
done

# ---- whole processes -----------------------------------------------------------------------
printf 'dest set "D:\\Out"\ndest extract\n' > "$work/extract.scn"
ours_out=$work/root/d/Out
ours() { echo "$host/sfxrun --scenario $work/extract.scn --root $work/root $1"; }
unzip_cmd() { echo "unzip -o -q -d $work/out-unzip $1"; }
sevenz_cmd() { echo "7z x -y -o$work/out-7z $1"; }
clean="rm -rf $work/root $work/out-unzip $work/out-7z $work/wine-root"
run() {  # one of the command lines above, without a shell
  local -a words
  read -r -a words <<< "$1"
  "${words[@]}"
}

# Every tool extracts each archive once and must give the corpus back byte for byte.
verify() {  # archive
  run "$clean"
  run "$(ours "$1")" > "$work/transcript.txt"
  tail -1 "$work/transcript.txt" | grep -qx 'exit 0' || { echo "error: sfxrun on $1" >&2; exit 1; }
  diff -r "$work/corpus" "$ours_out" >/dev/null || { echo "error: sfxrun output of $1 differs" >&2; exit 1; }
  run "$(unzip_cmd "$1")" 2>/dev/null || [ $? -eq 1 ]  # 1: the warning about the program in front
  diff -r "$work/corpus" "$work/out-unzip" >/dev/null || { echo "error: unzip output of $1 differs" >&2; exit 1; }
  run "$(sevenz_cmd "$1")" >/dev/null
  diff -r "$work/corpus" "$work/out-7z" >/dev/null || { echo "error: 7z output of $1 differs" >&2; exit 1; }
  run "$clean"
}

# Rounds of one run per command, the order turned round every other round, after one round
# that warms up; each round's times give one ratio per tool.
compare() {  # label archive
  local label=$1 archive=$2 r cmds
  verify "$archive"
  for ((r = 0; r <= rounds; r++)); do
    cmds=("$(ours "$archive")" "$(unzip_cmd "$archive")" "$(sevenz_cmd "$archive")")
    if [ $((r % 2)) = 1 ]; then cmds=("${cmds[2]}" "${cmds[1]}" "${cmds[0]}"); fi
    hyperfine -N -i --runs 1 --prepare "$clean" --export-json "$out/whole/$label-$r.json" \
      --style none "${cmds[@]}" >/dev/null 2>&1
  done
  rm -f "$out/whole/$label-0.json"  # the warm-up round
}
for a in deflate zip9 shrink implode; do
  step "whole extraction: $a"
  compare "$a" "$work/archives/$a.exe"
done

# ---- the real stub under Wine --------------------------------------------------------------
if [ "$no_wine" != 1 ]; then
  step "the stub under Wine"
  export KORVALIN_SFXDRIVE=$build/win32/sfxdrive.exe KORVALIN_WINEPREFIX=$build/wine-prefix
  wine_cmd="bash $repo/scripts/wine-run.sh --scenario $work/extract.scn --root $work/wine-root $work/archives/deflate.exe"
  bash scripts/wine-env.sh bash -c "
    $clean; $wine_cmd > $work/wine-transcript.txt
    tail -1 $work/wine-transcript.txt | grep -qx 'exit 0' && diff -r $work/corpus $work/wine-root/d/Out >/dev/null \
      || { echo 'error: the stub under Wine did not extract the corpus' >&2; exit 1; }
    hyperfine -N --runs 3 --prepare '$clean' --export-json $out/wine.json --style none \
      '$wine_cmd' '$(ours "$work/archives/deflate.exe")' >/dev/null 2>&1"

fi

# ---- the stub ------------------------------------------------------------------------------
{
  echo "file $(stat -c %s "$stub")"
  i686-w64-mingw32-objdump -h "$stub" | awk '$2 ~ /^\./ && $1 ~ /^[0-9]+$/ {print "section", $2, $3}'
} > "$out/stub.txt"

python3 bench/report.py "$out"
work=$table_work
fi

# ---- the table of what users wait for ------------------------------------------------------
step "the table: $rounds paired rounds"
export KORVALIN_WINEPREFIX=$build/wine-prefix
table=(python3 bench/table.py --work "$work" --out "$out" --rounds "$rounds" --host "$host" --win32 "$build/win32"
       --tools "$tools" --sevenza "$sevenza")
if [ "$no_wine" = 1 ]; then
  "${table[@]}" --no-wine
else
  bash scripts/wine-env.sh "${table[@]}"
fi
