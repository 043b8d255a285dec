/* lsp_fuzz.cpp: the language server fed what an editor might send it.
**
** Input format: the first byte chooses.
**   - odd, with bit 1 set: the rest is what a client writes, headers and
**     bodies, read by the server's own loop after an initialize.
**   - odd otherwise: the rest, split at every "\n@@\n", is a series of
**     message bodies, handed to the server one by one after an initialize;
**     then it compiles.
**   - even: a whole exchange. The rest is a script, after a "\n@@\n" the
**     text of a.inc, which the script may include, and after another the
**     exchange: both are opened, then every 4 bytes are one step (what,
**     line, character, more): a request the server advertises at that
**     position of either document, an edit there, a save, a close and
**     reopen, a change of settings. Steps come in batches, compiled
**     between them as the server's loop does, so a request may find its
**     document changed since the last compile.
** The documents are in a project made on disk once per process: a compile
** database, and a second script that includes a.inc, so that references
** and rename reach a script that is not open. A change of settings may
** hide the database.
** Replies go to /dev/null; a crash or a sanitizer report is a finding.
*/
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server.h"

namespace {

std::string message(const std::string &method, json params, int id = -1) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  if (id >= 0) m["id"] = id;
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

void open(Server &s, const std::string &uri, const std::string &text) {
  s.message(message("textDocument/didOpen",
                    {{"textDocument", {{"uri", uri}, {"text", text}}}}));
}

/* Every request of the initialize reply, and what else a step does. */
const char *const Requests[] = {
    "textDocument/documentSymbol", "textDocument/definition",
    "textDocument/hover", "textDocument/completion", "textDocument/references",
    "textDocument/documentHighlight", "textDocument/prepareRename",
    "textDocument/rename", "textDocument/signatureHelp",
    "textDocument/semanticTokens/full", "textDocument/foldingRange",
    "textDocument/codeAction", "workspace/symbol", "textDocument/declaration",
    "textDocument/inlayHint", "textDocument/semanticTokens/range",
    "textDocument/documentLink", "textDocument/selectionRange",
    "textDocument/prepareCallHierarchy", "callHierarchy/incomingCalls",
    "callHierarchy/outgoingCalls"};
const int RequestCount = sizeof Requests / sizeof *Requests;
const char Inserts[][12] = {"a", ";", "{", "}", "(", ")", "\n", "\"", "var x", "f(1, 2)",
                            "#include \"", "/*", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};

void put(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) __builtin_trap();
}

/* The project's folder, made at the first input and gone at exit. */
const std::string &project() {
  static char dir[] = "/tmp/lsp_fuzz.XXXXXX";
  static const std::string root = [] {
    if (!mkdtemp(dir)) __builtin_trap();
    std::string r = dir;
    std::filesystem::create_directory(r + "/lib");
    put(r + "/lib/shared.inc", "var shared = 1;\nfunction g(p) { return p; }\n");
    put(r + "/other.script", "#include \"a.inc\"\n#include \"shared.inc\"\n"
                             "var o = f(shared);\no.area(a);\n");
    put(r + "/orvel_scripts.json",
        "[{\"file\": \"main.script\", \"includeDirs\": [\"lib\"]},\n"
        " {\"file\": \"" + r + "/other.script\", \"includeDirs\": [\"lib\"]}]\n");
    std::atexit([] { std::filesystem::remove_all(dir); });
    return r;
  }();
  return root;
}

