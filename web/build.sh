#!/bin/sh
# build.sh OUT VERSION: the playground in OUT, a folder of static files:
# the core built to WebAssembly by emscripten (orvel.mjs, orvel.wasm), the
# page.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/require.sh"
require_build_tools
require emcc emscripten
out=$1
version=$2
web=$top/web
# Debian's emscripten runs its JavaScript tools with node, which finds
# their modules (acorn) only where Debian puts them.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out"
[ -f "$out/wasm/Makefile" ] ||
  emcmake cmake -S "$web" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DORVEL_VERSION="$version" >/dev/null
cmake --build "$out/wasm" -j "$(jobs)"
cp "$out/wasm/orvel.mjs" "$out/wasm/orvel.wasm" "$out/"
