#!/bin/sh
# What bench/startup.sh times, counted in what the machine's load does not
# move: instructions of the whole process, the dynamic loader's included
# (callgrind), and page faults (perf stat, mean of RUNS).
#   bench/startup-counts.sh [RUNS] ORVELC...     (default 200 runs)
# Needs valgrind, perf, luac5.4, and the inputs bench/startup.sh writes.
set -eu
runs=200
case ${1:-} in [0-9]*) runs=$1; shift ;; esac
[ $# -gt 0 ] || { echo "usage: bench/startup-counts.sh [RUNS] ORVELC..."; exit 1; }
work=${BENCH_DIR:-/tmp/orvel-bench}/startup
[ -f "$work/small.script" ] || { echo "no inputs in $work: run bench/startup.sh first"; exit 1; }

count() {
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *//p')
  faults=$(perf stat -x, -r "$runs" -e page-faults "$@" 2>&1 >/dev/null | cut -d, -f1)
  printf "%12s %8s\n" "$instructions" "$faults"
}
printf "%-40s %-6s %12s %8s\n" program input instructions faults
for name in empty small; do
  for orvelc; do
    printf "%-40s %-6s " "$orvelc" "$name"
    count "$orvelc" "$work/$name.script" "$work/out.orv"
  done
  printf "%-40s %-6s " luac5.4 "$name"
  count luac5.4 -o "$work/out.luac" "$work/$name.lua"
done
