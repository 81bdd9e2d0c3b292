#!/usr/bin/env bash
# Configures and builds the trees: the real stub and the Wine driver in build/win32/
# (mingw-w64 i686), mksfx.exe for Windows with the stub beside it in build/mingw-mksfx/
# (its libraries built once into build/mingw-deps/), the native extractor, builder and tests
# in build/host/. With --asan another tree, build/asan/, holds the native code under
# AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
asan=0
for arg in "$@"; do
  case "$arg" in
    --asan) asan=1 ;;
    *) echo "usage: scripts/build.sh [--asan]" >&2; exit 2 ;;
  esac
done

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Our own builds stop on any warning; a tree configured before that option existed gets it.
configure() {  # dir, extra args...
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${generator[@]}" -DKORVALIN_WERROR=ON "$@" >/dev/null
  elif ! grep -q '^KORVALIN_WERROR:BOOL=ON$' "$dir/CMakeCache.txt"; then
    cmake -B "$dir" -DKORVALIN_WERROR=ON >/dev/null
  fi
}

configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
cmake --build build/win32 -j "$jobs"
bash scripts/mingw-deps.sh
configure build/mingw-mksfx -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKORVALIN_WINDOWS_BUILDER=ON \
  -DCMAKE_BUILD_TYPE=Release
cmake --build build/mingw-mksfx -j "$jobs"
configure build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/host -j "$jobs"
if [ $asan = 1 ]; then
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON
  cmake --build build/asan -j "$jobs"
fi
