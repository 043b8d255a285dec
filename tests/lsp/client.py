"""A language-server client for the tests: starts a server, frames
messages, and waits for replies and notifications."""
import json
import os
import select
import subprocess
import time


class Client:
    def __init__(self, command, timeout=10):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.timeout = timeout
        self.buf = bytearray()
        self.next_id = 0
        self.notes = []  # notifications not yet taken
        self.raw = b""  # the body of the last message read

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        m = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            m["params"] = params
        self.send(m)

    def request_async(self, method, params=None):
        self.next_id += 1
        m = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            m["params"] = params
        self.send(m)
        return self.next_id

    def request(self, method, params=None):
        return self.response(self.request_async(method, params))

    def read(self):
        """The next message from the server; fails after the timeout."""
        deadline = time.monotonic() + self.timeout
        # The header is parsed once and the body read in large pieces:
        # a reply of tens of megabytes is not searched again per chunk.
        need = None
        while True:
            if need is None:
                end = self.buf.find(b"\r\n\r\n")
                if end >= 0:
                    headers = self.buf[:end].decode().split("\r\n")
                    length = [int(h.split(":")[1]) for h in headers
                              if h.lower().startswith("content-length:")][0]
                    need = (end + 4, end + 4 + length)
            if need is not None and len(self.buf) >= need[1]:
                self.raw = bytes(self.buf[need[0]:need[1]])
                del self.buf[:need[1]]
                return json.loads(self.raw)
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message from the server")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
                if not chunk:
                    raise EOFError("the server closed its output")
                self.buf += chunk

    def response(self, id):
        """The reply to request `id`; notifications met on the way are kept."""
        while True:
            m = self.read()
            if m.get("id") == id and "method" not in m:
                return m
            self.notes.append(m)

    def notification(self, method, match=lambda params: True):
        """The first notification `method` whose params match."""
        while True:
            for i, m in enumerate(self.notes):
                if m.get("method") == method and match(m.get("params")):
                    return self.notes.pop(i)["params"]
            self.notes.append(self.read())

    def diagnostics(self, uri):
        return self.notification("textDocument/publishDiagnostics",
                                 lambda p: p["uri"] == uri)["diagnostics"]

    def initialize(self, **params):
        params.setdefault("capabilities", {})
        params.setdefault("processId", None)
        params.setdefault("rootUri", None)
        reply = self.request("initialize", params)
        self.notify("initialized", {})
        return reply

    def open(self, uri, text):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "orvel", "version": 1, "text": text}})

    def change(self, uri, text, version=2):
        self.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"text": text}]})

    def finish(self):
        """shutdown, exit: the server's exit status."""
        self.request("shutdown")
        self.notify("exit")
        self.proc.stdin.close()
        return self.proc.wait(self.timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
