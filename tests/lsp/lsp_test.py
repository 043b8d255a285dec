"""orvel-lsp over its protocol: a client in this suite starts the server,
sends framed messages and checks the replies. Usage: lsp_test.py SERVER INDEX_DUMP ORVELC"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from client import Client

SERVER = None
INDEX_DUMP = None
ORVELC = None

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "fixture", "main.script")) as f:
    MAIN = f.read()
with open(os.path.join(HERE, "fixture", "util.inc")) as f:
    UTIL = f.read()
UTIL_BAD = UTIL.replace("x * 2", "y * 2")


def rss(pid):
    """The process's resident memory in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024


def wait_idle(pid):
    """Until the process sleeps (the server only does so waiting for
    input or output) at three looks in a row."""
    import time
    asleep = 0
    while asleep < 3:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        asleep = asleep + 1 if state == "S" else 0
        time.sleep(0.05)


# A client that takes relatedInformation.
RELATED = {"textDocument": {"publishDiagnostics": {"relatedInformation": True}}}


def rng(l1, c1, l2, c2):
    return {"start": {"line": l1, "character": c1},
            "end": {"line": l2, "character": c2}}


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.client = Client([SERVER])

    def tearDown(self):
        self.client.kill()
        shutil.rmtree(self.dir)

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return "file://" + path

    def opened(self, name, text):
        """A file of `text`, open; its diagnostics."""
        uri = self.file(name, text)
        self.client.open(uri, text)
        return uri, self.client.diagnostics(uri)

    def uri(self, name):
        return "file://" + os.path.join(self.dir, name)

    def at(self, uri, line, character):
        return {"textDocument": {"uri": uri},
                "position": {"line": line, "character": character}}

    def start(self, **params):
        return self.client.initialize(**params)["result"]


class Lifecycle(ServerTest):
    def test_capabilities_and_clean_exit(self):
        caps = self.start()["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-16")
        self.assertEqual(caps["textDocumentSync"]["change"], 2)
        for p in ("documentSymbolProvider", "definitionProvider",
                  "hoverProvider", "completionProvider", "declarationProvider",
                  "inlayHintProvider", "callHierarchyProvider",
                  "documentLinkProvider", "selectionRangeProvider"):
            self.assertIn(p, caps)
        self.assertTrue(caps["semanticTokensProvider"]["range"])
        self.assertEqual(caps["completionProvider"]["triggerCharacters"], ["."])
        self.assertEqual(self.client.finish(), 0)

    def test_utf8_positions_when_offered(self):
        caps = self.start(capabilities={"general": {
            "positionEncodings": ["utf-8", "utf-16"]}})["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-8")

    def test_exit_without_shutdown_fails(self):
        self.start()
        self.client.notify("exit")
        self.assertEqual(self.client.proc.wait(10), 1)

    def test_requests_after_shutdown_are_refused(self):
        self.start()
        self.client.request("shutdown")
        reply = self.client.request("textDocument/hover", self.at("file:///x", 0, 0))
        self.assertEqual(reply["error"]["code"], -32600)


