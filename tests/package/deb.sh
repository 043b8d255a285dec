#!/bin/sh
# deb.sh BUILD-DIR SOURCE-DIR: make the Debian package of the build with
# cpack, check its name, version, dependencies and files, unpack it into a
# scratch root and use what it installed: orvelc compiles the demo script
# as the built orvelc does, and the example host builds with its pkg-config
# file; lintian, when installed, finds no error or warning. Exit status 0
# only when all of that works.
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.txt" ||
  { cat "$work/cpack.txt"; exit 1; }
version=$(sed -n 's/^#define ORVEL_VERSION_STRING "\(.*\)"$/\1/p' \
  "$build/include/orvel/version.h")
deb=$work/cpack/orvel_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no package $deb:"; ls "$work/cpack"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || { echo "wrong Version"; exit 1; }
dpkg-deb -f "$deb" Description | grep -q orvel-lsp ||
  { echo "the description does not name orvel-lsp"; exit 1; }
if command -v lintian >/dev/null; then
  lintian -i --pedantic "$deb" >"$work/lintian.txt" 2>&1 || true
  ! grep -E '^[EW]: ' "$work/lintian.txt" || { cat "$work/lintian.txt"; exit 1; }
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$lib" ||
    { echo "Depends lacks $lib: $depends"; exit 1; }
done

dpkg -x "$deb" "$work/root"
usr=$work/root/usr
lib=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in bin/orvelc bin/orvel-dis $lib/liborvel.a include/orvel/orvel.h \
    include/orvel/version.h $lib/cmake/orvel/orvelConfig.cmake \
    $lib/pkgconfig/orvel.pc share/man/man1/orvelc.1.gz \
    share/man/man1/orvel-dis.1.gz share/doc/orvel/changelog.Debian.gz \
    share/doc/orvel/README.md share/doc/orvel/docs/language.md \
    share/orvel/editors/vscode/package.json share/vim/addons/syntax/orvel.vim \
    share/vim/addons/ftdetect/orvel.vim; do
  [ -f "$usr/$f" ] || { echo "not in the package: /usr/$f"; exit 1; }
done
# The language server comes with its page when it was built.
if [ -f "$build/tools/orvel-lsp/orvel-lsp" ]; then
  for f in bin/orvel-lsp share/man/man1/orvel-lsp.1.gz; do
    [ -f "$usr/$f" ] || { echo "not in the package: /usr/$f"; exit 1; }
  done
fi
grep -qx 'MIT License' "$usr/share/doc/orvel/copyright" ||
  { echo "no MIT licence in /usr/share/doc/orvel/copyright"; exit 1; }
grep -q "PACKAGE_VERSION \"$version\"" "$usr/$lib/cmake/orvel/orvelConfigVersion.cmake" ||
  { echo "the CMake package has another version"; exit 1; }
[ "$("$usr/bin/orvelc" --version)" = "orvelc $version" ] ||
  { echo "orvelc --version gives another version"; exit 1; }

# Built as Debian builds: position-independent, relocations read-only and
# bound at start-up, string functions checked.
for p in orvelc orvel-dis; do
  readelf -h -l -d "$usr/bin/$p" >"$work/elf.txt"
  for mark in 'Type: *DYN' GNU_RELRO 'FLAGS.*BIND_NOW'; do
    grep -q "$mark" "$work/elf.txt" || { echo "$p: no $mark"; exit 1; }
  done
done
nm "$build/orvelc" | grep -q '__[a-z]*_chk' || { echo "orvelc: not fortified"; exit 1; }

# The installed orvelc prints and writes what the built one does.
cp "$source/examples/demo.script" "$source/examples/shapes.inc" "$work"
cd "$work"
"$usr/bin/orvelc" demo.script installed.orv >installed.txt
"$build/orvelc" demo.script built.orv >built.txt
grep -q '^Compiled size [1-9]' installed.txt && cmp -s installed.txt built.txt &&
  cmp -s installed.orv built.orv ||
  { echo "the installed orvelc differs from the built one"; cat installed.txt; exit 1; }

export PKG_CONFIG_PATH="$usr/$lib/pkgconfig"
[ "$(pkg-config --modversion orvel)" = "$version" ] ||
  { echo "pkg-config gives another version"; exit 1; }
[ "$(pkg-config --variable=includedir orvel)" = /usr/include ] ||
  { echo "includedir is not /usr/include"; exit 1; }
cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
pc="pkg-config --define-variable=prefix=$usr"
$cc $($pc --cflags orvel) "$source/examples/host/host.c" $($pc --libs orvel) \
  -o host
./host >host.txt || { cat host.txt; exit 1; }
echo "$(basename "$deb"): $depends"
