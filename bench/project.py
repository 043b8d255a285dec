#!/usr/bin/env python3
"""Write a game project twice, in the orvel language and in Lua: COUNT
scripts of 2 to 100 KB (sizes spread evenly on a log scale, so most are
small), each a mix of functions, event handlers, methods of an object and
top-level statements, calling into shared libraries.

    project.py OUT_DIR [COUNT]        (default 2000)

OUT_DIR/scripts holds the scripts and lib/ the shared include files: each
script includes common.inc and two to four of the 24 others. The Lua
program is in OUT_DIR/lua, one module per include file, which a script
`require`s: luac compiles each module once, where orvelc compiles an
include into every script that includes it. OUT_DIR/compiled-bytes holds
the bytes orvelc reads in all, includes counted for every script. The
same seed gives the same project.
"""
import math
import os
import random
import sys

LIBS = 24


def lib_function(lib, k, rng):
    c, m = rng.randint(2, 9), rng.randint(50, 500)
    orvel = (f"function lib{lib}_f{k}(a, b)\n{{\n  var r = a * {c} - b;\n"
             f"  if (r > {m}) {{ r = r - {m}; }} else {{ r = r + b; }}\n"
             f"  while (r > {m * 2}) {{ r = r / 2; }}\n"
             f"  EngineLog(\"lib{lib}_f{k}\");\n  return r;\n}}\n\n")
    lua = (f"function lib{lib}_f{k}(a, b)\n  local r = a * {c} - b\n"
           f"  if r > {m} then r = r - {m} else r = r + b end\n"
           f"  while r > {m * 2} do r = r / 2 end\n"
           f"  EngineLog(\"lib{lib}_f{k}\")\n  return r\nend\n\n")
    return orvel, lua


def write_libs(out, rng):
    """common.inc and lib0.inc ... lib23.inc, 2 to 8 KB each; returns the
    number of functions in each numbered library and the size of each
    include file."""
    common_o = ('/* common.inc: engine entry points and shared state. */\n'
                'external "engine.dll" cdecl long EngineLog(string);\n'
                'external "engine.dll" cdecl double EngineTime();\n'
                'external "engine.dll" cdecl long EngineSpawn(string, long, long);\n'
                'global frame = 0;\n'
                'function Actor() { }\n\n')
    common_l = ('-- common: engine entry points and shared state.\n'
                'EngineLog = engine.log\nEngineTime = engine.time\n'
                'EngineSpawn = engine.spawn\nframe = 0\n'
                'Actor = {}\nActor.__index = Actor\n'
                'function on(event, handler) engine.on(event, handler) end\n')
    with open(f"{out}/scripts/lib/common.inc", "w") as f:
        f.write(common_o)
    with open(f"{out}/lua/common.lua", "w") as f:
        f.write(common_l)
    counts, sizes = [], {"common": len(common_o)}
    for lib in range(LIBS):
        target = rng.randint(2, 8) * 1024
        orvel, lua, k = f"/* lib{lib}.inc */\n", f"-- lib{lib}\n", 0
        while len(orvel) < target:
            o, l = lib_function(lib, k, rng)
            orvel, lua, k = orvel + o, lua + l, k + 1
        counts.append(k)
        sizes[lib] = len(orvel)
        with open(f"{out}/scripts/lib/lib{lib}.inc", "w") as f:
            f.write(orvel)
        with open(f"{out}/lua/lib{lib}.lua", "w") as f:
            f.write(lua)
    return counts, sizes


