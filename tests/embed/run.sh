#!/bin/sh
# run.sh BUILD-DIR SOURCE-DIR: install the built orvel to a temporary
# prefix, build the example C host against it as a separate CMake project,
# and run it. Exit status 0 only when all of that works.
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null

for f in include/orvel/orvel.h include/orvel/verify.h lib/cmake/orvel/orvelConfig.cmake bin/orvelc; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
ls "$work"/prefix/lib/liborvel.* >/dev/null

# The installed programs run from their prefix (a shared core is found):
# the empty script, named empty.script, is a 77-byte image.
: >"$work/empty.script"
(cd "$work" && prefix/bin/orvelc empty.script empty.bin) >"$work/orvelc.txt" &&
  grep -qx 'Compiled size 77' "$work/orvelc.txt" ||
  { echo "installed orvelc does not work"; cat "$work/orvelc.txt"; exit 1; }
if [ -n "$(find "$build" -maxdepth 3 -name orvel-dis -type f)" ]; then
  "$work/prefix/bin/orvel-dis" "$work/empty.bin" >/dev/null ||
    { echo "installed orvel-dis does not work"; exit 1; }
fi

# The host is C99 and the header must compile there without a warning.
cmake -S "$source/examples/host" -B "$work/host" \
  -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_C_COMPILER="$(cache CMAKE_C_COMPILER)" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -pedantic -Werror" >/dev/null
cmake --build "$work/host" >/dev/null
"$work/host/orvel_host" >"$work/host.txt" ||
  { cat "$work/host.txt"; exit 1; }
tail -n 1 "$work/host.txt"
