#!/usr/bin/env python3
"""How soon orvel-lsp publishes the diagnostics of a 10,000-line script
after a change (targets: median 20 ms, worst 50 ms), measured over many
changes, and how soon it answers references and rename of a global that
every function uses (target 30 ms).

    bench/lsp.py [SERVER] [CHANGES]

SERVER defaults to build/tools/orvel-lsp/orvel-lsp, CHANGES to 100. Every
change alternates between the script and the script with an error on its
last line, so each one is compiled whole and published. For scale, the
same script is also compiled as many times by the orvelc of the same build
(process start and listing included), when it is there."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "bench"))
sys.path.insert(0, os.path.join(top, "tests", "lsp"))
from client import Client  # noqa: E402
from gen import HEADERS, functions_unit  # noqa: E402

LINES = 10000


def script():
    """Whole functions up to about LINES lines."""
    parts, lines, i = [HEADERS["functions"][0]], 3, 0
    while lines < LINES:
        unit = functions_unit(i, 4)[0]
        parts.append(unit)
        lines += unit.count("\n")
        i += 1
    return "".join(parts)


def main():
    server = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        top, "build", "tools", "orvel-lsp", "orvel-lsp")
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    good = script()
    bad = good + "undefined_name = 1;\n"
    with tempfile.TemporaryDirectory() as d:
        uri = "file://" + os.path.join(d, "big.script")
        c = Client([server], timeout=30)
        try:
            c.initialize()
            c.open(uri, good)
            assert c.diagnostics(uri) == []
            times = []
            for n in range(changes):
                text = bad if n % 2 == 0 else good
                start = time.perf_counter()
                c.change(uri, text, n + 2)
                got = c.diagnostics(uri)
                times.append((time.perf_counter() - start) * 1000)
                assert len(got) == (1 if text is bad else 0), got
            # `obj`, declared on the second line, is used in every function.
            at = {"textDocument": {"uri": uri}, "position": {"line": 1, "character": 4}}
            asked = {}
            for method, extra in (("textDocument/references",
                                   {"context": {"includeDeclaration": True}}),
                                  ("textDocument/rename", {"newName": "thing"})):
                runs = []
                for _ in range(changes):
                    start = time.perf_counter()
                    reply = c.request(method, dict(at, **extra))["result"]
                    runs.append((time.perf_counter() - start) * 1000)
                size = len(reply) if method.endswith("references") else \
                    sum(len(e) for e in reply["changes"].values())
                asked[method] = (statistics.median(runs), max(runs), size)
            c.finish()
        finally:
            c.kill()
        times.sort()
        p90 = times[int(len(times) * 0.9) - 1]
        print(f"{good.count(chr(10))} lines, {len(good)} bytes, {changes} changes: "
              f"diagnostics after a change in median {statistics.median(times):.1f} ms, "
              f"90% within {p90:.1f} ms, max {times[-1]:.1f} ms "
              f"(targets: median 20 ms, max 50 ms)")
        for method, (median, worst, size) in asked.items():
            print(f"{method} ({size} places): median {median:.1f} ms, "
                  f"max {worst:.1f} ms (target 30 ms)")
        orvelc = os.path.join(os.path.dirname(server), "..", "..", "orvelc")
        if os.path.exists(orvelc):
            path = os.path.join(d, "big.script")
            with open(path, "w") as f:
                f.write(good)
            runs = []
            for _ in range(changes):
                start = time.perf_counter()
                subprocess.run([orvelc, path, os.path.join(d, "big.orv")],
                               stdout=subprocess.DEVNULL, check=True)
                runs.append((time.perf_counter() - start) * 1000)
            print(f"orvelc on the same script: median {statistics.median(runs):.1f} ms")


if __name__ == "__main__":
    main()
