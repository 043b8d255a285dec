#!/usr/bin/env python3
"""How soon orvel-lsp publishes the diagnostics of a 10,000-line script
after a change (targets: median 20 ms, worst 50 ms), measured over many
changes, and how soon it answers each request it offers on that script
(target: 20 ms for every answer), references and rename of a global that
every function uses among them.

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


def requests(uri, text):
    """Each request the server offers, at a place that makes it work: `obj`,
    declared on the second line and used in every function; the call in the
    last function's return, its name and its arguments; that function's
    body."""
    lines = text.split("\n")
    last = max(i for i, l in enumerate(lines) if l.startswith("  return f"))
    doc = {"textDocument": {"uri": uri}}
    at = lambda line, character: dict(doc, position={"line": line, "character": character})
    obj = at(1, 4)
    callee, call = at(last, lines[last].index("f")), at(last, lines[last].index("(") + 4)
    span = lambda first, end: dict(doc, range={"start": {"line": first, "character": 0},
                                               "end": {"line": end, "character": 0}})
    # The call hierarchy's item of the function that the last one calls.
    name = lines[last].split("(")[0].split()[-1]
    line = next(i for i, l in enumerate(lines) if l.startswith("function %s(" % name))
    item = {"name": name, "kind": 12, "uri": uri,
            "range": {"start": {"line": line, "character": 0},
                      "end": {"line": line, "character": 0}},
            "selectionRange": {"start": {"line": line, "character": 9},
                               "end": {"line": line, "character": 9 + len(name)}}}
    return [
        ("textDocument/references", dict(obj, context={"includeDeclaration": True})),
        ("textDocument/rename", dict(obj, newName="thing")),
        ("textDocument/prepareRename", obj),
        ("textDocument/documentHighlight", obj),
        ("textDocument/hover", callee),
        ("textDocument/definition", callee),
        ("textDocument/signatureHelp", call),
        ("textDocument/completion", at(last - 1, 2)),
        ("textDocument/documentSymbol", doc),
        ("textDocument/semanticTokens/full", doc),
        ("textDocument/foldingRange", doc),
        ("textDocument/codeAction", dict(doc, context={"diagnostics": []}, range={
            "start": {"line": 0, "character": 0},
            "end": {"line": len(lines), "character": 0}})),
        ("workspace/symbol", {"query": "f9"}),
        ("textDocument/declaration", callee),
        ("textDocument/inlayHint", span(0, len(lines))),
        ("textDocument/semanticTokens/range", span(last - 100, last)),
        ("textDocument/selectionRange", dict(doc, positions=[call["position"]])),
        ("textDocument/documentLink", doc),
        ("textDocument/prepareCallHierarchy", callee),
        ("callHierarchy/incomingCalls", {"item": item}),
        ("callHierarchy/outgoingCalls", {"item": item}),
    ]


def size(result):
    """What an answer holds: its places, items, numbers or symbols."""
    if isinstance(result, dict):
        if "changes" in result:
            return "%d places" % sum(len(e) for e in result["changes"].values())
        if "data" in result:
            return "%d numbers" % len(result["data"])
        if "items" in result:
            return "%d items" % len(result["items"])
        return "1 answer"
    return "%d answers" % len(result) if isinstance(result, list) else "no answer"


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
            # The script's formals that go unused are hints: errors count.
            errors = lambda: [d for d in c.diagnostics(uri) if d["severity"] == 1]
            c.open(uri, good)
            assert errors() == []
            times = []
            for n in range(changes):
                text = bad if n % 2 == 0 else good
                start = time.perf_counter()
                c.change(uri, text, n + 2)
                got = errors()
                times.append((time.perf_counter() - start) * 1000)
                assert len(got) == (1 if text is bad else 0), got
            asked = {}
            for method, params in requests(uri, good):
                runs = []
                for _ in range(changes):
                    start = time.perf_counter()
                    reply = c.request(method, params)
                    runs.append((time.perf_counter() - start) * 1000)
                    assert "result" in reply, reply
                asked[method] = (statistics.median(runs), max(runs), size(reply["result"]))
            c.finish()
        finally:
            c.kill()
        times.sort()
        p90 = times[int(len(times) * 0.9) - 1]
        print(f"{good.count(chr(10))} lines, {len(good)} bytes, {changes} changes: "
              f"diagnostics after a change in median {statistics.median(times):.1f} ms, "
              f"90% within {p90:.1f} ms, max {times[-1]:.1f} ms "
              f"(targets: median 20 ms, max 50 ms)")
        for method, (median, worst, n) in asked.items():
            print(f"{method} ({n}): median {median:.1f} ms, "
                  f"max {worst:.1f} ms (target 20 ms)")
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