class Robustness(ServerTest):
    """Each bad input gets an error reply or is dropped, and the server
    goes on serving: every case ends with a request that must succeed."""

    def still_serving(self):
        uri = self.file("ok.script", "var a = 1;\n")
        self.client.open(uri, "var a = 1;\nb = 2;\n")
        self.assertEqual(self.client.diagnostics(uri)[0]["range"], rng(1, 0, 1, 1))

    def error_code(self):
        m = self.client.read()
        while "method" in m:
            m = self.client.read()
        return m["id"], m["error"]["code"]

    def test_before_initialize(self):
        reply = self.client.request("textDocument/hover", self.at("file:///x", 0, 0))
        self.assertEqual(reply["error"]["code"], -32002)
        self.start()
        self.still_serving()

    def test_bad_messages(self):
        self.start()
        cases = [
            (b'Content-Length: 9\r\n\r\n{"jsonrpc', -32700),        # not JSON
            (b'Content-Length: 2\r\n\r\n[]', -32600),               # not an object
            (b'Content-Length: 9\r\n\r\n{"id": 7}', None),         # no method
            (b'Content-Type: x\r\n\r\n', -32700),                   # no length
            (b'Content-Length: lots\r\n\r\n', -32700),              # bad length
            (b'Content-Length: 5\r\n\r\n\xff\xfe\x00\x01\x02', -32700),  # binary
        ]
        for data, code in cases:
            with self.subTest(data=data):
                self.client.send_raw(data)
                if code is None:
                    self.assertEqual(self.error_code(), (7, -32600))
                else:
                    self.assertEqual(self.error_code(), (None, code))
        self.still_serving()

    def test_bad_length_then_serves_again(self):
        # The body after a header without a usable length is dropped up to
        # the next header, which is served.
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        ok = (b'{"jsonrpc":"2.0","id":%%d,"method":"textDocument/documentSymbol",'
              b'"params":{"textDocument":{"uri":"%s"}}}' % uri.encode())
        for n, header in enumerate([b"Content-Length: abc", b"Content-Length: -5",
                                    b"Content-Length: 0x2", b"Content-Length: 2.0",
                                    b"Content-Type: text/json"], 1):
            with self.subTest(header=header):
                body = ok % n
                self.client.send_raw(header + b'\r\n\r\n{"jsonrpc":"2.0","id":99}'
                                     b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
                self.assertEqual(self.error_code(), (None, -32700))
                self.assertEqual(self.client.response(n)["result"][0]["name"], "a")

    def test_length_over_the_limit_refused_at_once(self):
        # Its body never comes; the request after it, in the same write,
        # is read as the next message.
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        body = json.dumps({"jsonrpc": "2.0", "id": 5, "method": "textDocument/documentSymbol",
                           "params": {"textDocument": {"uri": uri}}}).encode()
        self.client.send_raw(b"Content-Length: %d\r\n\r\n" % ((64 << 20) + 1) +
                             b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.assertEqual(self.error_code(), (None, -32700))
        self.assertEqual(self.client.response(5)["result"][0]["name"], "a")

    def test_unread_replies_superseded(self):
        # A client that asks for a large document's tokens again and again
        # without reading gets each id answered, but the newest in full
        # only: those not yet begun give way to it.
        self.start()
        uri = self.uri("big.script")
        self.client.open(uri, "var a;\n" + "a = 1;\n" * 100000)
        self.assertEqual(self.client.diagnostics(uri), [])
        n = 30
        burst = b"".join(b"Content-Length: %d\r\n\r\n%s" % (len(b), b) for b in (
            json.dumps({"jsonrpc": "2.0", "id": 100 + i,
                        "method": "textDocument/semanticTokens/full",
                        "params": {"textDocument": {"uri": uri}}}).encode()
            for i in range(n)))
        self.client.send_raw(burst)
        wait_idle(self.client.proc.pid)
        full, superseded = [], []
        while len(full) + len(superseded) < n:
            m = self.client.read()
            if "result" in m:
                self.assertEqual(len(m["result"]["data"]), 5 * 200002)  # var, a; then a, 1 a line
                full.append(m["id"])
            elif "error" in m:
                self.assertEqual(m["error"]["code"], -32801)
                superseded.append(m["id"])
        self.assertEqual(sorted(full + superseded), list(range(100, 100 + n)))
        self.assertEqual(full[-1], 100 + n - 1)
        self.assertLessEqual(len(full), 3)
        self.still_serving()

    def test_deep_nesting_refused(self):
        self.start()
        def nested(n):  # the message itself is one level
            body = (b'{"jsonrpc":"2.0","id":%d,"method":"x","params":' % n +
                    b"[" * n + b"]" * n + b"}")
            self.client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            return self.client.read()
        self.assertEqual(nested(99)["error"]["code"], -32601)
        for n in (100, 131000):
            self.assertEqual(nested(n)["error"], {
                "code": -32700, "message": "nested deeper than 100 levels"})
        self.still_serving()

    def test_parameter_errors_name_the_field(self):
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        cases = [
            ({}, "missing field textDocument"),
            ({"textDocument": 3}, "textDocument is not an object"),
            ({"textDocument": {}}, "missing field uri"),
            ({"textDocument": {"uri": 5}}, "uri is not a string"),
            ({"textDocument": {"uri": uri}, "position": []}, "position is not an object"),
            ({"textDocument": {"uri": uri}, "position": {"line": 0}},
             "missing field character"),
            ({"textDocument": {"uri": uri}, "position": {"line": "x", "character": 0}},
             "line is not a number from 0 to 2147483647"),
        ]
        for params, message in cases:
            with self.subTest(params=params):
                error = self.client.request("textDocument/hover", params)["error"]
                self.assertEqual(error, {"code": -32602, "message": message})

    def test_burst_without_reading(self):
        # The client writes far more than the pipes hold before it reads a
        # reply: the server goes on reading and keeps the replies queued.
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        n = 3000
        burst = b"".join(
            b"Content-Length: %d\r\n\r\n%s" % (len(b), b) for b in (
                json.dumps({"jsonrpc": "2.0", "id": 1000 + i,
                            "method": "textDocument/completion",
                            "params": self.at(uri, 0, 0)}).encode()
                for i in range(n)))
        writer = threading.Thread(target=self.client.send_raw, args=(burst,))
        writer.start()
        writer.join(20)
        self.assertFalse(writer.is_alive(), "the server stopped reading")
        ids = set()
        while len(ids) < n:
            m = self.client.read()
            if "id" in m:
                ids.add(m["id"])
        self.assertEqual(ids, set(range(1000, 1000 + n)))
        self.still_serving()

    def test_every_request_on_documents_without_names(self):
        # Never compiled to names (an include missing, a syntax error in
        # the first text), or changed while its compile is still to come:
        # each request is answered, none takes the server down.
        self.start()
        texts = {"missing.script": '#include "gone.inc"\nvar a;\na = 1;\n',
                 "syntax.script": "var a = ;\na = 1;\n"}
        requests = ["textDocument/prepareRename", "textDocument/rename",
                    "textDocument/references", "textDocument/documentHighlight",
                    "textDocument/definition", "textDocument/hover",
                    "textDocument/completion", "textDocument/signatureHelp",
                    "textDocument/documentSymbol", "textDocument/semanticTokens/full",
                    "textDocument/foldingRange", "textDocument/codeAction",
                    "textDocument/formatting", "textDocument/rangeFormatting",
                    "textDocument/declaration", "textDocument/inlayHint",
                    "textDocument/semanticTokens/range", "textDocument/documentLink",
                    "textDocument/selectionRange", "textDocument/prepareCallHierarchy"]
        for name, text in texts.items():
            uri = self.uri(name)
            self.client.open(uri, text)
            for change in (False, True):
                if change:
                    self.client.change(uri, text + "b = ;\n")
                for method in requests:
                    with self.subTest(name=name, method=method, change=change):
                        params = self.at(uri, 1, 0)
                        params.update(newName="b", range=rng(0, 0, 2, 0),
                                      context={"diagnostics": []},
                                      positions=[{"line": 1, "character": 0}])
                        reply = self.client.request(method, params)
                        self.assertTrue("result" in reply or
                                        reply["error"]["code"] == -32803, reply)
        self.still_serving()

    def test_unknown_method_and_notification(self):
        self.start()
        self.client.notify("orvel/nothing", {})
        reply = self.client.request("orvel/nothing", {})
        self.assertEqual(reply["error"]["code"], -32601)
        self.still_serving()

    def test_document_not_open(self):
        self.start()
        for method in ("textDocument/hover", "textDocument/definition",
                       "textDocument/completion"):
            reply = self.client.request(method, self.at(self.uri("none.script"), 0, 0))
            self.assertEqual(reply["error"]["code"], -32602)
        reply = self.client.request("textDocument/documentSymbol",
                                    {"textDocument": {"uri": self.uri("none.script")}})
        self.assertEqual(reply["error"]["code"], -32602)
        # Missing or wrong fields are bad parameters, not a crash.
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        for params in [{"textDocument": {}}, {"textDocument": {"uri": 5}},
                       {"textDocument": {"uri": uri}, "position": {"line": "x", "character": 0}},
                       {"textDocument": {"uri": uri}, "position": {"line": 1e20, "character": 0}},
                       {"textDocument": {"uri": uri}, "position": {"line": 0, "character": -1}}]:
            with self.subTest(params=params):
                reply = self.client.request("textDocument/hover", params)
                self.assertEqual(reply["error"]["code"], -32602)
        self.client.notify("textDocument/didChange", {"textDocument": {"uri": uri},
                           "contentChanges": [{"range": {"start": {"line": -1}}, "text": ""}]})
        self.still_serving()

    def test_binary_document(self):
        self.start()
        uri = self.uri("bin.script")
        self.client.open(uri, "var a;\n\x00\x01\x7f\u00e9\ufffd")
        d = self.client.diagnostics(uri)
        self.assertEqual([x["message"] for x in d], ["Invalid character"])
        self.assertEqual(d[0]["range"]["start"], {"line": 1, "character": 0})
        self.still_serving()

    def test_huge_document(self):
        self.start()
        uri = self.uri("huge.script")
        self.client.open(uri, "var a;\n" * (3 << 20))  # 21 MB
        note = self.client.notification("window/logMessage")
        self.assertIn("too large", note["message"])
        self.still_serving()

    def test_include_over_the_limit(self):
        self.start()
        with open(os.path.join(self.dir, "big.inc"), "wb") as f:
            f.truncate(1 << 30)  # sparse: nothing is read
        uri = self.uri("main.script")
        self.client.open(uri, '#include "big.inc"\n')
        self.assertEqual([d["message"] for d in self.client.diagnostics(uri)],
                         ["Error opening include file big.inc"])

    def test_errors_capped_and_memory_given_back(self):
        self.start()
        uri = self.uri("many.script")
        self.client.open(uri, "var a;\n")
        self.client.diagnostics(uri)
        before = rss(self.client.proc.pid)
        n = 300000
        self.client.change(uri, "zz = 1;\n" * n)
        d = self.client.diagnostics(uri)
        self.assertEqual(len(d), 1001)
        self.assertEqual(d[999]["range"], rng(999, 0, 999, 2))
        self.assertEqual(d[1000], {"range": rng(999, 0, 999, 2), "severity": 1,
                                   "source": "orvel",
                                   "message": "%d more errors not shown" % (n - 1000)})
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(self.client.diagnostics(uri), [])
        if not os.environ.get("ORVEL_SANITIZED"):
            self.assertLess(rss(self.client.proc.pid) - before, 32 << 20)
        self.still_serving()

    def test_chains_a_million_long(self):
        # A statement sequence and an operator chain far deeper than the
        # machine stack: the names in them are still found.
        n = 1000000
        # Compiling 14 MB takes seconds under the sanitizers on a busy machine.
        self.client.timeout = 60
        self.start()
        uri = self.uri("deep.script")
        self.client.open(uri, "var a;\n" + "a = 1;\n" * n + "var b = " + "a + " * n + "a;\n")
        self.assertEqual(self.client.diagnostics(uri), [])
        got = self.client.request("textDocument/definition",
                                  self.at(uri, n + 1, 8 + 4 * n))["result"]
        self.assertEqual(got["range"], rng(0, 4, 0, 5))


class Diagnostics(ServerTest):
    maxDiff = None
    def test_exact_range_and_fields(self):
        self.start()
        uri = self.uri("a.script")
        cases = [
            ("var a = ;\n", "expected expression before ';'", rng(0, 8, 0, 9)),
            ("var a;\nfunction f() {\n\treturn zz;\n}\n",
             "Variable 'zz' is referenced but not defined", rng(2, 8, 2, 10)),
            ('var s = "\u00e9\U0001F600"; yy = 1;\n',
             "Variable 'yy' is referenced but not defined", rng(0, 15, 0, 17)),
            ("var a;\r\n\r\n  nope();\r\n",
             "Function 'nope' is referenced but not defined", rng(2, 2, 2, 6)),
            ("var a = 12.5 13;\n", "expected ';' before '13'", rng(0, 12, 0, 12)),
            ('var s;\n  "ab~"c\nx;\n', "Unterminated string constant", rng(1, 2, 1, 8)),
            ("var a; /* x\n\n", "Unclosed comment.", rng(0, 7, 0, 9)),
            ("\ufeffvar a;\nzz = 1;", "Variable 'zz' is referenced but not defined",
             rng(1, 0, 1, 2)),
        ]
        self.client.open(uri, "")
        self.assertEqual(self.client.diagnostics(uri), [])
        for version, (text, message, where) in enumerate(cases, 2):
            with self.subTest(text=text):
                self.client.change(uri, text, version)
                note = self.client.notification("textDocument/publishDiagnostics")
                self.assertEqual(note, {"uri": uri, "version": version, "diagnostics": [{
                    "range": where, "severity": 1, "source": "orvel",
                    "message": message}]})
        self.client.change(uri, "var a;\n", 20)
        self.assertEqual(self.client.notification("textDocument/publishDiagnostics"),
                         {"uri": uri, "version": 20, "diagnostics": []})

    def test_warnings(self):
        """Warnings come with severity 2 and their name as code; the one
        orvelc shows only with -Wall comes as a hint tagged Unnecessary."""
        self.start(capabilities=RELATED)
        uri = self.uri("w.script")
        self.client.open(uri, "function f(a) { return 1; }\nf();\nvar b = 1;\nb;\n")
        self.assertEqual(self.client.diagnostics(uri), [
            {"range": rng(0, 11, 0, 12), "severity": 4, "tags": [1], "source": "orvel",
             "code": "unused-variable", "message": "Formal 'a' is never read"},
            {"range": rng(1, 0, 1, 1), "severity": 2, "source": "orvel",
             "code": "argument-count",
             "message": "Function 'f' takes 1 argument but is given 0",
             "relatedInformation": [{"location": {"uri": uri, "range": rng(0, 9, 0, 10)},
                                     "message": "declared here"}]},
            {"range": rng(3, 0, 3, 1), "severity": 2, "source": "orvel",
             "code": "unused-value",
             "message": "Expression has no effect: its value is not used"}])
        # A hint inside an included file is not relayed to the #include.
        self.file("u.inc", "function h(z) { }\n")
        main = self.file("m.script", '#include "u.inc"\n')
        self.client.open(main, '#include "u.inc"\n')
        self.assertEqual(self.client.diagnostics(main), [])

    def test_ranged_changes(self):
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, 'var a;\n"\u00e9"; zz = 1;\n')
        self.assertEqual(len(self.client.diagnostics(uri)), 1)
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": 2},
            "contentChanges": [{"range": rng(1, 5, 1, 7), "text": "a"},  # zz, after the é
                               {"range": rng(0, 0, 0, 0), "text": "\n"}]})
        # Only the warning for the string statement is left.
        self.assertEqual([d["severity"] for d in self.client.diagnostics(uri)], [2])
        hover = self.client.request("textDocument/hover", self.at(uri, 2, 5))["result"]
        self.assertEqual(hover["contents"]["value"], "```orvel\nglobal variable a\n```")

    def test_ranged_change_past_a_crlf_line_end(self):
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a\r\nvar b;\r\n")
        self.assertEqual(len(self.client.diagnostics(uri)), 1)
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": 2},
            "contentChanges": [{"range": rng(0, 40, 0, 40), "text": ";"}]})
        self.assertEqual(self.client.diagnostics(uri), [])
        # Had the ; gone after the CR, the line would be "var a\r;".
        got = self.client.request("textDocument/documentSymbol",
                                  {"textDocument": {"uri": uri}})["result"]
        self.assertEqual(got[0]["range"], rng(0, 4, 0, 5))
        self.assertEqual(got[1]["range"], rng(1, 4, 1, 5))

    def test_utf8_columns_when_negotiated(self):
        self.start(capabilities={"general": {"positionEncodings": ["utf-8"]}})
        uri = self.uri("a.script")
        self.client.open(uri, 'var s = "\u00e9\U0001F600"; yy = 1;\n')
        self.assertEqual(self.client.diagnostics(uri)[0]["range"], rng(0, 18, 0, 20))

    def test_error_in_included_file(self):
        self.start(capabilities=RELATED)
        self.file("util.inc", UTIL_BAD)
        main = self.file("main.script", MAIN)
        util = self.uri("util.inc")
        message = "Variable 'y' is referenced but not defined"
        self.client.open(main, MAIN)
        d = self.client.diagnostics(main)
        self.assertEqual(len(d), 1)
        self.assertEqual(d[0]["message"], message)
        self.assertEqual(d[0]["range"], rng(2, 0, 2, 19))
        self.assertEqual(d[0]["relatedInformation"][0]["location"],
                         {"uri": util, "range": rng(2, 9, 2, 10)})
        # Opened, the included file shows the error where it is.
        self.client.open(util, UTIL_BAD)
        self.assertEqual(self.client.diagnostics(util), [{
            "range": rng(2, 9, 2, 10), "severity": 1, "source": "orvel",
            "message": message}])
        # Mended in the editor, unsaved: both are cleared.
        self.client.change(util, UTIL)
        got = {self.client.notification("textDocument/publishDiagnostics")["uri"]
               for _ in range(2)}
        self.assertEqual(got, {main, util})

    def test_error_two_includes_deep(self):
        self.start(capabilities=RELATED)
        self.file("deep.inc", "var d;\n\nd = zz;\n")
        mid_text = "// mid\n  #include \"deep.inc\" // deep\n"
        mid = self.file("mid.inc", mid_text)
        main = self.file("main.script", '#include "mid.inc"\n')
        self.client.open(main, '\n#include "mid.inc"\n')
        self.client.open(mid, mid_text)
        related = [{"location": {"uri": self.uri("deep.inc"), "range": rng(2, 4, 2, 6)},
                    "message": "in deep.inc"}]
        message = "Variable 'zz' is referenced but not defined"
        self.assertEqual(self.client.diagnostics(main), [{
            "range": rng(1, 0, 1, 18), "severity": 1, "source": "orvel",
            "message": message, "relatedInformation": related}])
        self.assertEqual(self.client.diagnostics(mid), [{
            "range": rng(1, 2, 1, 21), "severity": 1, "source": "orvel",
            "message": message, "relatedInformation": related}])

    def test_related_places_as_lines_without_the_capability(self):
        """A client that does not take relatedInformation reads the other
        places in the message, as a compiler names them."""
        self.start()
        self.file("deep.inc", "var d;\nvar d;\n")
        main = self.file("main.script", '#include "deep.inc"\nvar m;\nvar m;\n')
        self.client.open(main, '#include "deep.inc"\nvar m;\nvar m;\n')
        self.assertEqual([(d["range"], d["message"]) for d in self.client.diagnostics(main)], [
            (rng(0, 0, 0, 19), "Duplicate declaration of variable 'd'\nin deep.inc:2:5"
             "\ndeep.inc:1:5: note: previous declaration is here"),
            (rng(2, 4, 2, 5), "Duplicate declaration of variable 'm'"
             "\nmain.script:2:5: note: previous declaration is here")])

    def test_open_text_beats_disk(self):
        self.start()
        self.file("util.inc", UTIL_BAD)
        util = self.uri("util.inc")
        self.client.open(util, UTIL)
        self.client.diagnostics(util)
        main = self.file("main.script", MAIN)
        self.client.open(main, MAIN)
        self.assertEqual(self.client.diagnostics(main), [])

    def test_save_reads_includes_again(self):
        self.start()
        self.file("util.inc", UTIL_BAD)
        main = self.file("main.script", MAIN)
        self.client.open(main, MAIN)
        self.assertEqual(len(self.client.diagnostics(main)), 1)
        self.file("util.inc", UTIL)
        self.client.notify("textDocument/didSave", {"textDocument": {"uri": main}})
        self.assertEqual(self.client.diagnostics(main), [])

    def test_includes_found_as_orvelc_finds_them(self):
        # Beside the includer before beside the script; then includeDirs.
        os.mkdir(os.path.join(self.dir, "sub"))
        os.mkdir(os.path.join(self.dir, "lib"))
        self.start(capabilities=RELATED, initializationOptions={
            "includeDirs": [os.path.join(self.dir, "lib")]})
        self.file("sub/a.inc", '#include "b.inc"\n#include "c.inc"\n')
        self.file("sub/b.inc", "var b;\nb = zz;\n")
        self.file("b.inc", "var b;\n")
        self.file("lib/c.inc", "var c;\n")
        main = self.file("main.script", '#include "sub/a.inc"\n')
        self.client.open(main, '#include "sub/a.inc"\n')
        d = self.client.diagnostics(main)
        self.assertEqual([x["message"] for x in d],
                         ["Variable 'zz' is referenced but not defined"])
        self.assertEqual(d[0]["relatedInformation"][0]["location"]["uri"],
                         self.uri("sub/b.inc"))

    def test_includes_outside_the_workspace_need_the_setting(self):
        # An #include that climbs out of the workspace, names a file by its
        # absolute path, or goes through a link to one outside is refused
        # with the reason; includeDirs and open documents count as inside.
        os.mkdir(os.path.join(self.dir, "ws"))
        os.mkdir(os.path.join(self.dir, "lib"))
        self.file("secret.inc", "var secret;\n")
        self.file("lib/shared.inc", "var shared;\n")
        self.file("open.inc", "var opened;\n")
        os.symlink(os.path.join(self.dir, "secret.inc"), os.path.join(self.dir, "ws", "link.inc"))
        self.start(rootUri=self.uri("ws"),
                   initializationOptions={"includeDirs": [os.path.join(self.dir, "lib")]})
        self.client.open(self.uri("open.inc"), "var opened;\n")
        main = self.uri("ws/main.script")
        reason = (": outside the workspace and the include directories "
                  "(allowed by the setting includeOutsideWorkspace)")
        self.client.open(main, "")
        self.client.diagnostics(main)
        cases = [("../secret.inc", False), (os.path.join(self.dir, "secret.inc"), False),
                 ("link.inc", False), ("shared.inc", True), ("../open.inc", True)]
        for version, (name, read) in enumerate(cases, 2):
            with self.subTest(name=name):
                self.client.change(main, '#include "%s"\n' % name, version)
                want = [] if read else ["Error opening include file " + name + reason]
                self.assertEqual([d["message"] for d in self.client.diagnostics(main)], want)
                if not read:
                    found = self.client.request("workspace/symbol", {"query": ""})["result"]
                    self.assertNotIn("secret", {s["name"] for s in found})
        self.client.change(main, '#include "../secret.inc"\n', 10)
        self.client.diagnostics(main)
        self.client.notify("workspace/didChangeConfiguration",
                           {"settings": {"orvel": {"includeOutsideWorkspace": True}}})
        self.assertEqual(self.client.diagnostics(main), [])

    def test_uri_with_a_nul_refused(self):
        self.start()
        self.file("a.script", "var a;\n")
        uri = self.uri("a.script%00.inc")
        self.client.open(uri, "var a;\n")
        self.assertIn("not a file", self.client.notification("window/logMessage")["message"])
        reply = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        self.assertEqual(reply["error"]["code"], -32602)

    def test_missing_include(self):
        self.start()
        main = self.uri("main.script")
        # An empty name is not a path: it is missing, like any other.
        for name in ("gone.inc", ""):
            self.client.open(main, '#include "%s"\n' % name)
            d = self.client.diagnostics(main)
            self.assertEqual([x["message"] for x in d],
                             ["Error opening include file " + name])
            self.assertEqual(d[0]["range"]["start"]["line"], 0)

    def test_burst_compiles_newest_text(self):
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "var a;\n")
        self.client.diagnostics(uri)
        burst = b""
        for i in range(1, 51):
            body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange",
                               "params": {"textDocument": {"uri": uri, "version": i},
                                          "contentChanges": [{"text": "x%d = 1;\n" % i}]}})
            burst += b"Content-Length: %d\r\n\r\n%s" % (len(body), body.encode())
        self.client.send_raw(burst)
        last = "Variable 'x50' is referenced but not defined"
        self.client.notification("textDocument/publishDiagnostics", lambda p:
                                 p["diagnostics"][0]["message"] == last)
        earlier = [n for n in self.client.notes
                   if n.get("method") == "textDocument/publishDiagnostics"]
        self.assertLess(len(earlier), 4)

    def test_closing_clears(self):
        self.start()
        uri = self.uri("a.script")
        self.client.open(uri, "zz = 1;\n")
        self.assertEqual(len(self.client.diagnostics(uri)), 1)
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(self.client.diagnostics(uri), [])


