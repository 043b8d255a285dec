#!/bin/sh
# nvim_test.sh SERVER SOURCE_DIR: headless Neovim with editors/nvim/init.lua
# opens a script with an error and runs nvim_test.lua against the server.
set -eu
server=$1 top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e 's/^  var n = f(1, 2);$/  var n = f(1, 2);\n  zz = 1;/' \
  "$top/tests/lsp/fixture/main.script" >"$work/main.script"
cp "$top/tests/lsp/fixture/util.inc" "$work/"
mkdir "$work/shared"
printf 'function alone() { }\n' >"$work/shared/alone.inc"
# The three-script project, its include directory in the build's database.
cp -R "$top/tests/lsp/project" "$work/game"
mkdir "$work/build"
for s in inventory shop quest; do
  printf '{"file": "%s", "includeDirs": ["%s"], "options": [], "output": "%s"}\n' \
    "$work/game/$s.script" "$work/game/lib" "$work/build/$s.orv"
done | paste -sd, | sed 's/.*/[&]/' >"$work/build/orvel_scripts.json"
cd "$work"
# No user files, no shada, no swap; state (the LSP log) in the scratch dir.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export ORVEL_LSP="$server"
exec timeout 60 nvim --headless -n -i NONE -u "$top/editors/nvim/init.lua" \
  -c "luafile $top/tests/lsp/nvim_test.lua" main.script
