#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan) and runs each for a
# bounded time on a corpus seeded from ../shared/fixtures and from builder output.
#
#   scripts/fuzz.sh [--time SECONDS] [--parallel] [--jobs N] [--build DIR] [--work DIR] [TARGET...]
#
#   --time SECONDS  run time per target (default 60)
#   --parallel      run the targets at the same time, one process each
#   --jobs N        N processes per target (libFuzzer's fork mode), sharing its corpus; a
#                   finding is kept and the others go on, so a long run is not cut short
#   --build DIR     the fuzzing build tree (default build/fuzz)
#   --work DIR      corpora, findings and scratch files (default build/fuzz-work); the
#                   corpus grows from run to run; seeds and findings are made afresh each time
#   TARGET          whole_run differential test_verdict inflate inflate32 explode unshrink
#                   unreduce entry_path (default: all); inflate32 is Inflate in the stub's
#                   32-bit words
#
# A crash, a broken invariant, a hang (30 s for one input) or an input that needs more
# than 2 GB is kept under WORK/findings/TARGET/ and makes the script fail; copy it into
# fuzz/regressions/TARGET/ once it is fixed, and the replay tests keep it fixed. (Inputs
# libFuzzer merely found slow, slow-unit-*, are kept there too but fail nothing.)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=60
parallel=0
jobs=1
build=build/fuzz
work=build/fuzz-work
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --parallel) parallel=1; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    whole_run|differential|test_verdict|inflate|inflate32|explode|unshrink|unreduce|entry_path) targets+=("$1"); shift ;;
    *) echo "usage: scripts/fuzz.sh [--time SECONDS] [--parallel] [--jobs N] [--build DIR] [--work DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
[ ${#targets[@]} -gt 0 ] || targets=(whole_run differential test_verdict inflate inflate32 explode unshrink unreduce entry_path)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVALIN_FUZZ=ON >/dev/null
fi
work=$(mkdir -p "$work" && cd "$work" && pwd)
if ! cmake --build "$build" -j "$(nproc)" --target fuzz_seeds fuzz_verdict_server $(printf 'fuzz_%s ' "${targets[@]}") \
    >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  exit 1
fi
rm -rf "$work/seeds" "$work/tmp" "$work/findings"
mkdir -p "$work/tmp"
"$build/fuzz/fuzz_seeds" "$build/testimage.bin" ../shared/fixtures "$work/seeds" >/dev/null

max_len() {
  case "$1" in
    whole_run) echo 16384 ;;
    # Room for the seeds whose end record lies a whole comment's reach from the file's end.
    differential|test_verdict|entry_path) echo 70000 ;;
    *) echo 65536 ;;
  esac
}

run_one() {  # target
  local t=$1 extra=()
  mkdir -p "$work/corpus/$t" "$work/findings/$t"
  # The differential and test_verdict targets run the whole run too: same dictionary, same seeds.
  local seeds=$work/seeds/$t
  case "$t" in
    inflate32) seeds=$work/seeds/inflate ;;
    whole_run|differential|test_verdict) extra=(-dict="$root/fuzz/whole_run.dict"); seeds=$work/seeds/whole_run ;;
  esac
  [ "$jobs" -gt 1 ] && extra+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # The whole run and the decoders write files: their scratch folder is ours. Fork mode
  # keeps its own scratch folder in the current one.
  (cd "$work/tmp" &&
    TMPDIR="$work/tmp" "$build/fuzz/fuzz_$t" "$work/corpus/$t" "$seeds" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
      -artifact_prefix="$work/findings/$t/" -print_final_stats=1 "${extra[@]}" \
      >"$work/$t.log" 2>&1) || true
  local runs
  # Fork mode counts in its progress lines ("#N: cov: ..."); a single process at its end.
  if [ "$jobs" -gt 1 ]; then
    runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$work/$t.log" | tail -1)
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  fi
  echo "fuzz $t: ${runs:-?} inputs in ${seconds} s, $jobs process(es)"
}

if [ $parallel = 1 ]; then
  for t in "${targets[@]}"; do run_one "$t" & done
  wait
else
  for t in "${targets[@]}"; do run_one "$t"; done
fi
rm -rf "$work/tmp"

status=0
for t in "${targets[@]}"; do
  if ls "$work/findings/$t" | grep -qv '^slow-unit-'; then
    status=1
    echo "fuzz $t found (log: $work/$t.log):"
    ls -1 "$work/findings/$t" | grep -v '^slow-unit-' | sed 's/^/  /'
    grep -a -m1 -E 'ERROR|invariant broken|runtime error' "$work/$t.log" | sed 's/^/  /' || true
  fi
done
exit $status