# The mistakes a new user makes, each with what orvelc's option form says
# on standard error and what the server publishes for main.script:
# (message, range, [(file, range, related message)]), and the quick fixes
# it offers there: (title, range, new text).
MISTAKES = [
    ("a missing ';'", {"main.script": "var a = 1\nvar b = 2;\n"},
     "main.script:1:10: error: expected ';' before 'var'\n"
     "var a = 1\n         ^\n         ;\n",
     [("expected ';' before 'var'", rng(0, 9, 0, 9), [])],
     [("Insert ';'", rng(0, 9, 0, 9), ";")]),
    ("a missing ')'", {"main.script": "var a = (1 + 2;\n"},
     "main.script:1:15: error: expected ')' before ';'\n"
     "var a = (1 + 2;\n              ^\n"
     "main.script:1:9: note: to match this '('\nvar a = (1 + 2;\n        ^\n",
     [("expected ')' before ';'", rng(0, 14, 0, 15),
       [("main.script", rng(0, 8, 0, 9), "to match this '('")])], []),
    ("a missing '}' before the next function",
     {"main.script": "function f() {\n  var a = 1;\n\nfunction g() { }\n"},
     "main.script:4:1: error: expected statement or '}' before 'function'\n"
     "function g() { }\n^~~~~~~~\n"
     "main.script:1:14: note: to match this '{'\nfunction f() {\n             ^\n",
     [("expected statement or '}' before 'function'", rng(3, 0, 3, 8),
       [("main.script", rng(0, 13, 0, 14), "to match this '{'")])], []),
    ("a brace left open at the end of the file",
     {"main.script": "function f() {\n  return 1;\n"},
     "main.script:3:1: error: expected '}' at end of input\n\n^\n"
     "main.script:1:14: note: to match this '{'\nfunction f() {\n             ^\n",
     [("expected '}' at end of input", rng(2, 0, 2, 0),
       [("main.script", rng(0, 13, 0, 14), "to match this '{'")])], []),
    ("a brace left open at the end of an include",
     {"main.script": '#include "open.inc"\nvar x = 1;\n',
      "open.inc": "function g() {\n  y = 1;\n"},
     "main.script:3:1: error: expected '}' at end of input\n\n^\n"
     "In file included from main.script:1:\n"
     "open.inc:1:14: note: to match this '{'\nfunction g() {\n             ^\n",
     [("expected '}' at end of input", rng(2, 0, 2, 0),
       [("open.inc", rng(0, 13, 0, 14), "to match this '{'")])], []),
    ("a stray token in an expression", {"main.script": "var a = 1 + * 2;\n"},
     "main.script:1:13: error: expected expression before '*'\n"
     "var a = 1 + * 2;\n            ^\n",
     [("expected expression before '*'", rng(0, 12, 0, 13), [])], []),
    # The '(' that recovery skipped is not the one the end lacks.
    ("three errors in one file", {"main.script": "var a = ;\nb = (1;\nvar c = 2\n"},
     "main.script:1:9: error: expected expression before ';'\nvar a = ;\n        ^\n"
     "main.script:2:7: error: expected ')' before ';'\nb = (1;\n      ^\n"
     "main.script:2:5: note: to match this '('\nb = (1;\n    ^\n"
     "main.script:3:10: error: expected ';' at end of input\n"
     "var c = 2\n         ^\n         ;\n",
     [("expected expression before ';'", rng(0, 8, 0, 9), []),
      ("expected ')' before ';'", rng(1, 6, 1, 7),
       [("main.script", rng(1, 4, 1, 5), "to match this '('")]),
      ("expected ';' at end of input", rng(2, 9, 2, 9), [])],
     [("Insert ';'", rng(2, 9, 2, 9), ";")]),
    ("a misspelt local",
     {"main.script": "function f() {\n  var count = 0;\n  cuont = count + 1;\n"
                     "  return count;\n}\n"},
     "main.script:3:3: error: Variable 'cuont' is referenced but not defined; "
     "did you mean 'count'?\n  cuont = count + 1;\n  ^~~~~\n  count\n",
     [("Variable 'cuont' is referenced but not defined; did you mean 'count'?",
       rng(2, 2, 2, 7), [])],
     [("Change to 'count'", rng(2, 2, 2, 7), "count")]),
    ("a misspelt global", {"main.script": 'var score = 0;\non "hit" { scor = score + 1; }\n'},
     "main.script:2:12: error: Variable 'scor' is referenced but not defined; "
     "did you mean 'score'?\n" 'on "hit" { scor = score + 1; }\n'
     "           ^~~~\n           score\n",
     [("Variable 'scor' is referenced but not defined; did you mean 'score'?",
       rng(1, 11, 1, 15), [])],
     [("Change to 'score'", rng(1, 11, 1, 15), "score")]),
    ("a misspelt function", {"main.script": "function spawn(n) { return n; }\nspwan(1);\n"},
     "main.script:2:1: error: Function 'spwan' is referenced but not defined; "
     "did you mean 'spawn'?\nspwan(1);\n^~~~~\nspawn\n",
     [("Function 'spwan' is referenced but not defined; did you mean 'spawn'?",
       rng(1, 0, 1, 5), [])],
     [("Change to 'spawn'", rng(1, 0, 1, 5), "spawn")]),
    ("a misspelt method, and a misspelt object",
     {"main.script": "function Lamp() { }\nmethod toggle() { }\nvar lamp = new Lamp();\n"
                     "togle();\nlmap.toggle();\n"},
     "main.script:4:1: error: Function 'togle' is referenced but not defined; "
     "did you mean 'toggle'?\ntogle();\n^~~~~\ntoggle\n"
     "main.script:5:1: error: Method is called for 'lmap' which is not defined; "
     "did you mean 'lamp'?\nlmap.toggle();\n^~~~\nlamp\n",
     [("Function 'togle' is referenced but not defined; did you mean 'toggle'?",
       rng(3, 0, 3, 5), []),
      ("Method is called for 'lmap' which is not defined; did you mean 'lamp'?",
       rng(4, 0, 4, 4), [])],
     [("Change to 'toggle'", rng(3, 0, 3, 5), "toggle"),
      ("Change to 'lamp'", rng(4, 0, 4, 4), "lamp")]),
    ("a name declared twice, first in an include",
     {"main.script": '#include "items.inc"\nvar sword;\n', "items.inc": "var sword;\n"},
     "main.script:2:5: error: Duplicate declaration of variable 'sword'\n"
     "var sword;\n    ^~~~~\nIn file included from main.script:1:\n"
     "items.inc:1:5: note: previous declaration is here\nvar sword;\n    ^~~~~\n",
     [("Duplicate declaration of variable 'sword'", rng(1, 4, 1, 9),
       [("items.inc", rng(0, 4, 0, 9), "previous declaration is here")])], []),
]


