#!/bin/sh
# build.sh OUT VERSION: the playground in OUT, a folder of static files:
# the core built to WebAssembly by emscripten (orvel.mjs, orvel.wasm), the
# page, and its script bundled with the editor and the graph renderer.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/require.sh"
require_build_tools
require emcc emscripten
require node nodejs
require npm npm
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
# The page's packages, as the lock file has them, whenever it changes.
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
rm -rf "$out/chunks"
"$web/node_modules/.bin/esbuild" "$web/src/app.js" --bundle --format=esm \
  --splitting --minify --external:./orvel.mjs --outdir="$out" \
  --chunk-names='chunks/[name]-[hash]' --log-level=warning
cp "$web/index.html" "$web/style.css" "$out/wasm/orvel.mjs" \
   "$out/wasm/orvel.wasm" "$out/"
