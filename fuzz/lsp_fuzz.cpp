/* lsp_fuzz.cpp: the language server fed what an editor might send it.
**
** Input format: the first byte chooses.
**   - odd, with bit 1 set: the rest is what a client writes, headers and
**     bodies, read by the server's own loop after an initialize.
**   - odd otherwise: the rest, split at every "\n@@\n", is a series of
**     message bodies, handed to the server one by one after an initialize;
**     then it compiles.
**   - even: the rest is a script, and after a "\n@@\n" the text of a.inc,
**     which the script may include; both are opened as documents, then
**     every request (outline, hover, definition, completion) is asked at
**     positions over the first lines of both.
** Replies go to /dev/null; a crash or a sanitizer report is a finding.
*/
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int devnull = ::open("/dev/null", O_WRONLY);
  if (size == 0) return 0;
  Server s(devnull);
  s.message(message("initialize",
                    {{"initializationOptions",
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
  const std::string uri = "file:///nonexistent/main.script",
                    inc = "file:///nonexistent/a.inc";
  open(s, uri, in.substr(0, split));
  if (split != std::string::npos) open(s, inc, in.substr(split + 4));
  s.compile();
  int id = 1;
  for (const std::string &u : {uri, inc}) {
    json doc = {{"uri", u}};
    s.message(message("textDocument/documentSymbol", {{"textDocument", doc}}, id++));
    for (int line = 0; line < 4; line++)
      for (int ch = 0; ch < 24; ch += 6)
        for (const char *m : {"textDocument/hover", "textDocument/definition",
                              "textDocument/completion"})
          s.message(message(m, {{"textDocument", doc},
                                {"position", {{"line", line}, {"character", ch}}}},
                            id++));
  }
  return 0;
}