class Mistakes(ServerTest):
    maxDiff = None

    def test_table(self):
        self.start(capabilities=RELATED)
        for what, files, stderr, published, fixes in MISTAKES:
            with self.subTest(what):
                for name, text in files.items():
                    self.file(name, text)
                got = subprocess.run([ORVELC, "-p", "main.script"], cwd=self.dir,
                                     capture_output=True, text=True)
                self.assertEqual((got.returncode, got.stderr), (1, stderr))
                main = self.uri("main.script")
                self.client.open(main, files["main.script"])
                diagnostics = self.client.diagnostics(main)
                self.assertEqual(
                    [(d["message"], d["range"],
                      [(r["location"]["uri"], r["location"]["range"], r["message"])
                       for r in d.get("relatedInformation", [])]) for d in diagnostics],
                    [(m, r, [(self.uri(f), fr, fm) for f, fr, fm in related])
                     for m, r, related in published])
                actions = self.client.request("textDocument/codeAction", {
                    "textDocument": {"uri": main}, "range": rng(0, 0, 9, 0),
                    "context": {"diagnostics": diagnostics}})["result"]
                self.assertEqual(
                    [(a["title"], a["kind"], a["isPreferred"], a["diagnostics"][0] in diagnostics,
                      a["edit"]["changes"][main]) for a in actions],
                    [(t, "quickfix", True, True, [{"range": r, "newText": n}])
                     for t, r, n in fixes])
                self.client.notify("textDocument/didClose", {"textDocument": {"uri": main}})
                self.client.diagnostics(main)


class ManyItems(ServerTest):
    def test_outline_of_twelve_thousand_functions(self):
        self.start()
        n = 12000
        text = "".join("function f%d() { }\n" % i for i in range(n))
        uri = self.file("many.script", text)
        self.client.open(uri, text)
        self.assertEqual(self.client.diagnostics(uri), [])
        got = self.client.request("textDocument/documentSymbol",
                                  {"textDocument": {"uri": uri}})["result"]
        self.assertEqual(len(got), n)
        self.assertEqual((got[0]["name"], got[-1]["name"]), ("f0", "f11999"))
        self.assertEqual(got[-1]["range"], rng(n - 1, 0, n - 1, 21))


