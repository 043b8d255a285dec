#!/bin/sh
# shared.sh SOURCE-DIR C-COMPILER CXX-COMPILER: build orvel with a shared
# library in a scratch directory and check it as run.sh checks a build.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work" -DBUILD_SHARED_LIBS=ON -DORVEL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" \
  >/dev/null
cmake --build "$work" -j 4 >"$work/build.txt" || { tail -n 40 "$work/build.txt"; exit 1; }
sh "$source/tests/embed/run.sh" "$work" "$source"
