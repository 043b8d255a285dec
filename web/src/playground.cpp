/* playground.cpp: the host the web page runs, built to WebAssembly. One
** call compiles a script held in memory and answers everything the page
** shows, as JSON: the option form's diagnostics (default warnings, or all
** of them), the listing, the disassembly with stack heights, the
** verifier's verdict, the control-flow graph in dot and the debug map's
** place of every instruction. The
** image's bytes are read apart, without a copy. */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "cli/diagnostics.h"
#include "image/cfg.h"
#include "image/disassembly.h"
#include "image/image.h"
#include "image/verify.h"
#include "orvel/debugmap.h"
#include "orvel/orvel.h"
#include "support/includepath.h"
#include "support/warning.h"

namespace {

/* A diagnostic where the editor marks it. */
struct Shown {
  std::string severity, file, message, option;
  int32_t line, column;
};

struct Host {
  OrvelCompiler *compiler = nullptr;
  std::map<std::string, std::string> files; /* includes, by name */
  std::string mainName, mainText;
  bool mainPending = true;
  bool allWarnings = false;
  bool lastShown = false; /* notes follow what was shown */
  std::string whyNot;     /* why the last include was not found */
  Diagnostics diagnostics;
  std::vector<Shown> shown;
  std::string messages; /* as the option form prints them */
  std::string listing, result;
  std::vector<unsigned char> image;
} host;

std::string Quote(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

/* Each load gets its own block, which the diagnostics keep for their
** caret lines until the next compile. */
void *OnLoadFile(void *, const char *name, uint32_t *size) {
  const std::string *text = &host.mainText;
  if (!host.mainPending) {
    auto found = host.files.find(name);
    if (found == host.files.end()) return nullptr;
    text = &found->second;
  }
  host.mainPending = false;
  *size = static_cast<uint32_t>(text->size());
  unsigned char *data = static_cast<unsigned char *>(std::malloc(*size + 1));
  if (data == nullptr) std::abort();
  std::memcpy(data, text->data(), *size);
  bool mark = IsUTF8(data, static_cast<int32_t>(*size));
  host.diagnostics.Keep(name, data, data + (mark ? 3 : 0), *size - (mark ? 3 : 0));
  return data;
}

void OnCloseFile(void *, void *) {}

/* The option form's search, over the files the page was given. */
const char *OnResolveInclude(void *, const char *name, const char *includer) {
  static std::string found;
  std::string mainDir = DirectoryOf(host.mainName);
  found = FindInclude(name, includer ? DirectoryOf(includer) : mainDir,
                      mainDir, {}, [](const std::string &path) {
                        return host.files.count(path) != 0;
                      });
  if (!found.empty()) return found.c_str();
  host.whyNot = std::strerror(ENOENT);
  return nullptr;
}

void Show(const OrvelLocation *where, const char *severity,
          const char *message, const char *option) {
  host.shown.push_back({severity, where->file, message, option ? option : "",
                        where->line, where->column});
  host.diagnostics.Print(where, severity, message, option);
}

/* As orvelc says it: a file not found gets the reason. */
void OnErrorAt(void *, const OrvelLocation *where, int32_t, const char *text) {
  std::string message = text;
  if (!host.whyNot.empty()) {
    if (!message.empty() && message.back() == '.') message.pop_back();
    message += ": " + host.whyNot;
    host.whyNot.clear();
  }
  Show(where, "error", message.c_str(), nullptr);
  host.lastShown = true;
}

void OnWarning(void *, const OrvelLocation *where, const char *name,
               const char *message) {
  int kind = WarningByName(name);
  host.lastShown = kind < WARN_COUNT &&
                   (host.allWarnings || kWarnings[kind].byDefault);
  if (host.lastShown)
    Show(where, "warning", message, ("-W" + std::string(name)).c_str());
}

/* Notes, suggested names and fix-its go with what they follow. */
void OnNote(void *, const OrvelLocation *where, const char *kind,
            const char *message) {
  if (!host.lastShown) return;
  if (!std::strcmp(kind, "note"))
    Show(where, "note", message, nullptr);
  else if (!std::strcmp(kind, "replace"))
    host.diagnostics.Suggest(where, message);
  else
    host.diagnostics.FixIt(where, message);
}

void OnOutput(void *, const char *text, uint32_t length) {
  host.listing.append(text, length);
}

std::string DiagnosticsJson() {
  std::string out = "[";
  for (const Shown &d : host.shown) {
    if (out.size() > 1) out += ",";
    out += "{\"severity\":" + Quote(d.severity) + ",\"file\":" + Quote(d.file) +
           ",\"line\":" + std::to_string(d.line) +
           ",\"column\":" + std::to_string(d.column) +
           ",\"message\":" + Quote(d.message) + ",\"option\":" + Quote(d.option) +
           "}";
  }
  return out + "]";
}

/* [offset, file, line, column] for every instruction, from the debug map;
** the files by name after them. */
std::string Places(const Image &image, const std::vector<unsigned char> &map) {
  OrvelDebugMap m;
  if (OrvelDebugMapOpen(&m, map.data(), map.size()) != ORVEL_DEBUGMAP_OK)
    return "[],\"files\":[]";
  std::string out = "[";
  std::vector<std::string> files;
  for (const ImageInstruction &ins : image.code) {
    OrvelDebugPlace p;
    if (!OrvelDebugMapLookup(&m, ins.offset, &p)) continue;
    if (p.source >= files.size()) files.resize(p.source + 1);
    files[p.source] = p.file;
    if (out.size() > 1) out += ",";
    out += "[" + std::to_string(ins.offset) + "," + std::to_string(p.source) +
           "," + std::to_string(p.line) + "," + std::to_string(p.column) + "]";
  }
  out += "],\"files\":[";
  for (size_t i = 0; i < files.size(); i++)
    out += (i ? "," : "") + Quote(files[i]);
  return out + "]";
}

/* What the page shows of a compiled image. */
std::string Code(const std::vector<unsigned char> &map) {
  Image image;
  std::string error;
  if (!ReadImage(host.image.data(), host.image.size(), image, error))
    return ",\"verdict\":" + Quote(error);
  Verification v;
  bool ok = VerifyCode(image, v);
  std::string warnings = "[";
  for (const std::string &w : v.warnings)
    warnings += (warnings.size() > 1 ? "," : "") + Quote(w);
  return ",\"disassembly\":" + Quote(DisassembleImage(image, &v.heights)) +
         ",\"verdict\":" + Quote(ok ? "verified" : v.why) +
         ",\"verifierWarnings\":" + warnings + "]" +
         ",\"places\":" + Places(image, map) +
         ",\"dot\":" + Quote(ControlFlowDot(image, v));
}

}  // namespace

extern "C" {

/* A file that #include can name in the compiles after, until cleared. */
EMSCRIPTEN_KEEPALIVE void orvel_playground_add_file(const char *name,
                                                    const char *text,
                                                    int length) {
  host.files[name].assign(text, static_cast<size_t>(length));
}

EMSCRIPTEN_KEEPALIVE void orvel_playground_clear_files(void) {
  host.files.clear();
}

/* Compiles `length` bytes at `source` as the script `name`; `all` shows
** every warning (-Wall). The JSON text stays until the next call. */
EMSCRIPTEN_KEEPALIVE const char *orvel_playground_compile(const char *name,
                                                          const char *source,
                                                          int length, int all) {
  if (host.compiler == nullptr) {
    host.compiler = OrvelNewCompiler();
    OrvelCallbacks cb = {};
    cb.LoadFile = OnLoadFile;
    cb.CloseFile = OnCloseFile;
    cb.ErrorAt = OnErrorAt;
    cb.Output = OnOutput;
    cb.ResolveInclude = OnResolveInclude;
    cb.Warning = OnWarning;
    OrvelSetCallbacks(host.compiler, &cb, nullptr);
    OrvelSetNotes(host.compiler, OnNote);
    OrvelSetOptions(host.compiler, ORVEL_DEBUG_MAP);
    host.diagnostics.sink = &host.messages;
  }
  host.mainName = name;
  host.mainText.assign(source, static_cast<size_t>(length));
  host.mainPending = true;
  host.allWarnings = all != 0;
  host.lastShown = false;
  host.whyNot.clear();
  host.shown.clear();
  host.messages.clear();
  host.listing.clear();
  host.image.clear();
  host.diagnostics.Reset();
  uint32_t size = 0, mapSize = 0;
  unsigned char *image = OrvelCompileFile(host.compiler, name, &size);
  unsigned char *map = OrvelTakeDebugMap(host.compiler, &mapSize);
  host.diagnostics.Reset(); /* writes the last one out */
  if (image) host.image.assign(image, image + size);
  std::vector<unsigned char> mapBytes(map, map + (map ? mapSize : 0));
  std::free(image);
  std::free(map);
  host.result = "{\"ok\":" + std::string(image ? "true" : "false") +
                ",\"diagnostics\":" + DiagnosticsJson() +
                ",\"messages\":" + Quote(host.messages) +
                ",\"listing\":" + Quote(host.listing) +
                (image ? Code(mapBytes) : "") + "}";
  return host.result.c_str();
}

/* The image of the last compile, and its size: 0 after a failure. */
EMSCRIPTEN_KEEPALIVE const unsigned char *orvel_playground_image(void) {
  return host.image.data();
}

EMSCRIPTEN_KEEPALIVE int orvel_playground_image_size(void) {
  return static_cast<int>(host.image.size());
}
}
