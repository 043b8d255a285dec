#!/bin/sh
# run.sh BUILD-DIR SOURCE-DIR: install the built orvel to a temporary
# prefix and build the sample project of script images through its
# orvel_add_scripts, with make and with Ninja: a first build, an edit of a
# shared include (exactly the images that include it are rebuilt), a broken
# script (the build fails, leaves no image and fails again next time) and
# its repair; a warning in a script built with OPTIONS -Werror fails too;
# the two checkouts, in different directories, give the same images; the
# target built with DEBUG_MAP has a map of each image, the other none.
set -eu
build=$1
source=$2
. "$source/tools/require.sh"
require ninja ninja-build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

fail() { echo "$generator: $*"; [ ! -f "$work/log" ] || cat "$work/log"; exit 1; }
build() { cmake --build "$tree" >"$work/log" 2>&1; }
# The scripts the last build compiled, from its log.
compiled() {
  sed -n 's|.*Compiling script .*/\([a-z]*\)\.script$|\1|p' "$work/log" | sort | tr '\n' ' '
}

for generator in "Unix Makefiles" Ninja; do
  project=$work/project-${generator% *}
  tree=$work/build-${generator% *}
  cp -R "$source/tests/scripts-project/project" "$project"
  cmake -S "$project" -B "$tree" -G "$generator" \
        -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 || fail "configure failed"
  build || fail "first build failed"
  # One compile database for the tree, each script with its own settings.
  python3 - "$tree/orvel_scripts.json" "$project" "$tree" <<'PY' || fail "bad orvel_scripts.json"
import json, sys
got = json.load(open(sys.argv[1]))
p, t = sys.argv[2], sys.argv[3]
want = [{"file": p + "/" + n, "includeDirs": [p + "/inc"], "options": [],
         "output": t + "/images/" + n.split("/")[-1][:-7] + ".orv"}
        for n in ("a.script", "sub/b.script", "c.script")]
want.append({"file": p + "/strict/d.script", "includeDirs": [], "options": ["-Werror"],
             "output": t + "/images/strict/d.orv"})
assert got == want, got
PY
  for image in a b c strict/d; do
    [ -s "$tree/images/$image.orv" ] || fail "no image $image.orv"
  done
  for image in a b c; do
    "$work/prefix/bin/orvel-dis" -S "$tree/images/$image.orv" >/dev/null 2>"$work/log" ||
      fail "no debug map of $image.orv"
  done
  [ ! -e "$tree/images/strict/d.orv.map" ] || fail "a debug map without DEBUG_MAP"
  # Each generator's checkout is a directory of its own: the same images.
  mkdir "$work/images-${generator% *}"
  (cd "$tree/images" && find . -name '*.orv' -exec cp --parents {} "$work/images-${generator% *}" \;)
  if [ "$generator" = Ninja ]; then
    diff -r "$work/images-Unix" "$work/images-Ninja" >/dev/null ||
      fail "images differ from another checkout's"
  fi

  build || fail "build without a change failed"
  [ -z "$(compiled)" ] || fail "compiled without a change: $(compiled)"
  printf 'var shared = 2;\n' >"$project/inc/common part.inc"
  build || fail "build after the edit failed"
  [ "$(compiled)" = "a b " ] || fail "compiled after editing the include: $(compiled)"
  "$work/prefix/bin/orvel-dis" -S "$tree/images/a.orv" >/dev/null 2>"$work/log" ||
    fail "the debug map of a.orv is not rebuilt with it"

  printf 'x = ;\n' >"$project/c.script"
  for attempt in 1 2; do
    ! build || fail "a broken script built (attempt $attempt)"
    grep -q "c.script:1:5: error: expected expression before ';'" "$work/log" ||
      fail "no error for the broken script (attempt $attempt)"
    [ ! -e "$tree/images/c.orv" ] && [ ! -e "$tree/images/c.orv.map" ] ||
      fail "a broken script left an image or a map"
  done
  printf 'var c = 4;\n' >"$project/c.script"
  build || fail "build after the repair failed"
  [ "$(compiled)" = "c " ] || fail "compiled after the repair: $(compiled)"
  [ -s "$tree/images/c.orv" ] || fail "no image after the repair"

  printf 'var d = 1;\nd;\n' >"$project/strict/d.script"
  ! build || fail "a warning did not fail the -Werror build"
  grep -q "d.script:2:1: error: .* \[-Werror=unused-value\]" "$work/log" ||
    fail "no -Werror error for the warning"
  [ ! -e "$tree/images/strict/d.orv" ] || fail "a -Werror failure left an image"
  echo "$generator: ok"
done
