#!/usr/bin/env bash
# Installs what is missing, builds both trees and the sanitizer tree, and runs every test:
# native ones on the stand-in (plain and under AddressSanitizer/UBSan) and the real stub
# under Wine, then each fuzz target briefly. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --asan
jobs=$(nproc)
status=0
# One display and one Wine prefix serve every Wine test of the run; wine-env.sh stops them.
bash scripts/wine-env.sh ctest --test-dir build/host -j "$jobs" --output-on-failure --timeout 1500 || status=1
ctest --test-dir build/asan -L native -j "$jobs" --output-on-failure --timeout 1500 || status=1
# A short bounded fuzzing run of the targets (clang, ASan, UBSan); scripts/fuzz.sh runs longer.
bash scripts/fuzz.sh --time 30 --parallel whole_run differential test_verdict inflate inflate32 explode unshrink unreduce entry_path || status=1
exit $status
