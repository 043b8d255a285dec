#!/bin/sh
# dot_corpus.sh ORVELC ORVEL_DIS DOT SOURCE_DIR: every script of the corpus
# and of the examples that compiles gives graphs that dot reads without an
# error or a warning.
set -eu
orvelc=$1 dis=$2 dot=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drawn=0
for script in $(find "$source/tests/scripts" "$source/examples" -name '*.script' | sort); do
  # Includes are named from the script's own directory.
  (cd "$(dirname "$script")" &&
   "$orvelc" -o "$work/image" "$(basename "$script")" >/dev/null 2>&1) || continue
  "$dis" --dot "$work/image" >"$work/graph.dot" ||
    { echo "orvel-dis --dot failed on $script"; exit 1; }
  if ! "$dot" -Tsvg "$work/graph.dot" -o "$work/graph.svg" 2>"$work/err" ||
     [ -s "$work/err" ]; then
    echo "dot refused the graph of $script:"; cat "$work/err"; exit 1
  fi
  drawn=$((drawn + 1))
done
[ "$drawn" -gt 0 ] || { echo "no script compiled"; exit 1; }
echo "$drawn graphs"
