#!/bin/sh
# Draw bench/run.sh's medians: time per MB and peak memory per MB of input
# against the input's size, orvelc beside luac, both shapes.
#   bench/plot.sh [RESULTS] [SVG]
# Defaults: $BENCH_DIR/results.txt (BENCH_DIR as for run.sh) and
# docs/benchmark.svg. PLOT_MEMORY (warm or cold) and PLOT_FORM (args or
# option) choose one of run.sh's tables; by default its first. Needs
# gnuplot (Debian's gnuplot-nox).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
results=${1:-${BENCH_DIR:-/tmp/orvel-bench}/results.txt}
svg=${2:-$top/docs/benchmark.svg}
command -v gnuplot >/dev/null || { echo "needs gnuplot (apt-get install gnuplot-nox)"; exit 1; }
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# The table to draw (an older results file, without those columns, is
# drawn whole).
memory=${PLOT_MEMORY:-$(awk '!/^#/ { print $9; exit }' "$results")}
form=${PLOT_FORM:-$(awk '!/^#/ { print $10; exit }' "$results")}
which=${memory:+", $memory memory, $form form"}

# One block per shape (gnuplot's index), columns: MB, then per MB of each
# compiler's own input: orvelc seconds, luac seconds, orvelc MB, luac MB.
for shape in functions globals; do
  awk -v s="$shape" -v m="$memory" -v f="$form" '$1 == s && $9 == m && $10 == f {
    mb = $7 / 1048576; lmb = $8 / 1048576
    printf "%s %.6f %.6f %.4f %.4f\n", $2, $3 / mb, $4 / lmb,
           $5 / 1024 / mb, $6 / 1024 / lmb }' "$results"
  printf '\n\n'
done >"$data"

# The four curves of one panel: ours in thick lines, luac's in thin ones,
# from the columns of orvelc's figure ($1) and luac's ($2).
curves() {
  echo "plot \"$data\" index 0 using 1:$1 with linespoints lw 2 pt 7 title \"orvelc, functions\", \\
     \"$data\" index 0 using 1:$2 with linespoints lw 1 pt 6 title \"luac, functions\", \\
     \"$data\" index 1 using 1:$1 with linespoints lw 2 pt 5 title \"orvelc, globals\", \\
     \"$data\" index 1 using 1:$2 with linespoints lw 1 pt 4 title \"luac, globals\""
}

gnuplot <<GP
set terminal svg size 960,460 dynamic font "sans,12"
set output "$svg"
set multiplot layout 1,2
set logscale x 2
set xlabel "input (MB)"
set key below font "sans,10"
set grid
set yrange [0:*]
set title "compile time per MB of input$which"
set ylabel "seconds per MB"
$(curves 2 3)
set title "peak memory per MB of input$which"
set ylabel "MB of memory per MB"
$(curves 4 5)
unset multiplot
GP
echo "wrote $svg"
