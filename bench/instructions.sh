#!/bin/sh
# Count the instructions of one compile under callgrind, orvelc beside
# luac5.4 on the same program, with orvelc's passes inclusive of what
# they call. Counts do not depend on the machine's load.
#   bench/instructions.sh [ORVELC] [SHAPE] [MB] [FORM]
# Defaults: build/orvelc, functions, 8, option. FORM is option
# (orvelc -o OUT IN, no listing) or args (orvelc IN OUT, the listing to
# /dev/null). BENCH_PASSES lists the functions to report (default: the
# pass entry points of src/driver/compile.cpp); one that never ran shows
# "-". Inputs are bench/run.sh's, in $BENCH_DIR (default /tmp/orvel-bench).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
orvelc=${1:-$top/build/orvelc}
shape=${2:-functions}
mb=${3:-8}
form=${4:-option}
work=${BENCH_DIR:-/tmp/orvel-bench}
passes=${BENCH_PASSES:-OnLoadFile yyparse yylex prettySCRIPTCOLLECTION \
weedSCRIPTCOLLECTION symSCRIPTCOLLECTION warnSCRIPTCOLLECTION \
opcodeSCRIPTCOLLECTION CompilerCleanup}
for tool in valgrind callgrind_annotate luac5.4 python3; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done
mkdir -p "$work"
src=$work/$shape-$mb
if [ ! -f "$src.script" ] || [ "$top/bench/gen.py" -nt "$src.script" ]; then
  python3 "$top/bench/gen.py" "$shape" "$mb" "$src"
fi

# count OUT CMD...: runs CMD under callgrind into OUT.
count() {
  out=$1; shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
}

ours=$work/callgrind.orvelc
theirs=$work/callgrind.luac
if [ "$form" = args ]; then
  count "$ours" "$orvelc" "$src.script" "$work/out.bin"
else
  count "$ours" "$orvelc" -o "$work/out.bin" "$src.script"
fi
count "$theirs" luac5.4 -o "$work/out.luac" "$src.lua"

# total FILE: the program's instructions, from the "totals:" line.
total() { awk '/^totals:/ { print $2 }' "$1"; }

echo "$shape $mb MB, $form form: millions of instructions (callgrind)"
awk -v o="$(total "$ours")" -v t="$(total "$theirs")" 'BEGIN {
  printf "%-24s %10.1f\n%-24s %10.1f\n%-24s %10.2f\n",
         "orvelc", o / 1e6, "luac", t / 1e6, "orvelc / luac", o / t }'
echo "orvelc's passes, inclusive (yylex is within yyparse):"
callgrind_annotate --inclusive=yes --threshold=100 "$ours" 2>/dev/null >"$ours.txt"
for pass in $passes; do
  # Lines read "1,234 (12.3%)  file:name(args) [object]"; the first line
  # whose name is the pass's, without a clone suffix, is its cost.
  awk -v p="$pass" '{
    n = $0; sub(/^[ ]*[0-9,]+ *(\([^)]*\))? +/, "", n); sub(/^[^:]*:/, "", n)
    if ((n == p || index(n, p "(") == 1 || index(n, p " ") == 1) && n !~ /\[clone/) {
      v = $1; gsub(",", "", v); c = v; exit } }
    END { if (c == "") printf "%-24s %10s\n", p, "-"
          else printf "%-24s %10.1f %6.1f %%\n", p, c / 1e6, 100 * c / t }' \
    t="$(total "$ours")" "$ours.txt"
done
