#!/bin/sh
# run.sh BUILD-DIR SOURCE-DIR: install the built orvel (static or shared) to
# a temporary prefix; check that the library makes only the names of
# cmake/orvel.map visible; build the example C host against it as a separate
# CMake project and with pkg-config, and a host that defines names the core
# uses inside, as C and as C++; run them all. Exit status 0 only when all of
# that works.
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib=$work/prefix/$(cache CMAKE_INSTALL_LIBDIR)

for f in include/orvel/orvel.h include/orvel/index.h include/orvel/verify.h bin/orvelc; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -f "$lib/cmake/orvel/orvelConfig.cmake" ] || { echo "no CMake package in $lib"; exit 1; }
# Debian's own files come from debian/, never from a plain install.
for f in share/lintian share/doc/orvel/changelog.Debian.gz share/doc/orvel/copyright; do
  [ ! -e "$work/prefix/$f" ] || { echo "a plain install has $f"; exit 1; }
done
ls "$lib"/liborvel.* >/dev/null

# The library's defined global names are exactly those of the map, in the
# archive and in the shared library, whichever the build installed (a
# shared build installs both).
grep -E '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;$' "$source/cmake/orvel.map" |
  sed 's/[[:space:];]//g' | sort >"$work/map.txt"
[ -f "$lib/liborvel.a" ] || { echo "no archive in $lib"; exit 1; }
nm -g --defined-only "$lib/liborvel.a" | awk 'NF == 3 { print $3 }' | sort >"$work/names.txt"
diff "$work/map.txt" "$work/names.txt" >/dev/null ||
  { echo "archive names differ from cmake/orvel.map:"; diff "$work/map.txt" "$work/names.txt"; exit 1; }
# A shared library gives each name the version of the node that holds it
# (and defines the nodes themselves, as absolute symbols).
if [ -f "$lib/liborvel.so" ]; then
  nm -D --defined-only "$lib/liborvel.so" | awk 'NF == 3 && $2 != "A" { print $3 }' \
    >"$work/versioned.txt"
  ! grep -v '@@ORVEL_' "$work/versioned.txt" || { echo "names without a version"; exit 1; }
  sed 's/@@ORVEL_[0-9.]*$//' "$work/versioned.txt" | sort >"$work/names.txt"
  diff "$work/map.txt" "$work/names.txt" >/dev/null ||
    { echo "shared names differ from cmake/orvel.map:"; diff "$work/map.txt" "$work/names.txt"; exit 1; }
fi

# The installed programs run from their prefix:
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

# pkg-config, as a build without CMake uses it: the example host and the
# host with names of its own, in C and in C++.
export PKG_CONFIG_PATH="$lib/pkgconfig"
export LD_LIBRARY_PATH="$lib"
flags=$(pkg-config --cflags orvel)
libs=$(pkg-config --libs orvel)
cc=$(cache CMAKE_C_COMPILER)
cxx=$(cache CMAKE_CXX_COMPILER)
$cc -std=c99 -Wall -Wextra -pedantic -Werror $flags "$source/examples/host/host.c" \
  $libs -o "$work/host-pc"
"$work/host-pc" >"$work/host-pc.txt" || { cat "$work/host-pc.txt"; exit 1; }
$cc -std=c99 -Wall -Wextra -Werror $flags "$source/tests/embed/names.c" $libs \
  -o "$work/names-c"
$cxx -x c++ -Wall -Wextra -Werror $flags "$source/tests/embed/names.c" -x none \
  $libs -o "$work/names-cxx"
for host in names-c names-cxx; do
  "$work/$host" >"$work/$host.txt" || { cat "$work/$host.txt"; exit 1; }
done
tail -n 1 "$work/names-cxx.txt"

# Beside a shared library, the archive links with pkg-config --static,
# from C: the host then loads no liborvel.
if [ -f "$lib/liborvel.so" ]; then
  $cc -std=c99 $flags "$source/examples/host/host.c" -Wl,--as-needed "$lib/liborvel.a" \
    $(pkg-config --static --libs orvel) -o "$work/host-static"
  ! readelf -d "$work/host-static" | grep 'NEEDED.*liborvel' ||
    { echo "the host linked with the archive loads the shared library"; exit 1; }
  env -u LD_LIBRARY_PATH "$work/host-static" >"$work/host-static.txt" ||
    { cat "$work/host-static.txt"; exit 1; }
fi

# A host may link the static library into a shared library of its own.
if [ ! -f "$lib/liborvel.so" ]; then
  cat >"$work/wrap.c" <<'EOF'
#include <stdlib.h>
#include <orvel/orvel.h>
uint32_t wrapped_size(void) {
  uint32_t size = 0;
  free(CompileBuffer((const unsigned char *)"var a = 1;", "w.script", 10,
                     &size));
  return size;
}
EOF
  cat >"$work/use.c" <<'EOF'
#include <stdint.h>
#include <stdio.h>
uint32_t wrapped_size(void);
int main(void) { return printf("%u\n", (unsigned)wrapped_size()) < 0; }
EOF
  $cc -shared -fPIC $flags "$work/wrap.c" $libs -o "$work/libwrap.so" ||
    { echo "the static library does not link into a shared one"; exit 1; }
  # $libs too: a sanitized core needs its runtime in the program.
  $cc "$work/use.c" -L"$work" -lwrap $libs -o "$work/use"
  [ "$(LD_LIBRARY_PATH="$work" "$work/use" | tail -n 1)" -gt 0 ] ||
    { echo "the shared library around the static one does not compile"; exit 1; }
fi
