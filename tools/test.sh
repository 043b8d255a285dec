#!/bin/sh
# Build everything and run the whole test suite: a release build and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/require.sh"
require_build_tools
require_file /usr/include/gtest/gtest.h libgtest-dev

run_suite() {
  dir=$1; shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
  ctest --test-dir "$dir" --output-on-failure -j "$(jobs)"
}

run_suite "$top/build-test" -DCMAKE_BUILD_TYPE=Release
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_suite "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_SANITIZE=ON
echo "All tests passed."