class Names(ServerTest):
    def setUp(self):
        super().setUp()
        self.file("util.inc", UTIL)
        self.main = self.file("main.script", MAIN)
        self.start(initializationOptions={"hostVariables": ["count"],
                                          "hostFunctions": ["Print"]})
        self.client.open(self.main, MAIN)
        self.assertEqual(self.client.diagnostics(self.main), [])

    def ask(self, method, line, character, uri=None):
        return self.client.request(method, self.at(uri or self.main, line, character))["result"]

    def test_outline(self):
        got = self.client.request("textDocument/documentSymbol",
                                  {"textDocument": {"uri": self.main}})["result"]
        outline = [(s["name"], s["kind"], [(c["name"], c["kind"]) for c in s.get("children", [])])
                   for s in got]
        self.assertEqual(outline, [
            ("Beep", 12, []), ("g", 13, []),
            ("f", 12, [("a", 13), ("b", 13), ("local", 13)]),
            ('on "start"', 24, [("n", 13)]), ("o", 13, [])])
        f = got[2]
        self.assertEqual(f["range"], rng(4, 0, 8, 1))
        self.assertEqual(f["selectionRange"], rng(4, 9, 4, 10))
        self.assertEqual(got[3]["range"], rng(9, 0, 13, 1))

    def test_declarations_end_where_the_compiler_ends_them(self):
        # A comment between a function's formals and its body, and before
        # an external's library and an event's name.
        text = ('function f(a) /* c */ { return a; }\n'
                'var x = 1;\n'
                'external /* k */ "k.dll" cdecl long Beep(long);\n'
                'on /* e */ "e" { x = 2; }\n')
        uri, diagnostics = self.opened("extent.script", text)
        self.assertEqual(diagnostics, [])
        got = self.client.request("textDocument/documentSymbol",
                                  {"textDocument": {"uri": uri}})["result"]
        self.assertEqual([(s["name"], s["range"]) for s in got], [
            ("f", rng(0, 0, 0, 35)), ("x", rng(1, 4, 1, 5)),
            ("Beep", rng(2, 0, 2, 47)), ('on "e"', rng(3, 0, 3, 25))])
        self.assertIn("a", self.labels(0, 31, uri))
        for character in (0, 10):
            with self.subTest(character=character):
                line2 = self.labels(1, character, uri)
                self.assertNotIn("a", line2)
                self.assertIn("f", line2)

    def test_outline_of_included_file(self):
        util = self.uri("util.inc")
        self.client.open(util, UTIL)
        got = self.client.request("textDocument/documentSymbol",
                                  {"textDocument": {"uri": util}})["result"]
        self.assertEqual([(s["name"], [c["name"] for c in s["children"]]) for s in got],
                         [("twice", ["x"]), ("area", ["side"])])

    def test_definition(self):
        main, util = self.main, self.uri("util.inc")
        cases = [  # from (line, character) to (uri, range)
            ((6, 14), main, rng(4, 11, 4, 12)),   # formal a
            ((7, 16), main, rng(6, 6, 6, 11)),    # local
            ((7, 24), main, rng(3, 4, 3, 5)),     # global g
            ((11, 10), main, rng(4, 9, 4, 10)),   # function f
            ((12, 3), main, rng(1, 32, 1, 36)),   # external Beep
            ((7, 10), util, rng(0, 9, 0, 14)),    # twice, in the include
            ((7, 14), util, rng(0, 9, 0, 14)),    # just after the name
            ((4, 9), main, rng(4, 9, 4, 10)),     # a declaration is its own
            ((14, 12), util, rng(0, 9, 0, 14)),   # new twice
            ((15, 0), main, rng(14, 4, 14, 5)),   # the receiver o
            ((15, 3), util, rng(5, 7, 5, 11)),    # the method area
        ]
        for (line, character), uri, where in cases:
            with self.subTest(line=line, character=character):
                for method in ("textDocument/definition", "textDocument/declaration"):
                    self.assertEqual(self.ask(method, line, character),
                                     {"uri": uri, "range": where})
        self.assertIsNone(self.ask("textDocument/definition", 5, 0))

    def test_hover(self):
        code = "```orvel\n%s\n```".__mod__
        cases = [
            ((11, 10), code("function f(a, b)")),
            ((7, 24), code("global variable g")),
            # The comment right above its declaration comes after.
            ((12, 3), code('external Beep(long, long) from "kernel32.dll"') + "\n\nmain.script"),
            ((7, 10), code("function twice(x)")),
            ((6, 6), code("local variable local")),
            ((15, 3), code("method area(side)")),
        ]
        for (line, character), value in cases:
            with self.subTest(value=value):
                got = self.ask("textDocument/hover", line, character)
                self.assertEqual(got["contents"]["value"], value)
        self.assertIsNone(self.ask("textDocument/hover", 0, 3))

    def test_hover_shows_the_comment_above(self):
        text = ("// One.\n//Two.  \nfunction a() { }\n\n// Not b's: a blank line.\n\n"
                "function b() { }\n/* Block\n * comment. */\nvar c = 1;\n"
                "var d = 2; // after d\nvar e = 3;\n/* x */ var f = 4;\n"
                "// The handler.\non \"g\" { var h; h = c; }\n")
        uri, _ = self.opened("doc.script", text)
        cases = [  # (line, character), the text after the detail
            ((2, 9), "\n\nOne.\nTwo."),
            ((6, 9), ""),
            ((9, 4), "\n\nBlock\ncomment."),
            ((10, 4), ""),   # the line above is code
            ((11, 4), ""),   # the comment above follows code on its line
            ((12, 12), ""),  # a comment before it on its own line
            ((14, 4), "\n\nThe handler."),
        ]
        for (line, character), comment in cases:
            with self.subTest(line=line):
                value = self.ask("textDocument/hover", line, character, uri)["contents"]["value"]
                self.assertEqual(value[value.index("\n```") + 4:], comment)

    def test_member_completion(self):
        cases = [  # text added, whether only the methods come
            ("o.ar", True),
            ("o.", True),
            ("o[1].", True),
            ("// o.", False),
            ('var s = "o.', False),
            ("var z = 1.", False),
        ]
        for added, members in cases:
            with self.subTest(added=added):
                self.client.change(self.main, MAIN + added)
                self.client.diagnostics(self.main)
                items = self.ask("textDocument/completion", 16, len(added))["items"]
                if members:
                    self.assertEqual(items, [{"label": "area", "kind": 2,
                                              "detail": "method area(side)"}])
                else:
                    self.assertIn("while", [i["label"] for i in items])

    def labels(self, line, character, uri=None):
        items = self.ask("textDocument/completion", line, character, uri)["items"]
        return {i["label"]: i["kind"] for i in items}

    def test_completion_in_scope(self):
        inside = self.labels(7, 2)  # f's return line
        for name, kind in [("a", 6), ("b", 6), ("local", 6), ("g", 6), ("f", 3),
                           ("twice", 3), ("Beep", 3), ("count", 6), ("Print", 3),
                           ("while", 14), ("break;", 14), ("membuffer", 14)]:
            self.assertEqual(inside.get(name), kind, name)
        self.assertNotIn("n", inside)       # the handler's own
        self.assertNotIn("x", inside)       # twice's formal
        self.assertNotIn("local", self.labels(6, 2))  # not yet declared
        top = self.labels(3, 0)
        self.assertNotIn("g", top)
        self.assertNotIn("a", top)
        self.assertIn("f", top)             # functions: anywhere
        handler = self.labels(12, 2)
        self.assertIn("n", handler)
        self.assertNotIn("local", handler)

    def test_host_names_from_settings(self):
        self.client.change(self.main, MAIN + "count = Print(1);\n")
        self.assertEqual(self.client.diagnostics(self.main), [])
        self.assertEqual(self.ask("textDocument/hover", 16, 1)["contents"]["value"],
                         "```orvel\nhost variable count\n```")
        self.client.notify("workspace/didChangeConfiguration",
                           {"settings": {"orvel": {"hostVariables": []}}})
        self.assertEqual([d["message"] for d in self.client.diagnostics(self.main)],
                         ["Variable 'count' is referenced but not defined"])

    def test_last_good_names_survive_a_syntax_error(self):
        self.client.change(self.main, MAIN + "var broken = ;\n")
        self.assertEqual(self.client.diagnostics(self.main)[0]["message"],
                         "expected expression before ';'")
        self.assertIn("local", self.labels(7, 2))
        self.assertEqual(self.ask("textDocument/definition", 7, 24)["range"],
                         rng(3, 4, 3, 5))


