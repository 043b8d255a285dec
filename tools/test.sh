#!/bin/sh
# Build everything and run the whole test suite: a release build and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/require.sh"
require_build_tools
require_file /usr/include/gtest/gtest.h libgtest-dev
# The packaging tests: pkg-config, the Debian packages (debhelper, Vim's
# add-on helper, lintian), the man pages.
require pkg-config pkg-config
require dpkg-buildpackage dpkg-dev
require dh debhelper
require dh_vim-addon dh-vim-addon
require man man-db
require lintian lintian
require gzip gzip
# The language server and its tests: a JSON library, a client, an editor.
require_file /usr/include/nlohmann/json.hpp nlohmann-json3-dev
require python3 python3
require nvim neovim
# Graphviz reads orvel-dis --dot's graphs.
require dot graphviz
# The playground: the core built to WebAssembly, its page in Chromium.
require emcc emscripten
require chromium chromium
require node nodejs
require npm npm

# Build progress goes to a log, shown only when the build fails.
quiet_build() {
  dir=$1; shift
  mkdir -p "$dir"
  cmake --build "$dir" -j "$(jobs)" "$@" >"$dir/build.log" 2>&1 ||
    { tail -n 60 "$dir/build.log"; echo "build failed: $dir/build.log"; exit 1; }
}

run_suite() {
  dir=$1; shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
  quiet_build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(jobs)" >"$dir/test.log" 2>&1 ||
    { cat "$dir/test.log"; exit 1; }
  grep -m 1 "tests passed" "$dir/test.log"
}

# The Windows program, cross-compiled and run under Wine, must write the
# same image and print the same text as the Linux one: for the script
# corpus (a test of the suite) and for every script the unit tests compile,
# which they write out while they run.
sh "$top/tools/build-win32" "$top/build-win32" >/dev/null
win32=$top/build-win32/orvelc-win32.exe
dump=$top/build-test/compiled-scripts
rm -rf "$dump"
ORVEL_SCRIPT_DUMP=$dump run_suite "$top/build-test" -DCMAKE_BUILD_TYPE=Release \
  -DORVEL_WIN32_EXE="$win32" -DORVEL_PLAYGROUND_TEST=ON
bash "$top/tools/crosscheck" "$top/build-test/orvelc" "$win32" "$dump"
# The Debian packages, built twice from copies of the checkout.
sh "$top/tests/package/deb.sh" "$top/build-test" "$top"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_suite "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_SANITIZE=ON

# Compilers on many threads at once, under ThreadSanitizer: the one test
# that runs threads, with the core it needs.
tsan="$top/build-tsan"
cmake -S "$top" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TSAN=ON >/dev/null
quiet_build "$tsan" --target record_threads
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan" --output-on-failure \
  -R '^record_threads$' >"$tsan/test.log" 2>&1 || { cat "$tsan/test.log"; exit 1; }

# ---- Fuzz smoke: each libFuzzer target for 25 seconds from its seed
# corpus (new inputs go to a scratch directory); any crash, leak, hang or
# failed check stops the run. docs/fuzzing.md tells how to run longer.
require clang++-14 clang-14
require_file "$(clang++-14 -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" \
  libclang-rt-14-dev
fuzz="$top/build-fuzz"
cmake -S "$top" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_FUZZ=ON \
  -DORVEL_TESTS=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  >/dev/null
quiet_build "$fuzz" --target compile_fuzz dis_fuzz verify_fuzz lsp_fuzz \
  debugmap_fuzz
for target in compile dis verify lsp debugmap; do
  dict=
  case $target in compile|verify|lsp) dict=-dict="$top/fuzz/orvel.dict" ;; esac
  rm -rf "$fuzz/smoke-$target"
  mkdir -p "$fuzz/smoke-$target"
  "$fuzz/fuzz/${target}_fuzz" -max_total_time=25 -timeout=10 \
    $dict -artifact_prefix="$fuzz/smoke-$target/" \
    "$fuzz/smoke-$target" "$top/fuzz/corpus/$target" 2>"$fuzz/smoke-$target.log" ||
    { tail -n 40 "$fuzz/smoke-$target.log"; exit 1; }
  tail -n 1 "$fuzz/smoke-$target.log"
done
echo "All tests passed."
