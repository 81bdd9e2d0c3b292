#!/usr/bin/env bash
# Builds the Windows mksfx's compression libraries, libdeflate and zopfli, for mingw-w64 i686
# from Debian's source packages of exactly the versions the Linux mksfx links, into
# build/mingw-deps/ (include/ and lib/), with a copy of CLI11's headers beside them. Built
# once: a stamp that names the versions makes later calls return at once, and a new version
# in Debian builds them anew.
#
#   scripts/mingw-deps.sh      (called by scripts/build.sh)
#
# The same versions and floating point in SSE2 (not the x87's wider registers, which zopfli's
# cost model would round differently) give the same compressed bytes as the Linux mksfx.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build/mingw-deps
cc=i686-w64-mingw32-gcc-posix
ar=i686-w64-mingw32-ar
# The source folder is left out of the assertions' file names: the same library from any checkout.
cflags=(-O2 -msse2 -mfpmath=sse -ffp-contract=off -w -ffile-prefix-map="$out/src/"=)
recipe=3

versions=$(dpkg-query -W -f='${source:Package}=${source:Version} ' libdeflate-dev libzopfli-dev)
want="recipe $recipe: $versions $(dpkg-query -W -f='cli11=${Version}' libcli11-dev)"
[ "$(cat "$out/.built" 2>/dev/null)" = "$want" ] && exit 0

echo "mingw-deps: building $versions for mingw-w64 i686" >&2
rm -rf "$out"
mkdir -p "$out/src" "$out/include/zopfli" "$out/lib"
(
  cd "$out/src"
  # shellcheck disable=SC2086
  apt-get source -qq $versions >apt.log 2>&1 || { cat apt.log >&2; exit 1; }
)

# Compiles the C files given into one static library, in parallel.
library() {  # name, include dir, sources...
  local name=$1 include=$2; shift 2
  local objects=$out/obj/$name
  mkdir -p "$objects"
  printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 bash -c \
    'o=$1 src=${!#}; set -- "${@:2:$#-2}"; exec "$@" -c "$src" -o "$o/$(basename "$src" .c).o"' \
    bash "$objects" "$cc" "${cflags[@]}" -I"$include"
  rm -f "$out/lib/lib$name.a"
  "$ar" rcs "$out/lib/lib$name.a" "$objects"/*.o
}

deflate=$(echo "$out"/src/libdeflate-*/)
library deflate "$deflate" "$deflate"/lib/*.c "$deflate"/lib/x86/*.c
cp "$deflate/libdeflate.h" "$out/include/"

zopfli=$(echo "$out"/src/zopfli-*/)
sources=()
for f in "$zopfli"/src/zopfli/*.c; do
  [ "$(basename "$f")" = zopfli_bin.c ] || sources+=("$f")
done
library zopfli "$zopfli/src/zopfli" "${sources[@]}"
cp "$zopfli"/src/zopfli/*.h "$out/include/zopfli/"

cp -r /usr/include/CLI "$out/include/"

rm -rf "$out/obj"
echo "$want" >"$out/.built"
