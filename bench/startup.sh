#!/bin/sh
# Time a whole orvelc process against luac5.4 on an empty script and on
# one of 50 KB (the same program in Lua), where start-up is most of it.
#   bench/startup.sh [ORVELC] [RUNS]     (default build/orvelc, 300 runs)
# Needs hyperfine and luac5.4. Each pair runs under hyperfine without a
# shell; the table gives the medians and their ratio. orvelc's listing
# goes to /dev/null as in bench/run.sh.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
orvelc=${1:-$top/build/orvelc}
runs=${2:-300}
work=${BENCH_DIR:-/tmp/orvel-bench}/startup
mkdir -p "$work"
command -v luac5.4 >/dev/null || { echo "needs luac5.4 (apt-get install lua5.4)"; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)"; exit 1; }

: >"$work/empty.script"
: >"$work/empty.lua"
python3 "$top/bench/gen.py" functions 0.05 "$work/small"

printf "%-14s %8s %10s %10s %6s\n" input KB "orvelc ms" "luac ms" ratio
for name in empty small; do
  hyperfine -N -w 20 -r "$runs" --export-json "$work/$name.json" \
    --output=null "$orvelc $work/$name.script $work/out.orv" \
    "luac5.4 -o $work/out.luac $work/$name.lua" >/dev/null 2>"$work/$name.log"
  python3 - "$work/$name.json" "$name" "$(wc -c <"$work/$name.script")" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
ours, theirs = (x["median"] * 1000 for x in r)
print(f"{sys.argv[2]:<14} {int(sys.argv[3]) / 1024:8.1f} {ours:10.3f} "
      f"{theirs:10.3f} {ours / theirs:6.2f}")
EOF
done
