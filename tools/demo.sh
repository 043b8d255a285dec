#!/bin/sh
# Build orvelc and compile the bundled example script.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/require.sh"
require_build_tools
require_file /usr/include/nlohmann/json.hpp nlohmann-json3-dev
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DORVEL_TESTS=OFF >/dev/null
cmake --build "$top/build" -j "$(jobs)" --target orvelc >/dev/null
cd "$top/examples"
"$top/build/orvelc" demo.script "$top/build/demo.orv"