def function_unit(i, j, call, rng):
    c, n, m, d = rng.randint(2, 9), rng.randint(3, 12), rng.randint(50, 500), rng.randint(2, 7)
    reps = rng.randint(1, 4)
    prev = f"s{i}_f{j - 1}" if j else call
    block_o = (f"  for (k = 0; k < {n}; k = k + 1) {{\n"
               f"    if (x > {m}) {{ x = x - a; }} else {{ x = x + {c}; }}\n  }}\n"
               f"  while (x > 0) {{ x = x - {d}; }}\n"
               f"  x = x + {call}(x, k);\n")
    block_l = (f"  for k = 0, {n - 1} do\n"
               f"    if x > {m} then x = x - a else x = x + {c} end\n  end\n"
               f"  while x > 0 do x = x - {d} end\n"
               f"  x = x + {call}(x, {n})\n")
    orvel = (f"function s{i}_f{j}(a, b)\n{{\n  var k;\n  var x = a * {c} + b;\n"
             f"  var s = \"unit {j}\";\n" + block_o * reps +
             f"  if (s == \"unit\") {{ x = x + 1; }}\n"
             f"  return {prev}(x, 1) + x;\n}}\n\n")
    lua = (f"function s{i}_f{j}(a, b)\n  local x = a * {c} + b\n"
           f"  local s = \"unit {j}\"\n" + block_l * reps +
           f"  if s == \"unit\" then x = x + 1 end\n"
           f"  return {prev}(x, 1) + x\nend\n\n")
    return orvel, lua


EVENTS = ["tick", "spawn", "damage", "use", "enter", "leave", "timer", "talk"]


def handler_unit(i, j, rng):
    event = rng.choice(EVENTS)
    limit = rng.randint(10, 1000)
    orvel = (f"on \"{event}\"\n{{\n  var t = state{i} + 1;\n  state{i} = t;\n"
             f"  if (t > {limit}) return;\n  frame = frame + 1;\n"
             f"  s{i}_f{j}(t, 2);\n  actor{i}.think{i}(t, \"{event}\");\n"
             f"  EngineSpawn(\"{event}\", t, frame);\n}}\n\n")
    lua = (f"on(\"{event}\", function()\n  local t = state{i} + 1\n  state{i} = t\n"
           f"  if t > {limit} then return end\n  frame = frame + 1\n"
           f"  s{i}_f{j}(t, 2)\n  actor{i}:think{i}(t, \"{event}\")\n"
           f"  EngineSpawn(\"{event}\", t, frame)\nend)\n\n")
    return orvel, lua


def script(i, target, counts, sizes, rng):
    libs = rng.sample(range(LIBS), rng.randint(2, 4))
    calls = [f"lib{lib}_f{rng.randrange(counts[lib])}" for lib in libs for _ in range(3)]
    orvel = ("#include \"common.inc\"\n" +
             "".join(f"#include \"lib{lib}.inc\"\n" for lib in libs) +
             f"\nglobal state{i} = 0;\nvar actor{i} = new Actor();\n\n"
             f"method think{i}(x, s)\n{{\n  if (s == \"tick\") return x + 1;\n"
             f"  return x;\n}}\n\n")
    lua = ("require(\"common\")\n" +
           "".join(f"require(\"lib{lib}\")\n" for lib in libs) +
           f"\nstate{i} = 0\nactor{i} = setmetatable({{}}, Actor)\n\n"
           f"function Actor:think{i}(x, s)\n  if s == \"tick\" then return x + 1 end\n"
           f"  return x\nend\n\n")
    j = 0
    while len(orvel) < target:
        o, l = function_unit(i, j, rng.choice(calls), rng)
        orvel, lua = orvel + o, lua + l
        if rng.random() < 0.3:
            o, l = handler_unit(i, j, rng)
            orvel, lua = orvel + o, lua + l
        j += 1
    orvel += f"state{i} = s{i}_f{j - 1}(1, 2);\n"
    lua += f"state{i} = s{i}_f{j - 1}(1, 2)\n"
    return orvel, lua, sum(sizes[lib] for lib in libs)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(24)
    os.makedirs(f"{out}/scripts/lib", exist_ok=True)
    os.makedirs(f"{out}/lua", exist_ok=True)
    counts, sizes = write_libs(out, rng)
    compiled = 0
    for i in range(count):
        target = int(2048 * math.exp(rng.uniform(0, math.log(50))))
        orvel, lua, included = script(i, target, counts, sizes, rng)
        compiled += len(orvel) + sizes["common"] + included
        with open(f"{out}/scripts/s{i}.script", "w") as f:
            f.write(orvel)
        with open(f"{out}/lua/s{i}.lua", "w") as f:
            f.write(lua)
    with open(f"{out}/compiled-bytes", "w") as f:
        f.write(f"{compiled}\n")


if __name__ == "__main__":
    main()
