#!/usr/bin/env python3
"""Write scripts for bench/compare.sh that reach what the benchmark shapes
do not: every statement and expression form, long chains, many names in
one function, many calls to many functions. A script holds at most 9998
top-level items: the parser keeps them all pending.

    corpus.py OUT_DIR
"""
import os
import sys


def mixed(i):
    return f"""external "k{i}.lib" cdecl long ext{i}(string s, bool, double);
external "u.dll" Beep{i}();
#region unit {i}
global gl{i} = "g~n~~~"{i}";
const c{i} = {i}.{i % 7}5;
var v{i}, w{i} = -{i};
/* nested /* comment */ {i} */
method poke{i}(o, v) {{ o.value = v; o["count"] = o.count + 1; }}
function Obj{i}(x, y) {{ var self = (global) x; return self; }}
function walk{i}(n) {{
  var j, t = 0;
  for (var k = 0, j = 1; k < n; k = k + 1, j = j * 2) {{
    if (k % 2 == 0) continue;
    t = t + k;
    while (t > 100) {{ t = t - 7; if (t == 50) break; }}
    if (t > 90) break;
  }}
  switch (n) {{
    case 0: t = t * 2;
    case (-1): t = -t; break;
    case "s{i}": t = !t;
    default: t = t / 3 % 2;
  }}
  return t >= 1 <= 0 != true == false === null !== 0.5 && t || !t;
}}
on "ev{i}" {{
  var o = new Obj{i}(1, "two");
  o.poke{i}(3);
  o[gl{i}](v{i}, null);
  {{ {{ walk{i}(c{i}); }} }}
  if (w{i} === 4 || w{i} !== 5 && !false) {{ ext{i}(gl{i}, true, 1.5); }} else {{ Beep{i}(); }}
  return;
}}
#endregion
v{i} = walk{i}(3) - (-(4 + 5) * 6) / 2;
"""


def deep_sequence(n):
    return "var a = 0;\n" + "a = a + 1;\n" * n


def deep_plus(n):
    return "var a = 1" + " + 1" * n + ";\n"


def many_locals(n):
    body = "".join(f"  var l{i} = {i};\n" for i in range(n))
    uses = "".join(f"  l{i} = l{n - 1 - i} + 1;\n" for i in range(n))
    return "function big() {\n" + body + uses + "  return 0;\n}\nbig();\n"


def many_functions(n, calls):
    defs = "".join(f"function f{i}(x) {{ return x; }}\n" for i in range(n))
    uses = "".join(f"f{(i * 7919) % n}({i});\n" for i in range(calls))
    return defs + uses


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    scripts = {
        "mixed": "".join(mixed(i) for i in range(1200)),
        "deep-sequence": deep_sequence(1000000),
        "deep-plus": deep_plus(1000000),
        "many-locals": many_locals(200000),
        "many-functions": many_functions(9000, 200000),
    }
    for name, text in scripts.items():
        with open(os.path.join(out, name + ".script"), "w", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
