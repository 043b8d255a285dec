#!/bin/sh
# depfile.sh ORVELC SOURCE-DIR: the Makefile of docs/command-line.md, as
# written there, on a project of two scripts, one with an include: a first
# build; a touched include rebuilds only its includer; an include removed
# with its #include line rebuilds only that script, and make does not stop
# on the rule that still names it; then nothing is left to do.
set -eu
orvelc=$1
source=$2
. "$source/tools/require.sh"
require make make
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/project"
ln -s "$orvelc" "$work/bin/orvelc"
PATH=$work/bin:$PATH
cd "$work/project"

# The make block that follows "By hand, in a".
awk 'f == 2 && /^```$/ { exit } f == 2 { print }
     /By hand, in a/ { f = 1 } f == 1 && /^```make$/ { f = 2 }' \
  "$source/docs/command-line.md" >Makefile
grep -q 'orvelc' Makefile || { echo "no recipe in docs/command-line.md"; exit 1; }

fail() { echo "$*"; cat "$work/log"; exit 1; }
# The images the last make compiled.
built() { sed -n 's/^orvelc .*-o \([^ ]*\) .*/\1/p' "$work/log" | sort | tr '\n' ' '; }
# Everything made so far is older than the edit that follows.
age() { touch -d '2 hours ago' *.script *.inc 2>/dev/null || true
        touch -d '1 hour ago' *.orv *.d; }
expect() {
  make >"$work/log" 2>&1 || fail "$1: make failed"
  [ "$(built)" = "$2" ] || fail "$1: built '$(built)', not '$2'"
}

printf '#include "lib.inc"\nvar a = b;\n' >a.script
printf 'var b = 1;\n' >lib.inc
printf 'var c = 2;\n' >b.script
expect "first build" "a.orv b.orv "
[ "$(cat a.d)" = "$(printf 'a.orv: a.script lib.inc\n\nlib.inc:')" ] ||
  fail "a.d: $(cat a.d)"
[ "$(cat b.d)" = "b.orv: b.script" ] || fail "b.d: $(cat b.d)"

age
touch lib.inc
expect "touched include" "a.orv "

age
rm lib.inc
printf 'var b = 1;\nvar a = b;\n' >a.script
expect "removed include" "a.orv "
[ "$(cat a.d)" = "a.orv: a.script" ] || fail "a.d after: $(cat a.d)"

expect "nothing changed" ""
