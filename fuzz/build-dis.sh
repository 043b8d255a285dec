#!/bin/sh
# Builds the libFuzzer target for the image reader and orvel-dis's listing.
#   fuzz/build-dis.sh [output]      (default: build-dis-fuzz/dis_fuzz)
# Run it with the seed corpus, e.g.
#   build-dis-fuzz/dis_fuzz -max_total_time=300 fuzz/corpus/dis
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-dis-fuzz/dis_fuzz}
mkdir -p "$(dirname "$out")"
${CXX:-clang++-14} -std=c++17 -g -O1 -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/src" \
  "$root/fuzz/dis_fuzz.cpp" "$root/src/image/image.cpp" \
  "$root/src/image/listing.cpp" "$root/src/codegen/instructions.cpp" \
  -o "$out"
echo "$out"