void exchange(Server &s, const std::string (&uris)[2], const std::string &steps) {
  int id = 1, version = 2;
  for (size_t at = 0; at + 4 <= steps.size(); at += 4) {
    unsigned what = static_cast<unsigned char>(steps[at]);
    int line = static_cast<unsigned char>(steps[at + 1]) % 16;
    int ch = static_cast<unsigned char>(steps[at + 2]) % 48;
    unsigned more = static_cast<unsigned char>(steps[at + 3]);
    const std::string &u = uris[what >> 7];
    json doc = {{"uri", u}};
    json pos = {{"line", line}, {"character", ch}};
    unsigned op = (what & 127) % (RequestCount + 5);
    if (op < static_cast<unsigned>(RequestCount)) {
      json params = {{"textDocument", doc}, {"position", pos}};
      if (op == 7) params["newName"] = more & 1 ? "renamed" : "x";
      if (op == 11 || op == 14 || op == 15)
        params["range"] = {{"start", pos},
                           {"end", {{"line", line + more % 4}, {"character", more % 32}}}},
        params["context"] = {{"diagnostics", json::array()}};
      if (op == 12) params = {{"query", more & 1 ? "" : "A"}};
      if (op == 17) params["positions"] = {pos, {{"line", more % 16}, {"character", more % 48}}};
      /* An item as a client keeps it: of a function, or of a file's top. */
      if (op >= 19)
        params = {{"item", {{"name", "f"}, {"kind", more & 1 ? 1 : 12}, {"uri", u},
                            {"range", {{"start", pos}, {"end", pos}}},
                            {"selectionRange", {{"start", pos}, {"end", pos}}}}}};
      s.message(message(Requests[op], params, id++));
      continue;
    }
    switch (op - RequestCount) {
      case 0:  /* insert */
      case 1: { /* replace a span */
        json end = {{"line", line + (op - RequestCount) * (more % 3)},
                    {"character", ch + (more >> 4)}};
        s.message(message("textDocument/didChange",
                          {{"textDocument", {{"uri", u}, {"version", version++}}},
                           {"contentChanges",
                            {{{"range", {{"start", pos}, {"end", end}}},
                              {"text", Inserts[more % (sizeof Inserts / sizeof *Inserts)]}}}}}));
        break;
      }
      case 2: s.message(message("textDocument/didSave", {{"textDocument", doc}})); break;
      case 3:
        s.message(message("textDocument/didClose", {{"textDocument", doc}}));
        if (more & 1) open(s, u, more & 2 ? "" : "var a;\nfunction f(p) { return a + p; }\n");
        break;
      case 4:
        s.message(message("workspace/didChangeConfiguration",
                          {{"settings", {{"hostVariables", more & 1 ? json::array({"count"})
                                                                  : json::array()},
                                         {"buildDirectory", more & 2 ? "gone" : ""}}}}));
        break;
    }
    /* The server's loop compiles once a burst is read. */
    if (more % 5 == 0) s.compile();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int devnull = ::open("/dev/null", O_WRONLY);
  if (size == 0) return 0;
  const std::string root = "file://" + project();
  Server s(devnull);
  s.message(message("initialize",
                    {{"rootUri", root},
                     {"initializationOptions",
                      {{"hostVariables", {"count"}}, {"hostFunctions", {"Print"}}}}},
                    0));
  std::string in(reinterpret_cast<const char *>(data) + 1, size - 1);
  size_t split = in.find("\n@@\n");
  if ((data[0] & 3) == 3) {
    int fd = memfd_create("lsp_fuzz", 0);
    if (fd < 0 || write(fd, in.data(), in.size()) != static_cast<ssize_t>(in.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
      __builtin_trap();
    RpcReader reader(fd, 1u << 20);
    s.run(reader);
    close(fd);
    return 0;
  }
  if (data[0] & 1) {
    for (size_t at = 0;; at = split + 4, split = in.find("\n@@\n", at)) {
      s.message(in.substr(at, split == std::string::npos ? split : split - at));
      if (split == std::string::npos) break;
    }
    s.compile();
    return 0;
  }
  const std::string uri = root + "/main.script", inc = root + "/a.inc";
  size_t second = split == std::string::npos ? split : in.find("\n@@\n", split + 4);
  std::string include = split == std::string::npos ? "" : in.substr(split + 4, second - split - 4);
  std::string steps = second == std::string::npos ? "" : in.substr(second + 4);
  open(s, uri, in.substr(0, split));
  open(s, inc, include);
  s.compile();
  exchange(s, {uri, inc}, steps);
  return 0;
}
