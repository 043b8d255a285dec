#!/bin/sh
# Build the generated game project (bench/project.py) with orvel_add_scripts
# and Ninja, against a Ninja build that runs `luac5.4 -o` on each file of
# the same program in Lua: a full build and a rebuild with nothing to do,
# on all cores; then the threaded host (bench/threads.c) compiles the same
# scripts from one process on 1, 2, 4, 8 and all cores.
#   bench/project.sh [BUILD_DIR] [RUNS] [COUNT]   (default build, 5 runs, 2000 scripts)
# BUILD_DIR is installed into a scratch prefix, and the project finds it
# with find_package(orvel), as any project would. Needs ninja, luac5.4,
# hyperfine and python3. The project is written once into
# $BENCH_DIR/project (default /tmp/orvel-bench), and again when
# project.py changes.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-5}
count=${3:-2000}
work=${BENCH_DIR:-/tmp/orvel-bench}/project
jobs=$(nproc)
for tool in ninja luac5.4 hyperfine python3; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done

src=$work/src-$count
if [ ! -d "$src" ] || [ "$top/bench/project.py" -nt "$src" ]; then
  rm -rf "$src"
  python3 "$top/bench/project.py" "$src" "$count"
  # The orvel side: every script through orvel_add_scripts.
  cat >"$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
# A language, so that find_package knows the multiarch directories.
project(game C)
find_package(orvel REQUIRED)
file(GLOB scripts ${CMAKE_CURRENT_SOURCE_DIR}/scripts/*.script)
orvel_add_scripts(TARGET images SOURCES ${scripts} OUTPUT_DIR images
                  INCLUDE_DIRS scripts/lib)
EOF
  # The Lua side: one luac per file, scripts and modules alike.
  {
    echo "rule luac"
    echo "  command = luac5.4 -o \$out \$in"
    echo "  description = luac \$in"
    for f in "$src"/lua/*.lua; do
      name=$(basename "$f" .lua)
      echo "build out/$name.luac: luac $f"
    done
  } >"$src/build.ninja"
fi

rm -rf "$work/prefix" "$work/orvel-build"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$src" -B "$work/orvel-build" -G Ninja \
      -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
orvel="ninja -C $work/orvel-build -j $jobs"
lua="ninja -C $src -j $jobs"

bytes=$(cat "$src"/scripts/*.script | wc -c)
lbytes=$(cat "$src"/lua/*.lua | wc -c)
compiled=$(cat "$src/compiled-bytes")
echo "$count scripts, $((bytes / 1048576)) MB, $((compiled / 1048576)) MB with their includes (Lua: $((lbytes / 1048576)) MB), $jobs jobs, median of $runs runs"
# time NAME PREPARE A B: medians of A and B (seconds) and their ratio.
time_pair() {
  hyperfine -w 1 -r "$runs" --prepare "$2" --export-json "$work/$1.json" \
    "$3" "$4" >/dev/null 2>"$work/$1.log"
  python3 - "$work/$1.json" "$1" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
ours, theirs = (x["median"] for x in r)
print(f"{sys.argv[2]:<16} {ours:9.3f} {theirs:9.3f} {ours / theirs:6.2f}")
EOF
}
printf "%-16s %9s %9s %6s\n" build "orvelc s" "luac s" ratio
time_pair full "$orvel -t clean >/dev/null; $lua -t clean >/dev/null" "$orvel" "$lua"
time_pair no-op "$orvel >/dev/null; $lua >/dev/null" "$orvel" "$lua"

# The threaded host: all scripts from one process, one compiler a thread.
cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
pc=$(dirname "$(find "$work/prefix" -name orvel.pc | head -n 1)")
if ! PKG_CONFIG_PATH="$pc" sh -c \
    "${cc:-cc} -O2 -std=c11 -pthread \$(pkg-config --cflags orvel) '$top/bench/threads.c' \
     \$(pkg-config --libs orvel) -o '$work/threads'" 2>"$work/threads.log"; then
  echo "threaded host: not built (the library has no OrvelNewCompiler?), see $work/threads.log"
  exit 0
fi
full=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['median'])" "$work/full.json")
printf "\n%-8s %9s %9s %11s\n" threads seconds speed-up "/ Ninja"
one=
for n in 1 2 4 8 $jobs; do
  i=0
  : >"$work/threads.times"
  while [ $i -lt "$runs" ]; do
    "$work/threads" "$src/scripts" "$src/scripts/lib" $n | cut -d' ' -f1 >>"$work/threads.times"
    i=$((i + 1))
  done
  t=$(sort -n "$work/threads.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  one=${one:-$t}
  awk -v n=$n -v t="$t" -v o="$one" -v f="$full" \
    'BEGIN { printf "%-8s %9.3f %9.2f %11.2f\n", n, t, o / t, t / f }'
done