class Requests(ServerTest):
    """References, highlights, rename, signature help, semantic tokens,
    folding and workspace symbols over the fixture."""
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.util = self.file("util.inc", UTIL)
        self.main = self.file("main.script", MAIN)
        self.caps = self.start(initializationOptions={"hostVariables": ["count"]})["capabilities"]
        self.client.open(self.main, MAIN + "count = 1;\n")
        self.assertEqual(self.client.diagnostics(self.main), [])

    def ask(self, method, line, character, **more):
        params = self.at(self.main, line, character)
        params.update(more)
        return self.client.request(method, params)

    def locations(self, got):
        return sorted((l["uri"], l["range"]["start"]["line"], l["range"]["start"]["character"],
                       l["range"]["end"]["character"]) for l in got)

    def test_references(self):
        main, util = self.main, self.util
        cases = [  # (line, character), includeDeclaration, locations
            ((7, 10), True, [(main, 7, 9, 14), (main, 14, 12, 17), (util, 0, 9, 14)]),
            ((0, 0), True, []),
            ((7, 10), False, [(main, 7, 9, 14), (main, 14, 12, 17)]),
            ((4, 11), True, [(main, 4, 11, 12), (main, 6, 14, 15)]),
            ((15, 3), True, [(main, 15, 2, 6), (util, 5, 7, 11)]),   # o.area
            ((16, 0), True, [(main, 16, 0, 5)]),                     # a host name
        ]
        for (line, character), declaration, want in cases:
            with self.subTest(line=line, character=character, declaration=declaration):
                got = self.ask("textDocument/references", line, character,
                               context={"includeDeclaration": declaration})["result"]
                self.assertEqual(self.locations(got), sorted(want))

    def test_highlights(self):
        got = self.ask("textDocument/documentHighlight", 6, 6)["result"]
        self.assertEqual(got, [{"range": rng(6, 6, 6, 11), "kind": 3},
                               {"range": rng(7, 15, 7, 20), "kind": 2}])
        got = self.ask("textDocument/documentHighlight", 3, 4)["result"]
        self.assertEqual(got, [{"range": rng(3, 4, 3, 5), "kind": 3},
                               {"range": rng(7, 24, 7, 25), "kind": 2}])

    def test_rename_covers_every_file(self):
        got = self.ask("textDocument/prepareRename", 7, 11)["result"]
        self.assertEqual(got, {"range": rng(7, 9, 7, 14), "placeholder": "twice"})
        edit = self.ask("textDocument/rename", 7, 11, newName="thrice")["result"]
        self.assertEqual({uri: sorted((e["range"]["start"]["line"], e["range"]["start"]["character"],
                                       e["newText"]) for e in edits)
                          for uri, edits in edit["changes"].items()},
                         {self.main: [(7, 9, "thrice"), (14, 12, "thrice")],
                          self.util: [(0, 9, "thrice")]})

    def test_rename_refusals(self):
        cases = [  # (line, character), newName, error code
            ((3, 1), "x", -32803),       # the keyword var
            ((16, 2), "x", -32803),      # host variable count
            ((9, 5), "x", -32803),       # an event's name
            ((5, 0), "x", -32803),       # nothing there
            ((1, 33), "x", -32803),      # an external's name
            ((3, 4), "while", -32602),   # a keyword as the new name
            ((3, 4), "9g", -32602),
        ]
        for (line, character), name, code in cases:
            with self.subTest(line=line, character=character, name=name):
                self.assertEqual(self.ask("textDocument/rename", line, character,
                                          newName=name)["error"]["code"], code)
                if code == -32803:
                    self.assertIn("error", self.ask("textDocument/prepareRename",
                                                    line, character))

    @unittest.skipIf(os.geteuid() == 0, "root may write any file")
    def test_rename_refuses_a_file_not_open_nor_writable(self):
        os.chmod(os.path.join(self.dir, "util.inc"), 0o444)
        reply = self.ask("textDocument/rename", 7, 11, newName="thrice")
        self.assertIn("not writable", reply["error"]["message"])

    def test_signature_help(self):
        text = MAIN + "count = 1;\nf(g, twice(1 + (2), 3));\nBeep(1, \n"
        self.client.change(self.main, text)
        self.client.diagnostics(self.main)
        cases = [  # (line, character): label, parameter labels, active
            ((17, 2), "f(a, b)", [[2, 3], [5, 6]], 0),
            ((17, 4), "f(a, b)", [[2, 3], [5, 6]], 1),
            ((17, 11), "twice(x)", [[6, 7]], 0),
            ((17, 20), "twice(x)", [[6, 7]], 1),
            ((18, 8), "Beep(long, long)", [[5, 9], [11, 15]], 1),
        ]
        for (line, character), label, params, active in cases:
            with self.subTest(line=line, character=character):
                got = self.ask("textDocument/signatureHelp", line, character)["result"]
                sig = got["signatures"][0]
                self.assertEqual((sig["label"], [p["label"] for p in sig["parameters"]],
                                  got["activeParameter"]), (label, params, active))
        self.assertIsNone(self.ask("textDocument/signatureHelp", 3, 9)["result"])

    def test_semantic_tokens(self):
        data = self.client.request("textDocument/semanticTokens/full",
                                   {"textDocument": {"uri": self.main}})["result"]["data"]
        types = ["function", "method", "event", "variable", "parameter",
                 "keyword", "string", "number", "comment", "macro"]
        mods = ["declaration", "readonly", "static", "defaultLibrary", "external"]
        self.assertEqual(self.caps["semanticTokensProvider"]["legend"],
                         {"tokenTypes": types, "tokenModifiers": mods})
        tokens, line, char = {}, 0, 0
        for i in range(0, len(data), 5):
            dl, dc, length, t, m = data[i:i + 5]
            line, char = line + dl, (char + dc if dl == 0 else dc)
            tokens[(line, char)] = (length, types[t],
                                    sorted(mods[b] for b in range(5) if m >> b & 1))
        cases = {
            (0, 0): (14, "comment", []),
            (1, 0): (8, "keyword", []),
            (1, 9): (14, "string", []),
            (1, 32): (4, "function", ["declaration", "external"]),
            (2, 0): (8, "macro", []),
            (3, 4): (1, "variable", ["declaration", "static"]),
            (3, 8): (1, "number", []),
            (4, 9): (1, "function", ["declaration"]),
            (4, 11): (1, "parameter", ["declaration"]),
            (6, 6): (5, "variable", ["declaration"]),
            (6, 14): (1, "parameter", []),
            (7, 9): (5, "function", []),
            (7, 24): (1, "variable", ["static"]),
            (9, 3): (7, "event", ["declaration"]),
            (12, 2): (4, "function", ["external"]),
            (15, 2): (4, "method", []),
            (16, 0): (5, "variable", ["defaultLibrary"]),
        }
        for at, want in cases.items():
            with self.subTest(at=at):
                self.assertEqual(tokens.get(at), want)
        # A range's tokens count from the document's start.
        ranged = self.client.request("textDocument/semanticTokens/range", {
            "textDocument": {"uri": self.main}, "range": rng(3, 0, 5, 0)})["result"]["data"]
        self.assertEqual(ranged, [3, 0, 3, 5, 0, 0, 4, 1, 3, 5, 0, 4, 1, 7, 0,
                                  1, 0, 8, 5, 0, 0, 9, 1, 0, 1, 0, 2, 1, 4, 1, 0, 3, 1, 4, 1])
        # A block comment over lines comes a line at a time.
        self.client.change(self.main, "/* a\n  b */ var x;\n")
        self.client.diagnostics(self.main)
        data = self.client.request("textDocument/semanticTokens/full",
                                   {"textDocument": {"uri": self.main}})["result"]["data"]
        self.assertEqual(data[:10], [0, 0, 4, 8, 0, 1, 0, 6, 8, 0])

    def test_folding(self):
        text = ("/* one\n two */\n// a\n// b\nfunction f(x)\n{\n  switch (x) {\n"
                "    case 1:\n      x = 2;\n      x = 3;\n    default:\n      x = 4;\n"
                "      x = 5;\n  }\n}\n")
        self.client.change(self.main, text)
        self.client.diagnostics(self.main)
        got = self.client.request("textDocument/foldingRange",
                                  {"textDocument": {"uri": self.main}})["result"]
        self.assertEqual(sorted((r["startLine"], r["endLine"], r.get("kind")) for r in got),
                         [(0, 1, "comment"), (2, 3, "comment"), (5, 13, None),
                          (6, 12, None), (7, 9, None), (10, 12, None)])

    def test_code_actions_remove_statements_with_no_effect(self):
        text = "var x;\nx + 1;\nif (x) x;\nfunction f() { x; }\n"
        self.client.change(self.main, text)
        codes = [(d.get("code"), d["range"]["start"]["line"])
                 for d in self.client.diagnostics(self.main)]
        self.assertEqual(codes, [("unused-value", 1), ("unused-value", 2),
                                 ("unused-value", 3)])
        got = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": self.main}, "range": rng(0, 0, 4, 0),
            "context": {"diagnostics": []}})["result"]
        # The statement alone on its line goes with the line; the one that
        # is the body of an if stays, as removing it would change the if.
        self.assertEqual([(a["title"], a["kind"], a["diagnostics"][0]["range"]["start"]["line"],
                           a["edit"]["changes"][self.main]) for a in got],
                         [("Remove the statement with no effect", "quickfix", 1,
                           [{"range": rng(1, 0, 2, 0), "newText": ""}]),
                          ("Remove the statement with no effect", "quickfix", 3,
                           [{"range": rng(3, 15, 3, 17), "newText": ""}])])
        none = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": self.main}, "range": rng(0, 0, 0, 3),
            "context": {"diagnostics": []}})["result"]
        self.assertEqual(none, [])

    def test_code_actions_remove_unused_locals(self):
        lines = ["function g() { return 1; }",
                 "function k(q) { }",
                 "function f(p) {",
                 "  var a;",
                 '  var b = "s"; var c = null;',
                 "  var d = g();",
                 "  var e = 1;",
                 "  e = 2;",
                 "  if (p) var h;",
                 "  var s, t;",
                 "  var n = p;",
                 "  for (var i = 0; p; p = 0) { }",
                 "}"]
        text = "\n".join(lines) + "\n"
        self.client.change(self.main, text)
        hints = [(d["range"]["start"]["line"], d["range"]["start"]["character"])
                 for d in self.client.diagnostics(self.main)
                 if d.get("code") == "unused-variable"]
        self.assertEqual(hints, [(1, 11), (3, 6), (4, 6), (4, 19), (5, 6), (6, 6),
                                 (8, 13), (9, 6), (9, 9), (10, 6), (11, 11)])
        got = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": self.main}, "range": rng(0, 0, 13, 0),
            "context": {"diagnostics": []}})["result"]

        def applied(edit):
            r = edit["range"]
            offset = lambda p: sum(len(l) + 1 for l in lines[:p["line"]]) + p["character"]
            return text[:offset(r["start"])] + edit["newText"] + text[offset(r["end"]):]

        # Not offered: the formal q, d's call, e's later write, h as an if
        # body, the split s and t, the for-variable i.
        without = lambda n: "\n".join(lines[:n] + lines[n + 1:]) + "\n"
        with_line = lambda n, l: "\n".join(lines[:n] + [l] + lines[n + 1:]) + "\n"
        self.assertEqual(
            [(a["title"], a["kind"], a["diagnostics"][0]["range"],
              a["diagnostics"][0]["severity"], a["diagnostics"][0]["tags"],
              [applied(e) for e in a["edit"]["changes"][self.main]]) for a in got],
            [("Remove unused variable 'a'", "quickfix", rng(3, 6, 3, 7), 4, [1], [without(3)]),
             ("Remove unused variable 'b'", "quickfix", rng(4, 6, 4, 7), 4, [1],
              [with_line(4, "   var c = null;")]),
             ("Remove unused variable 'c'", "quickfix", rng(4, 19, 4, 20), 4, [1],
              [with_line(4, '  var b = "s"; ')]),
             ("Remove unused variable 'n'", "quickfix", rng(10, 6, 10, 7), 4, [1],
              [without(10)])])
        for character in (0, 2, 8):  # anywhere on the diagnostic's line
            with self.subTest(character=character):
                got = self.client.request("textDocument/codeAction", {
                    "textDocument": {"uri": self.main},
                    "range": rng(3, character, 3, character),
                    "context": {"diagnostics": []}})["result"]
                self.assertEqual([a["title"] for a in got], ["Remove unused variable 'a'"])

    def test_workspace_symbols(self):
        got = self.client.request("workspace/symbol", {"query": "A"})["result"]
        self.assertEqual(sorted((s["name"], s["kind"], s["location"]["uri"]) for s in got),
                         [("area", 6, self.util), ('on "start"', 24, self.main)])
        names = {s["name"] for s in
                 self.client.request("workspace/symbol", {"query": ""})["result"]}
        self.assertEqual(names, {"Beep", "g", "f", 'on "start"', "o", "twice", "area"})

    def hints(self, line=0, end=40):
        got = self.client.request("textDocument/inlayHint", {
            "textDocument": {"uri": self.main}, "range": rng(line, 0, end, 0)})["result"]
        for h in got:
            self.assertEqual((h["kind"], h["paddingRight"]), (2, True))
        return [(h["position"]["line"], h["position"]["character"], h["label"]) for h in got]

    def test_inlay_hints(self):
        # Tone's first parameter has no name; b as the argument for b needs
        # no hint.
        self.client.change(self.main, MAIN + "count = 1;\nvar b = 2;\nf(b, f(1, b));\n"
                           'external "k.dll" cdecl long Tone(long, long ms);\nTone(1, 2);\n')
        self.assertEqual(self.client.diagnostics(self.main), [])
        self.assertEqual(self.hints(), [
            (7, 15, "x:"), (11, 12, "a:"), (11, 15, "b:"), (12, 7, "freq:"), (12, 12, "ms:"),
            (14, 18, "x:"), (15, 7, "side:"),
            (18, 2, "a:"), (18, 5, "b:"), (18, 7, "a:"), (20, 8, "ms:")])
        self.assertEqual(self.hints(18, 19), [(18, 2, "a:"), (18, 5, "b:"), (18, 7, "a:")])
        self.client.notify("workspace/didChangeConfiguration",
                           {"settings": {"orvel": {"inlayHints": {"parameterNames": False}}}})
        self.assertEqual(self.hints(), [])

    def calls(self, direction, item):
        got = self.client.request("callHierarchy/" + direction, {"item": item})["result"]
        end = "from" if direction == "incomingCalls" else "to"
        return sorted((c[end]["name"], c[end]["kind"], c[end]["uri"],
                       [(r["start"]["line"], r["start"]["character"]) for r in c["fromRanges"]])
                      for c in got)

    def test_call_hierarchy(self):
        main, util = self.main, self.util
        [twice] = self.ask("textDocument/prepareCallHierarchy", 7, 10)["result"]
        self.assertEqual((twice["name"], twice["kind"], twice["uri"], twice["range"],
                          twice["selectionRange"]),
                         ("twice", 12, util, rng(0, 0, 3, 1), rng(0, 9, 0, 14)))
        # Top-level statements call as their file.
        self.assertEqual(self.calls("incomingCalls", twice),
                         [("f", 12, main, [(7, 9)]), ("main.script", 1, main, [(14, 12)])])
        [start] = self.ask("textDocument/prepareCallHierarchy", 9, 5)["result"]
        self.assertEqual(self.calls("outgoingCalls", start),
                         [("Beep", 12, main, [(12, 2)]), ("f", 12, main, [(11, 10)])])
        [area] = self.ask("textDocument/prepareCallHierarchy", 15, 3)["result"]
        self.assertEqual(self.calls("incomingCalls", area),
                         [("main.script", 1, main, [(15, 2)])])
        self.assertEqual(self.calls("outgoingCalls", {
            "name": "main.script", "kind": 1, "uri": main, "range": rng(0, 0, 17, 0),
            "selectionRange": rng(0, 0, 0, 0)}),
            [("area", 6, util, [(15, 2)]), ("twice", 12, util, [(14, 12)])])
        self.assertIsNone(self.ask("textDocument/prepareCallHierarchy", 3, 4)["result"])

    def test_document_links(self):
        self.client.change(self.main, MAIN + '#include "nowhere.inc"\n')
        self.client.diagnostics(self.main)
        got = self.client.request("textDocument/documentLink",
                                  {"textDocument": {"uri": self.main}})["result"]
        self.assertEqual(got, [{"range": rng(2, 9, 2, 19), "target": self.util}])

    def test_selection_ranges(self):
        lines = ["function g(x, y) { return x; }",
                 "function f(a, b)",
                 "{",
                 "  if (a) { b = g(a, b + 1); } else b = 0;",
                 "  for (b = 0; b < a; b = b + 1) o.area(b);",
                 "}"]
        self.client.change(self.main, "\n".join(lines) + "\n")
        self.client.diagnostics(self.main)
        body, function = rng(2, 0, 5, 1), rng(1, 0, 5, 1)
        cases = [  # position, ranges from the innermost out
            ((3, 20), [rng(3, 20, 3, 21), rng(3, 20, 3, 25), rng(3, 15, 3, 26),
                       rng(3, 11, 3, 27), rng(3, 9, 3, 29), rng(3, 2, 3, 41), body, function]),
            ((3, 15), [rng(3, 15, 3, 16), rng(3, 15, 3, 26), rng(3, 11, 3, 27),
                       rng(3, 9, 3, 29), rng(3, 2, 3, 41), body, function]),
            ((4, 14), [rng(4, 14, 4, 15), rng(4, 14, 4, 19), rng(4, 6, 4, 31),
                       rng(4, 2, 4, 42), body, function]),
            ((4, 34), [rng(4, 34, 4, 38), rng(4, 32, 4, 41), rng(4, 2, 4, 42), body, function]),
            ((0, 5), [rng(0, 0, 0, 8), rng(0, 0, 0, 30)]),
        ]
        got = self.client.request("textDocument/selectionRange", {
            "textDocument": {"uri": self.main},
            "positions": [{"line": l, "character": c} for (l, c), _ in cases]})["result"]
        self.assertEqual(len(got), len(cases))
        for ((line, character), want), have in zip(cases, got):
            with self.subTest(line=line, character=character):
                chain = []
                while have:
                    chain.append(have["range"])
                    have = have.get("parent")
                self.assertEqual(chain, want)


