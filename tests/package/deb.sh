#!/bin/sh
# deb.sh BUILD-DIR SOURCE-DIR: build the Debian packages of debian/ with
# dpkg-buildpackage from two copies of the checkout in different
# directories, and check them: the two builds give identical .deb files;
# lintian finds no error or warning in the source or any binary; each
# package holds its files; the programs load the C library shared and
# alone, hardened; unpacked into a scratch root, orvelc compiles the demo
# script as the built one does, and the example host builds against
# liborvel-dev with pkg-config and with CMake and runs. Exit status 0 only
# when all of that works.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
. "$source/tools/require.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*"; exit 1; }

# The checkout's files as they are now (committed or not), without builds.
copy() {
  mkdir -p "$1"
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$source" --null -T - -cf - | tar -C "$1" -xf -
}
# The first build also makes the source package, for lintian.
package() {
  dir=$1; shift
  copy "$dir"
  (cd "$dir" && DEB_BUILD_OPTIONS="nocheck parallel=$(jobs)" DEB_BUILD_PROFILES=nocheck \
     dpkg-buildpackage -us -uc "$@" >"$dir.log" 2>&1) ||
    { tail -n 60 "$dir.log"; fail "dpkg-buildpackage failed in $dir"; }
}
package "$work/a/orvel"
package "$work/second/orvel-copy" -b
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)

debs=$(cd "$work/a" && ls ./*.deb)
[ "$debs" = "$(cd "$work/second" && ls ./*.deb)" ] || fail "the builds made other packages"
for deb in $debs; do
  cmp -s "$work/a/$deb" "$work/second/$deb" || fail "$deb differs between the builds"
done
for p in orvelc liborvel0 liborvel-dev orvel-lsp orvelc-dbgsym liborvel0-dbgsym \
    orvel-lsp-dbgsym; do
  [ -f "$work/a/${p}_${version}_$arch.deb" ] || fail "no package $p: $debs"
done
[ -f "$work/a/vim-orvel_${version}_all.deb" ] || fail "no package vim-orvel: $debs"

lintian -i --pedantic "$work/a/orvel_${version}_$arch.changes" >"$work/lintian.txt" 2>&1 || true
! grep -E '^[EW]: ' "$work/lintian.txt" || { cat "$work/lintian.txt"; fail "lintian"; }

# Each file in its package.
multiarch=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
has() {
  deb=$work/a/${1}_${version}_$2.deb; shift 2
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/files.txt"
  for f; do grep -qx "$f" "$work/files.txt" || fail "not in $(basename "$deb"): $f"; done
}
has orvelc "$arch" usr/share/doc/orvelc/examples/demo.script usr/bin/orvelc usr/bin/orvel-dis usr/share/man/man1/orvelc.1.gz \
  usr/share/man/man1/orvel-dis.1.gz usr/share/doc/orvelc/README.md \
  usr/share/doc/orvelc/docs/host-interface.md usr/share/doc/orvelc/copyright \
  usr/share/doc/orvelc/changelog.gz
has liborvel0 "$arch" usr/$multiarch/liborvel.so.0 usr/$multiarch/liborvel.so.$version
has liborvel-dev "$arch" usr/share/doc/liborvel-dev/examples/host/host.c usr/include/orvel/orvel.h usr/include/orvel/index.h \
  usr/include/orvel/verify.h usr/include/orvel/debugmap.h usr/include/orvel/version.h \
  usr/$multiarch/liborvel.a usr/$multiarch/liborvel.so usr/$multiarch/pkgconfig/orvel.pc \
  usr/$multiarch/cmake/orvel/orvelConfig.cmake usr/$multiarch/cmake/orvel/orvelScripts.cmake
has orvel-lsp "$arch" usr/bin/orvel-lsp usr/share/man/man1/orvel-lsp.1.gz \
  usr/share/orvel/editors/nvim/init.lua usr/share/orvel/editors/vscode/package.json
has vim-orvel all usr/share/orvel/editors/vim/syntax/orvel.vim \
  usr/share/orvel/editors/vim/lua/orvel/lsp.lua \
  usr/share/vim/vimfiles/pack/dist-bundle/start/orvel \
  usr/share/nvim/site/pack/dist-bundle/start/orvel
# Programs load the C library shared and link libstdc++ in; the shared
# library is found through its symbols file.
for p in orvelc orvel-lsp; do
  depends=$(dpkg-deb -f "$work/a/${p}_${version}_$arch.deb" Depends)
  echo "$depends" | grep -q 'libc6 (>=' || fail "$p does not depend on libc6: $depends"
  ! echo "$depends" | grep -q libstdc || fail "$p depends on libstdc++: $depends"
done
dpkg-deb --ctrl-tarfile "$work/a/liborvel0_${version}_$arch.deb" | tar -t |
  grep -qx './symbols' || fail "liborvel0 has no symbols file"

for deb in $debs; do
  case $deb in *-dbgsym_*) ;; *) dpkg -x "$work/a/$deb" "$work/root" ;; esac
done
usr=$work/root/usr
[ -f "$usr/share/vim/vimfiles/pack/dist-bundle/start/orvel/syntax/orvel.vim" ] ||
  fail "Vim's package link does not reach the syntax file"
[ "$("$usr/bin/orvelc" --version)" = "orvelc $version" ] || fail "orvelc --version"
# The programs load the C library and its loader alone (no math library:
# loading it is a sixteenth of an empty compile), and keep the hardening: PIE,
# relocations read-only and bound at start-up.
for p in orvelc orvel-dis orvel-lsp; do
  readelf -d "$usr/bin/$p" >"$work/dynamic.txt"
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' "$work/dynamic.txt" | grep -v '^ld' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "$p loads $needed"
  grep -q '(FLAGS) *BIND_NOW' "$work/dynamic.txt" && grep -q '(FLAGS_1).* PIE' "$work/dynamic.txt" &&
    readelf -lW "$usr/bin/$p" | grep -q GNU_RELRO || fail "$p lost PIE, now or relro"
done
cp "$source/examples/demo.script" "$source/examples/shapes.inc" "$work"
cd "$work"
"$usr/bin/orvelc" demo.script installed.orv >installed.txt
"$build/orvelc" demo.script built.orv >built.txt
grep -q '^Compiled size [1-9]' installed.txt && cmp -s installed.txt built.txt &&
  cmp -s installed.orv built.orv || { cat installed.txt; fail "the installed orvelc differs"; }

# A host against the installed liborvel-dev: pkg-config, then CMake.
export LD_LIBRARY_PATH="$usr/$multiarch"
export PKG_CONFIG_PATH="$usr/$multiarch/pkgconfig"
[ "$(pkg-config --modversion orvel)" = "$version" ] || fail "pkg-config --modversion"
pc="pkg-config --define-variable=prefix=$usr"
cc -std=c99 $($pc --cflags orvel) "$source/examples/host/host.c" $($pc --libs orvel) -o host
readelf -d host | grep -q 'NEEDED.*\[liborvel.so.0\]' || fail "the host does not load liborvel.so.0"
./host >host.txt || { cat host.txt; fail "the pkg-config host failed"; }
cmake -S "$source/examples/host" -B cmake-host -DCMAKE_PREFIX_PATH="$usr" >cmake.txt 2>&1 &&
  cmake --build cmake-host >>cmake.txt 2>&1 || { cat cmake.txt; fail "the CMake host did not build"; }
cmake-host/orvel_host >host.txt || { cat host.txt; fail "the CMake host failed"; }
echo "packages: $(echo $debs | wc -w), identical in both builds, lintian clean"
