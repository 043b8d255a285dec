#!/usr/bin/env python3
"""Write the same program in the orvel language and in Lua, of about SIZE
megabytes of orvel source.

    gen.py SHAPE SIZE_MB OUT_PREFIX   (writes OUT_PREFIX.script and .lua)

Shapes:
  functions  functions with arithmetic, locals, strings, for and while
             loops, if/else, method calls and calls between functions
  globals    many distinct global names and many call sites
"""
import sys


def functions_unit(i, reps):
    """One function whose body repeats its loop block `reps` times."""
    prev = f"f{i - 1}" if i else "base"
    block_o = f"""  for (k = 0; k < 10; k = k + 1) {{
    if (x > 100) {{ x = x - a; }} else {{ x = x + 2; }}
  }}
  while (x > 0) {{ x = x - 5; }}
  obj.update(x, s);
"""
    block_l = f"""  for k = 0, 9 do
    if x > 100 then x = x - a else x = x + 2 end
  end
  while x > 0 do x = x - 5 end
  obj:update(x, s)
"""
    orvel = (f"function f{i}(a, b)\n{{\n  var k;\n  var x = a * 3 + b - {i % 97};\n"
             f"  var s = \"item {i}\";\n" + block_o * reps +
             f"  return {prev}(x, 1) + x;\n}}\n")
    lua = (f"function f{i}(a, b)\n  local x = a * 3 + b - {i % 97}\n"
           f"  local s = \"item {i}\"\n" + block_l * reps +
           f"  return {prev}(x, 1) + x\nend\n")
    return orvel, lua


def globals_unit(i, _reps):
    orvel = f"var g{i} = {i};\ntouch(g{i}, \"g{i}\");\n"
    lua = f"g{i} = {i}\ntouch(g{i}, \"g{i}\")\n"
    return orvel, lua


HEADERS = {
    "functions": (
        "function Obj() { }\nvar obj = new Obj();\n"
        "function base(a, b) { return a; }\n",
        "obj = {}\nfunction obj:update(x, s) end\n"
        "function base(a, b) return a end\n",
    ),
    "globals": (
        "function touch(v, name) { return v; }\n",
        "function touch(v, name) return v end\n",
    ),
}

UNITS = {"functions": functions_unit, "globals": globals_unit}

# Each function repeats its loop block REPS times, the same at every size,
# so that 64 MB stays near 5,000 functions. (The grammar once kept every
# top-level item pending; the shape stays as it was, so that figures stay
# comparable with the earlier ones.)
REPS = 96

# Lua allows at most 131071 functions in one function body: the Lua
# program defines its functions in groups, each inside a function that is
# called at once.
GROUP = {"functions": 1000, "globals": 0}


def main():
    shape, size_mb, prefix = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    target = int(size_mb * 1024 * 1024)
    head_o, head_l = HEADERS[shape]
    unit = UNITS[shape]
    with open(prefix + ".script", "w", newline="\n") as fo, \
         open(prefix + ".lua", "w", newline="\n") as fl:
        fo.write(head_o)
        fl.write(head_l)
        written, i = len(head_o), 0
        group = GROUP[shape]
        while written < target:
            o, l = unit(i, REPS)
            if group and i % group == 0:
                fl.write(("end)()\n" if i else "") + "(function()\n")
            fo.write(o)
            fl.write(l)
            written += len(o)
            i += 1
        if group and i:
            fl.write("end)()\n")


if __name__ == "__main__":
    main()