class Project(ServerTest):
    """Three scripts and a shared include found through includeDirs: a
    name of the include is found and renamed in every script that reads
    it, open or not, and only there."""
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.dir, "game")
        shutil.copytree(os.path.join(HERE, "project"), self.root)
        self.start(rootUri="file://" + self.root,
                   initializationOptions={"includeDirs": [os.path.join(self.root, "lib")]})
        self.inventory = self.open("inventory.script")

    def open(self, name):
        uri = "file://" + os.path.join(self.root, name)
        with open(os.path.join(self.root, name)) as f:
            self.client.open(uri, f.read())
        self.assertEqual(self.client.diagnostics(uri), [])
        return uri

    def name(self, uri):
        return os.path.relpath(uri[len("file://"):], self.root)

    def edits(self, edit):
        return {self.name(uri): sorted((e["range"]["start"]["line"],
                                        e["range"]["start"]["character"], e["newText"])
                                       for e in edits)
                for uri, edits in edit["changes"].items()}

    def test_references_in_every_script(self):
        got = self.client.request("textDocument/references", dict(
            self.at(self.inventory, 1, 11), context={"includeDeclaration": True}))["result"]
        self.assertEqual(sorted((self.name(l["uri"]), l["range"]["start"]["line"],
                                 l["range"]["start"]["character"]) for l in got),
                         [("inventory.script", 1, 10), ("inventory.script", 2, 18),
                          ("lib/items.inc", 2, 9), ("shop.script", 4, 9)])

    def test_rename_then_every_script_compiles(self):
        # quest.script has an Item of its own: it stays.
        edit = self.client.request("textDocument/rename", dict(
            self.at(self.inventory, 2, 19), newName="Thing"))["result"]
        self.assertEqual(self.edits(edit), {
            "inventory.script": [(1, 10, "Thing"), (2, 18, "Thing")],
            "lib/items.inc": [(2, 9, "Thing")],
            "shop.script": [(4, 9, "Thing")]})
        for uri, edits in edit["changes"].items():
            path = uri[len("file://"):]
            with open(path) as f:
                lines = f.read().split("\n")
            for e in sorted(edits, key=lambda e: -e["range"]["start"]["character"]):
                r = e["range"]
                line = lines[r["start"]["line"]]
                lines[r["start"]["line"]] = (line[:r["start"]["character"]] + e["newText"] +
                                            line[r["end"]["character"]:])
            with open(path, "w") as f:
                f.write("\n".join(lines))
        scripts = [os.path.join(self.root, n)
                   for n in ("inventory.script", "shop.script", "quest.script")]
        got = subprocess.run([ORVELC, "-p", "-I", os.path.join(self.root, "lib")] + scripts,
                             capture_output=True, text=True)
        self.assertEqual((got.returncode, got.stderr), (0, ""))

    def test_open_script_gives_its_text(self):
        # shop.script open with a second use, unsaved: the rename has it.
        shop = self.open("shop.script")
        self.client.change(shop, open(os.path.join(self.root, "shop.script")).read() +
                           'var spare = Item("x");\n')
        edit = self.client.request("textDocument/rename", dict(
            self.at(self.inventory, 1, 10), newName="Thing"))["result"]
        self.assertEqual(self.edits(edit)["shop.script"],
                         [(4, 9, "Thing"), (6, 12, "Thing")])

    def test_call_hierarchy_across_scripts(self):
        [item] = self.client.request("textDocument/prepareCallHierarchy",
                                     self.at(self.inventory, 1, 11))["result"]
        self.assertEqual((item["name"], self.name(item["uri"])), ("Item", "lib/items.inc"))

        def calls(direction, item):
            got = self.client.request("callHierarchy/" + direction, {"item": item})["result"]
            end = "from" if direction == "incomingCalls" else "to"
            return {(self.name(c[end]["uri"]), c[end]["name"]): c for c in got}

        incoming = calls("incomingCalls", item)
        self.assertEqual({k: [(r["start"]["line"], r["start"]["character"])
                              for r in c["fromRanges"]] for k, c in incoming.items()},
                         {("inventory.script", "inventory.script"): [(1, 10)],
                          ("inventory.script", 'on "open"'): [(2, 18)],
                          ("shop.script", "sell"): [(4, 9)]})
        # shop.script is not open: its compile from disk answers.
        outgoing = calls("outgoingCalls", incoming[("shop.script", "sell")]["from"])
        self.assertEqual(list(outgoing), [("lib/items.inc", "Item")])

    def test_include_links_where_the_compile_found_them(self):
        got = self.client.request("textDocument/documentLink",
                                  {"textDocument": {"uri": self.inventory}})["result"]
        self.assertEqual([(r["range"], self.name(r["target"])) for r in got],
                         [(rng(0, 9, 0, 20), "lib/items.inc")])

    def test_members_of_every_script(self):
        with open(os.path.join(self.root, "tools.script"), "w") as f:
            f.write("method polish(cloth) { return cloth; }\n")
        with open(os.path.join(self.root, "inventory.script")) as f:
            text = f.read() + "bag."
        self.client.change(self.inventory, text)
        got = self.client.request("textDocument/completion",
                                  self.at(self.inventory, 3, 4))["result"]["items"]
        self.assertEqual(got, [{"label": "polish", "kind": 2, "detail": "method polish(cloth)"}])

    def test_collisions_refused_with_the_reason(self):
        items = self.open("lib/items.inc")
        cases = [  # in, (line, character), new name, the reason
            (self.inventory, (1, 10), "sell", "'sell' is already declared (%s/shop.script:2)"),
            (self.inventory, (1, 10), "stock",
             "'stock' is already declared (%s/lib/items.inc:2)"),
            # A formal of Item, which uses stock, would take its uses.
            (items, (1, 4), "name", "'name' is already declared (%s/lib/items.inc:3) "
                                    "in a function that uses 'stock'"),
            # A formal renamed to a global the function uses would hide it.
            (items, (2, 15), "stock", "'stock' is used where 'name' would hide it"),
        ]
        for uri, (line, character), name, reason in cases:
            with self.subTest(name=name):
                error = self.client.request("textDocument/rename", dict(
                    self.at(uri, line, character), newName=name))["error"]
                self.assertEqual(error, {"code": -32803, "message": reason % self.root
                                         if "%s" in reason else reason})


class Database(ServerTest):
    """The project's compile database, orvel_scripts.json as
    orvel_add_scripts writes it: each listed script takes its include
    directories from it, and the listed scripts are the project."""
    MISSING = "Error opening include file items.inc"

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.dir, "game")
        shutil.copytree(os.path.join(HERE, "project"), self.root)
        self.lib = os.path.join(self.root, "lib")

    def database(self, where, entries):
        os.makedirs(os.path.join(self.root, where), exist_ok=True)
        with open(os.path.join(self.root, where, "orvel_scripts.json"), "w") as f:
            json.dump([{"file": name, "includeDirs": dirs, "options": [], "output": "x.orv"}
                       for name, dirs in entries], f)

    def script(self, name):
        return os.path.join(self.root, name)

    def open(self, name):
        uri = "file://" + self.script(name)
        with open(self.script(name)) as f:
            self.client.open(uri, f.read())
        return uri

    def messages(self, uri):
        return [d["message"] for d in self.client.diagnostics(uri)]

    def test_in_build_its_scripts_are_the_project(self):
        # shop.script, not listed, is no script of the project: the
        # references of Item stay out of it.
        self.database("build", [(self.script("inventory.script"), [self.lib]),
                                (self.script("quest.script"), [])])
        self.start(rootUri="file://" + self.root)
        inventory = self.open("inventory.script")
        self.assertEqual(self.messages(inventory), [])
        got = self.client.request("textDocument/references", dict(
            self.at(inventory, 1, 11), context={"includeDeclaration": True}))["result"]
        self.assertEqual(sorted(os.path.relpath(l["uri"][len("file://"):], self.root)
                                for l in got),
                         ["inventory.script", "inventory.script", "lib/items.inc"])

    def test_build_directory_setting_and_the_fallback(self):
        # The database in the folder the setting names, its paths relative
        # to it, wins over includeDirs; a script it does not list takes
        # includeDirs (relative: in the workspace); one in build/ is then
        # not read.
        self.database("out", [("../inventory.script", ["../nowhere"]),
                              ("../shop.script", ["../lib"])])
        self.database("build", [(self.script("inventory.script"), [self.lib])])
        self.start(rootUri="file://" + self.root, initializationOptions={
            "buildDirectory": "out", "includeDirs": ["lib"]})
        self.assertEqual(self.messages(self.open("inventory.script")), [self.MISSING])
        self.assertEqual(self.messages(self.open("shop.script")), [])
        self.assertEqual(self.messages(self.open("quest.script")), [])

    def test_read_again_when_it_changes(self):
        self.start(rootUri="file://" + self.root)
        inventory = self.open("inventory.script")
        self.assertEqual(self.messages(inventory), [self.MISSING])
        # Written by a first build: the client says so.
        self.database("build", [(self.script("inventory.script"), [self.lib])])
        self.client.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": "file://" + self.script("build/orvel_scripts.json"), "type": 1}]})
        self.assertEqual(self.messages(inventory), [])
        # Rewritten, with no word from the client: seen at the next request.
        self.database("build", [(self.script("inventory.script"), [])])
        self.client.request("textDocument/hover", self.at(inventory, 1, 11))
        self.assertEqual(self.messages(inventory), [self.MISSING])

    def test_directories_outside_the_workspace_are_not_trusted(self):
        # A database is the repository's word: a directory it names outside
        # the workspace is searched but not read, unless the user's
        # includeDirs names it too.
        outside = os.path.join(self.dir, "outside")
        shutil.copytree(self.lib, outside)
        self.database("build", [(self.script("inventory.script"), [outside])])
        self.start(rootUri="file://" + self.root)
        inventory = self.open("inventory.script")
        self.assertEqual(self.messages(inventory), [
            self.MISSING + ": outside the workspace and the include directories "
            "(allowed by the setting includeOutsideWorkspace)"])
        self.client.notify("workspace/didChangeConfiguration",
                           {"settings": {"orvel": {"includeDirs": [outside]}}})
        self.assertEqual(self.messages(inventory), [])


