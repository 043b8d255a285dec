#!/bin/sh
# Time orvelc against luac5.4 on the same program at several sizes.
#   bench/run.sh [ORVELC] [RUNS] [SIZES...]
# The medians also go to $BENCH_DIR/results.txt, and bench/plot.sh draws
# them when gnuplot is there.
# orvelc's standard output goes to /dev/null: the listing is part of its
# work. Runs alternate between the two compilers; the median is reported.
# Inputs are written once by gen.py into $BENCH_DIR (default
# /tmp/orvel-bench) and again whenever gen.py is newer than they are.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
orvelc=${1:-$top/build/orvelc}
runs=${2:-3}
shift 2 2>/dev/null || shift $#
sizes=${*:-1 2 4 8 16 32 64}
work=${BENCH_DIR:-/tmp/orvel-bench}
mkdir -p "$work"
command -v luac5.4 >/dev/null || { echo "needs luac5.4 (apt-get install lua5.4)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

# measure CMD...: prints "seconds peak_kb" of one run (wall time in
# nanoseconds: /usr/bin/time's own clock has only 10 ms steps). The output
# files go first: truncating the image of a 64 MB run is not the next
# run's work.
measure() {
  rm -f "$work/out.bin" "$work/out.luac"
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/time.txt")" |
    awk '{ printf "%.6f %s\n", $1 / 1e6, $2 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
mem=$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo 2>/dev/null || true)
echo "machine: ${cpu:-?}, $(nproc) CPUs, ${mem:-?}; $(luac5.4 -v 2>&1 | cut -d' ' -f1-2); median of $runs runs"

shapes="functions globals"
for shape in $shapes; do
  for mb in $sizes; do
    src=$work/$shape-$mb
    if [ ! -f "$src.script" ] || [ "$top/bench/gen.py" -nt "$src.script" ]; then
      python3 "$top/bench/gen.py" "$shape" "$mb" "$src"
    fi
    : >"$src.ours"; : >"$src.theirs"
  done
done

# Each round runs every size once, so that a change in the machine's load
# during the run spreads over all sizes instead of skewing some.
i=0
while [ $i -lt "$runs" ]; do
  for shape in $shapes; do
    for mb in $sizes; do
      src=$work/$shape-$mb
      measure "$orvelc" "$src.script" "$work/out.bin" >>"$src.ours"
      measure luac5.4 -o "$work/out.luac" "$src.lua" >>"$src.theirs"
    done
  done
  i=$((i + 1))
done

results=$work/results.txt
echo "# shape MB orvelc_s luac_s orvelc_peak_kb luac_peak_kb script_bytes lua_bytes" >"$results"
printf "%-9s %6s %9s %9s %6s %7s %8s %8s\n" shape MB orvelc luac ratio "MB/s" "mem/in" "luac/in"
for shape in $shapes; do
  first=""
  for mb in $sizes; do
    src=$work/$shape-$mb
    ours=$(cut -d' ' -f1 "$src.ours" | median)
    theirs=$(cut -d' ' -f1 "$src.theirs" | median)
    peak=$(cut -d' ' -f2 "$src.ours" | median)
    theirpeak=$(cut -d' ' -f2 "$src.theirs" | median)
    bytes=$(wc -c <"$src.script")
    lbytes=$(wc -c <"$src.lua")
    echo "$shape $mb $ours $theirs $peak $theirpeak $bytes $lbytes" >>"$results"
    awk -v s="$shape" -v mb="$mb" -v o="$ours" -v t="$theirs" -v p="$peak" \
        -v q="$theirpeak" -v b="$bytes" -v lb="$lbytes" 'BEGIN {
      printf "%-9s %6s %9.3f %9.3f %6.2f %7.1f %8.2f %8.2f\n", s, mb, o, t,
             (t > 0 ? o / t : 0), (o > 0 ? b / 1048576 / o : 0), p * 1024 / b,
             q * 1024 / lb }'
    perMB=$(awk -v o="$ours" -v b="$bytes" 'BEGIN { print o * 1048576 / b }')
    # Against 2 MB where it was run: a 1 MB compile still fits in a large
    # L3 cache, which says nothing about how the work grows.
    if [ -z "$first" ] || { [ "$mb" = 2 ] && [ "$firstmb" != 2 ]; }; then
      first=$perMB; firstmb=$mb
    fi
    last=$perMB; lastmb=$mb
  done
  awk -v s="$shape" -v f="$first" -v l="$last" -v a="$firstmb" -v z="$lastmb" 'BEGIN {
    if (a != z) printf "%-9s time per MB at %s MB / at %s MB: %.2f\n", s, z, a, l / f }'
done
if command -v gnuplot >/dev/null 2>&1; then
  "$top/bench/plot.sh" "$results" "$top/docs/benchmark.svg"
fi
