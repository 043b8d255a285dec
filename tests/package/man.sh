#!/bin/sh
# man.sh PAGE...: every manual page renders through man -l at 80 columns
# with all of groff's warnings on, without a warning, NAME section first.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for page in "$@"; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/text" 2>"$work/warnings" ||
    { echo "$page: man failed"; status=1; }
  if [ -s "$work/warnings" ]; then
    echo "$page:"; cat "$work/warnings"; status=1
  fi
  sed -n 3p "$work/text" | grep -qx 'NAME' ||
    { echo "$page: no NAME section at the top"; status=1; }
done
exit $status