class Cases(ServerTest):
    """The fixture project tests/lsp/cases and a table of requests over it,
    each at a place where a small slip in the server answers wrongly."""

    def test_requests(self):
        root = os.path.join(self.dir, "cases")
        shutil.copytree(os.path.join(HERE, "cases"), root)
        self.start(rootUri="file://" + root,
                   initializationOptions={"hostVariables": ["count"]})
        uri = lambda name: "file://" + os.path.join(root, name)
        name = lambda u: os.path.relpath(u[len("file://"):], root)
        places = lambda got: sorted((name(l["uri"]), l["range"]["start"]["line"],
                                     l["range"]["start"]["character"]) for l in got)
        diagnostics = {}
        for n in ("main.script", "dup.script"):
            with open(os.path.join(root, n)) as f:
                self.client.open(uri(n), f.read())
            diagnostics[n] = [(d["message"], d["range"]) for d in self.client.diagnostics(uri(n))]
        # The line's "€" is one UTF-16 unit.
        self.assertEqual(diagnostics["main.script"],
                         [("Variable 'zz' is referenced but not defined", rng(5, 13, 5, 15))])
        # At the #include that brought the second copy; a client without
        # relatedInformation reads where it is and the note in the message.
        self.assertEqual(diagnostics["dup.script"],
                         [("Duplicate declaration of function 'g'\n"
                           "in once.inc:1:10\n"
                           "once.inc:1:10: note: previous declaration is here",
                           rng(2, 0, 2, 19))])
        rename = lambda r: sorted((name(u), e["range"]["start"]["line"],
                                   e["range"]["start"]["character"])
                                  for u, edits in r["changes"].items() for e in edits)
        signature = lambda r: (r["signatures"][0]["label"], r["activeParameter"])
        cases = [  # method, (line, character) in main.script, more params, summary, want
            # Two uses on one line, both renamed.
            ("textDocument/rename", (3, 4), {"newName": "b"}, rename,
             [("main.script", 2, 4), ("main.script", 3, 0), ("main.script", 3, 4)]),
            # The comma inside the nested call is not f's.
            ("textDocument/signatureHelp", (5, 29), {}, signature, ("f(p, q)", 1)),
            # A method call that is the first statement of a file.
            ("textDocument/references", (6, 7), {"context": {"includeDeclaration": True}},
             places, [("calls.inc", 0, 6), ("main.script", 0, 6), ("main.script", 6, 7)]),
            # Any case matches.
            ("workspace/symbol", None, {"query": "twi"},
             lambda r: [s["name"] for s in r], ["Twice"]),
        ]
        for method, at, more, summary, want in cases:
            with self.subTest(method=method):
                params = dict(self.at(uri("main.script"), *at) if at else {}, **more)
                self.assertEqual(summary(self.client.request(method, params)["result"]), want)


SCOPING = [
    "var x; function f() { var x; x = 1; } x = 2;",
    "var x; function f() { var x = x; return x; }",
    "function f() { g(); } function g() { }",
    "function f() { } function g(f) { f(); }",
    'on "e" { var a; a = 1; } on "e" { var a; a = 2; }',
    'on "e" { var a; } function f() { a = 1; }',
    "var o; o.m(1); o[k()](2); function k() { }",
    "function X() { } var v = new X; var w = new X(v);",
    "function f() { for (var i = 0; i < 2; i = i + 1) { } }",
    "var z; var a, b = z;",
    "function f() { u = g(); h(); } function g() { }",
    "function f() { } function f() { y = 1; }",
    "function f() { } f = 1;",
    "var s = 1;\nfunction t(s) { return s; }\nt(s);",
]


class Formatting(ServerTest):
    """Formatting and range formatting: one edit of the lines that change."""

    def setUp(self):
        super().setUp()
        self.caps = self.start()["capabilities"]

    def edits(self, method, text, **more):
        uri = self.uri("f.script")
        self.client.open(uri, text)
        params = {"textDocument": {"uri": uri},
                  "options": {"tabSize": 8, "insertSpaces": False}}
        params.update(more)
        return self.client.request(method, params)

    def test_advertised(self):
        self.assertTrue(self.caps["documentFormattingProvider"])
        self.assertTrue(self.caps["documentRangeFormattingProvider"])

    def test_whole_document(self):
        cases = [  # text, the edits
            ("var a = 1;\nif(a){b();}\n// end\n",
             [{"range": rng(1, 0, 2, 0), "newText": "if (a) {\n  b();\n}\n"}]),
            ("var a = 1;\n", []),
            # Past the last line's end, in UTF-16 units: the euro sign is one.
            ('var s = "\u20ac";var b=1;',
             [{"range": rng(0, 0, 0, 20), "newText": 'var s = "\u20ac";\nvar b = 1;\n'}]),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                reply = self.edits("textDocument/formatting", text)
                self.assertEqual(reply["result"], want)

    def test_range_takes_whole_statements(self):
        text = "var a=1;\nx = a +\n  b;\nvar c=2;\n"
        reply = self.edits("textDocument/rangeFormatting", text, range=rng(2, 2, 2, 3))
        self.assertEqual(reply["result"],
                         [{"range": rng(1, 0, 2, 4), "newText": "x = a + b;"}])

    def test_syntax_error_refused(self):
        reply = self.edits("textDocument/formatting", "var a = 1;\nvar b = a +;\n")
        self.assertEqual(reply["error"],
                         {"code": -32803,
                          "message": "not formatted: 2:12: expected expression before ';'"})


class IndexAgreement(ServerTest):
    """For every use the compiler resolved, the server's definition is the
    declaration the compiler resolved it to, over the corpus and a table of
    scoping cases."""

    def agree(self, script):
        folder = os.path.dirname(script)
        got = subprocess.run([INDEX_DUMP, script], capture_output=True, check=True)
        uses = [json.loads(l) for l in got.stdout.decode().splitlines()]

        def path(name):
            return script if name == script else os.path.join(folder, name)

        texts = {}

        def text(p):
            if p not in texts:
                with open(p, "rb") as f:
                    texts[p] = f.read()
            return texts[p]

        def position(name, line, column):
            if line == 1 and text(path(name)).startswith(b"\xef\xbb\xbf"):
                column += 3
            return {"line": line - 1, "character": column - 1}

        for p in {path(u["file"]) for u in uses}:
            self.client.open("file://" + os.path.abspath(p), text(p).decode())
        for u in uses:
            uri = "file://" + os.path.abspath(path(u["file"]))
            reply = self.client.request("textDocument/definition", {
                "textDocument": {"uri": uri},
                "position": position(u["file"], u["line"], u["column"])})["result"]
            d = u["decl"]
            want = None if d is None else {
                "uri": "file://" + os.path.abspath(path(d["file"])),
                "start": position(d["file"], d["line"], d["column"])}
            have = reply and {"uri": reply["uri"], "start": reply["range"]["start"]}
            self.assertEqual(have, want, "%s: %s" % (script, u))
        return len(uses)

    def test_corpus(self):
        self.start(capabilities={"general": {"positionEncodings": ["utf-8"]}})
        top = os.path.join(HERE, "..", "..")
        scripts = sorted(glob.glob(os.path.join(top, "tests", "scripts", "**", "*.script"),
                                   recursive=True) +
                         glob.glob(os.path.join(top, "examples", "*.script")))
        self.assertGreater(sum(self.agree(s) for s in scripts), 100)

    def test_scoping_cases(self):
        self.start(capabilities={"general": {"positionEncodings": ["utf-8"]}})
        total = 0
        for n, text in enumerate(SCOPING):
            with self.subTest(text=text):
                path = os.path.join(self.dir, "case%d.script" % n)
                with open(path, "w") as f:
                    f.write(text)
                total += self.agree(path)
        self.assertGreater(total, 20)


class DocsSession(ServerTest):
    """The example session of docs/editors.md, byte for byte."""

    def test_session(self):
        with open(os.path.join(HERE, "..", "..", "docs", "editors.md")) as f:
            lines = [l for l in f.read().splitlines() if l[:3] in ("-> ", "<- ")]
        self.assertGreater(len(lines), 10)
        for line in lines:
            body = line[3:].encode()
            if line.startswith("-> "):
                self.client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
                continue
            self.client.read()
            # A reply cut short in the text ends in " ... the other ... ]}}".
            cut = body.find(b", ...")
            if cut >= 0:
                self.assertTrue(self.client.raw.startswith(body[:cut]), self.client.raw)
            else:
                self.assertEqual(self.client.raw, body)
        self.assertEqual(self.client.proc.wait(10), 0)


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    INDEX_DUMP = sys.argv.pop(1)
    ORVELC = sys.argv.pop(1)
    unittest.main(verbosity=2)
