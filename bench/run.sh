#!/bin/sh
# Time orvelc against luac5.4 on the same program at several sizes, each
# figure with warm memory and with cold.
#   bench/run.sh [ORVELC] [RUNS] [SIZES...]
# Environment, each a list of words:
#   BENCH_FORMS   args: orvelc IN OUT, the listing to /dev/null;
#                 option: orvelc -o OUT IN, no listing (default both)
#   BENCH_MEMORY  warm: a block of the run's expected peak is touched and
#                 freed just before it; cold: BENCH_IDLE seconds (default
#                 6) idle first, so that a virtual machine's host takes
#                 freed pages back (default both)
#   BENCH_PLOT    a file (docs/benchmark.svg, the tracked one, say) that
#                 bench/plot.sh draws the medians into; unset, none
# Each pair of memory state and form gets a table of its own. The medians
# also go to $BENCH_DIR/results.txt. Runs alternate between the two compilers; the median
# is reported. Inputs are written once by gen.py into $BENCH_DIR (default
# /tmp/orvel-bench) and again whenever gen.py is newer than they are.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
orvelc=${1:-$top/build/orvelc}
runs=${2:-3}
shift 2 2>/dev/null || shift $#
sizes=${*:-1 2 4 8 16 32 64}
work=${BENCH_DIR:-/tmp/orvel-bench}
forms=${BENCH_FORMS:-args option}
states=${BENCH_MEMORY:-warm cold}
idle=${BENCH_IDLE:-6}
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

# prepare STATE BYTES: warm touches a block of BYTES in large pages and
# frees it, so that the run finds memory the host has just backed; cold
# waits until the host has taken freed pages back. The block is private:
# a shared mapping gets no large pages.
prepare() {
  if [ "$1" = warm ]; then
    python3 -c 'import mmap, sys
n = int(sys.argv[1]) & ~4095
m = mmap.mmap(-1, n, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
m.madvise(mmap.MADV_HUGEPAGE)
m[::4096] = bytes(len(range(0, n, 4096)))' "$2"
  else
    sleep "$idle"
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
mem=$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo 2>/dev/null || true)
echo "machine: ${cpu:-?}, $(nproc) CPUs, ${mem:-?}; $(luac5.4 -v 2>&1 | cut -d' ' -f1-2); median of $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)"

shapes="functions globals"
for shape in $shapes; do
  for mb in $sizes; do
    src=$work/$shape-$mb
    if [ ! -f "$src.script" ] || [ "$top/bench/gen.py" -nt "$src.script" ]; then
      python3 "$top/bench/gen.py" "$shape" "$mb" "$src"
    fi
    for state in $states; do
      for form in $forms; do : >"$src.$state.$form"; done
      : >"$src.$state.luac"
    done
  done
done

# Each round runs every size once, so that a change in the machine's load
# during the run spreads over all sizes instead of skewing some.
i=0
while [ $i -lt "$runs" ]; do
  for shape in $shapes; do
    for mb in $sizes; do
      src=$work/$shape-$mb
      bytes=$(wc -c <"$src.script")
      for state in $states; do
        for form in $forms; do
          # Our peak has been up to 26 times the input, luac's up to 8.
          prepare "$state" $((bytes * 26 + 67108864))
          if [ "$form" = args ]; then
            measure "$orvelc" "$src.script" "$work/out.bin" >>"$src.$state.$form"
          else
            measure "$orvelc" -o "$work/out.bin" "$src.script" >>"$src.$state.$form"
          fi
        done
        prepare "$state" $((bytes * 8 + 67108864))
        measure luac5.4 -o "$work/out.luac" "$src.lua" >>"$src.$state.luac"
      done
    done
  done
  i=$((i + 1))
done

results=$work/results.txt
echo "# shape MB orvelc_s luac_s orvelc_peak_kb luac_peak_kb script_bytes lua_bytes memory form" >"$results"
for state in $states; do
  for form in $forms; do
    case $state in
      warm) about="warm memory (a block touched and freed just before each run)" ;;
      *) about="cold memory ($idle s idle before each run)" ;;
    esac
    case $form in
      args) how="orvelc IN OUT, listing to /dev/null" ;;
      *) how="orvelc -o OUT IN, no listing" ;;
    esac
    echo
    echo "$about; $how"
    printf "%-9s %6s %9s %9s %6s %7s %8s %8s\n" shape MB orvelc luac ratio "MB/s" "mem/in" "luac/in"
    for shape in $shapes; do
      first=""
      for mb in $sizes; do
        src=$work/$shape-$mb
        ours=$(cut -d' ' -f1 "$src.$state.$form" | median)
        theirs=$(cut -d' ' -f1 "$src.$state.luac" | median)
        peak=$(cut -d' ' -f2 "$src.$state.$form" | median)
        theirpeak=$(cut -d' ' -f2 "$src.$state.luac" | median)
        bytes=$(wc -c <"$src.script")
        lbytes=$(wc -c <"$src.lua")
        echo "$shape $mb $ours $theirs $peak $theirpeak $bytes $lbytes $state $form" >>"$results"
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
  done
done
if [ -n "${BENCH_PLOT:-}" ]; then
  "$top/bench/plot.sh" "$results" "$BENCH_PLOT"
fi
