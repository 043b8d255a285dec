#!/bin/sh
# Check that two builds of orvelc print the same text and write the same
# image for every script: the test corpus, the benchmark inputs and any
# script named on the command line.
#   bench/compare.sh REFERENCE_ORVELC ORVELC [SCRIPTS...]
# Each script is compiled from its own directory, so that its #include
# names resolve as they do in the tests. Exit status 1 on any difference.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 REFERENCE_ORVELC ORVELC [SCRIPTS...]"; exit 2; }
ref=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
new=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  set -- $(find "$top/tests/scripts" -name '*.script' | sort) \
         $(ls "${BENCH_DIR:-/tmp/orvel-bench}"/*.script 2>/dev/null || true)
fi

# run ORVELC SCRIPT TAG: output, image and exit status under $work/TAG.*
run() {
  (cd "$(dirname "$2")" &&
   status=0 &&
   { "$1" "$(basename "$2")" "$work/$3.image" >"$work/$3.out" 2>&1 || status=$?; } &&
   echo $status >"$work/$3.status")
}

bad=0
for script in "$@"; do
  rm -f "$work"/ref.* "$work"/new.*
  run "$ref" "$script" ref
  run "$new" "$script" new
  for part in status out image; do
    if [ -f "$work/ref.$part" ] || [ -f "$work/new.$part" ]; then
      if ! cmp -s "$work/ref.$part" "$work/new.$part"; then
        echo "DIFFERENT $part: $script"
        bad=1
      fi
    fi
  done
done
[ $bad -eq 0 ] && echo "same: $# scripts"
exit $bad
