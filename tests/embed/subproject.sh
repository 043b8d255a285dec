#!/bin/sh
# subproject.sh SOURCE-DIR USE C-COMPILER: build the C-only project of
# subproject/, which takes this tree in by USE (add_subdirectory or
# FetchContent), and run its two hosts.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source/tests/embed/subproject" -B "$work" -DORVEL_SOURCE="$source" \
  -DORVEL_USE="$2" -DCMAKE_C_COMPILER="$3" >"$work/configure.txt" ||
  { cat "$work/configure.txt"; exit 1; }
cmake --build "$work" -j 4 >"$work/build.txt" || { tail -n 40 "$work/build.txt"; exit 1; }
for host in host names; do
  "$work/$host" >"$work/$host.txt" || { cat "$work/$host.txt"; exit 1; }
  tail -n 1 "$work/$host.txt"
done
