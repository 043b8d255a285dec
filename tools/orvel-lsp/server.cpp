#include "server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "orvel/index.h"
#include "orvel/orvel.h"

namespace {

const int ParseError = -32700, InvalidRequest = -32600,
          MethodNotFound = -32601, InvalidParams = -32602,
          ServerNotInitialized = -32002, ContentModified = -32801;

/* Deeper JSON is refused while it is parsed: copying and walking a value
** recurse once per level, and no message of the protocol needs more. */
const int NestingLimit = 100;



// These go over the wire as they are, so the values are the protocol's. Symbols and completion
// items are numbered separately: a function is 12 here but 3 in CompletionKind.
enum SymbolKind { SkMethod = 6, SkFunction = 12, SkVariable = 13,
                  SkConstant = 14, SkEvent = 24 };
enum CompletionKind { CkMethod = 2, CkFunction = 3, CkVariable = 6,
                      CkKeyword = 14, CkConstant = 21 };

}  // namespace

// Elements that are not strings are skipped, and a value that is not an array gives an empty list,
// so a mistyped setting clears the list instead of failing.
std::vector<std::string> strings(const json &j) {
  std::vector<std::string> out;
  if (j.is_array())
    for (const json &s : j)
      if (s.is_string()) out.push_back(s.get<std::string>());
  return out;
}

/* The parameters' fields: a missing or mistyped one is refused by name. */
const json &field(const json &j, const char *key) {
  // The test must come first: `[]` on a const json has undefined behavior when the key is absent.
  if (!j.is_object() || !j.contains(key))
    throw Refusal{InvalidParams, std::string("missing field ") + key};
  // A reference into `j`, not a copy: the caller must keep `j` alive while it uses the result.
  return j[key];
}

const json &object(const json &j, const char *key) {
  const json &o = field(j, key);
  if (!o.is_object())
    throw Refusal{InvalidParams, std::string(key) + " is not an object"};
  return o;
}

std::string text(const json &j, const char *key) {
  const json &s = field(j, key);
  if (!s.is_string())
    throw Refusal{InvalidParams, std::string(key) + " is not a string"};
  return s.get<std::string>();
}

std::string uriOf(const json &params) {
  return text(object(params, "textDocument"), "uri");
}

/* A line or character number of the request; anything else is refused. */
int32_t number(const json &j, const char *key) {
  const json &n = field(j, key);
  // Floats fail the first test, so `get` runs only on integers. 2147483647 passes, 2147483648 and
  // -1 are refused, which keeps the cast below from changing the value.
  if (!n.is_number_integer() || n.get<int64_t>() < 0 ||
      n.get<int64_t>() > INT32_MAX)
    throw Refusal{InvalidParams,
                  std::string(key) + " is not a number from 0 to 2147483647"};
  return static_cast<int32_t>(n.get<int64_t>());
}

json parseJson(const std::string &body, bool &deep) {
  deep = false;
  json::parser_callback_t limit = [&deep](int depth, json::parse_event_t e,
                                          json &) {
    if ((e == json::parse_event_t::object_start ||
         e == json::parse_event_t::array_start) && depth >= NestingLimit)
      deep = true;
    return !deep;
  };
  json m = json::parse(body, limit, false);
  return deep ? json(json::value_t::discarded) : m;
}

namespace {

/* A closed document's compile may have held gigabytes in small blocks,
** which free() keeps for the process: hand them back to the system. */
void GiveMemoryBack() {
#ifdef __GLIBC__
  // `malloc_trim` is glibc's own; with other C libraries this function does nothing.
  malloc_trim(0);
#endif
}

// The kinds that can hold formals and local variables: `symbols` gives them children, and
// `completion` looks for the one around the cursor.
bool container(EntityKind k) {
  return k == EntityKind::Function || k == EntityKind::Method ||
         k == EntityKind::Event;
}

}  // namespace

int SymbolKindOf(const Entity &e) {
  switch (e.kind) {
    case EntityKind::Method: return SkMethod;
    case EntityKind::Event: return SkEvent;
    case EntityKind::Function:
    case EntityKind::External:
    case EntityKind::HostFunction: return SkFunction;
    // What is left is a variable of some sort, where only the `constant` flag decides the icon the
    // client shows.
    default: return e.constant ? SkConstant : SkVariable;
  }
}

// Blocks for one message, then takes the rest without waiting until None or End, and only then
// compiles. A request among them compiles earlier through `view`, so its answer includes the edits
// sent before it but not those after it.
int Server::run(RpcReader &in) {
  std::string body;
  while (!exit_) {
    RpcReader::Status s = in.next(body, true, out_);
    /* Everything already waiting first, so a burst of edits compiles
    ** only its last text. */
    while (s != RpcReader::End && s != RpcReader::None && !exit_) {
      if (s == RpcReader::Message) message(body);
      else fail(nullptr, ParseError, "unreadable message header or length");
      // `false` is what ends the batch: with `true` the loop would block here and the edits
      // already stored would not be compiled until the client spoke again.
      s = in.next(body, false, out_);
    }
    if (exit_) break;
    compile();
    // Tested after the compile, so edits that arrived just before the end of input still get their
    // diagnostics.
    if (s == RpcReader::End) break;
  }
  /* What the client has not read yet is still its due. */
  if (!out_.flush(true)) return 1;
  // Success needs "shutdown" followed by "exit"; an input that just ends, or an exit without
  // shutdown, gives 1.
  return exit_ && shutdown_ ? 0 : 1;
}

void Server::message(const std::string &body) {
  bool deep;
  json m = parseJson(body, deep);
  if (deep)
    return fail(nullptr, ParseError,
                "nested deeper than " + std::to_string(NestingLimit) + " levels");
  if (m.is_discarded()) return fail(nullptr, ParseError, "not JSON");
  if (!m.is_object()) return fail(nullptr, InvalidRequest, "not an object");
  json id = m.contains("id") ? m["id"] : json();
  bool hasId = m.contains("id");
  if (!m.contains("method") || !m["method"].is_string()) {
    /* A response to nothing we asked: ignored. */
    if (hasId && !m.contains("result") && !m.contains("error"))
      fail(id, InvalidRequest, "no method");
    return;
  }
  std::string method = m["method"];
  json params = m.contains("params") ? m["params"] : json::object();
  if (hasId) request(method, id, params);
  else notification(method, params);
}

void Server::request(const std::string &method, const json &id,
                     const json &params) {
  if (!id.is_number_integer() && !id.is_string())
    return fail(nullptr, InvalidRequest, "bad id");
  if (!initialized_ && method != "initialize")
    return fail(id, ServerNotInitialized, "not initialized");
  if (shutdown_) return fail(id, InvalidRequest, "shut down");
  try {
    json result = answer(method, params);
    /* A client that has not read the reply about a whole document yet
    ** needs only the newest: the older ones shrink to an error. */
    std::string key;
    if ((method == "textDocument/semanticTokens/full" ||
         method == "textDocument/documentSymbol" ||
         method == "textDocument/foldingRange"))
      key = method + " " + uriOf(params);
    if (key.empty()) return reply(id, std::move(result));
    json gone = {{"jsonrpc", "2.0"},
                 {"id", id},
                 {"error", {{"code", ContentModified},
                            {"message", "superseded by a later request"}}}};
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}, key, gone.dump());
  } catch (const Refusal &r) {
    fail(id, r.code, r.text);
  } catch (const json::exception &) {
    fail(id, InvalidParams, "invalid parameters for " + method);
  }
}

json Server::answer(const std::string &method, const json &params) {
  if (method == "initialize") return initialize(params);
  if (method == "shutdown") {
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/documentSymbol") return symbols(view(params));
  if (method == "textDocument/definition" || method == "textDocument/declaration")
    return definition(view(params));
  if (method == "textDocument/hover") return hover(view(params));
  if (method == "textDocument/completion")
    return completion(view(params, true), view(params));
  if (method == "textDocument/references")
    return references(view(params),
                      params.value("context", json::object())
                          .value("includeDeclaration", true));
  if (method == "textDocument/documentHighlight") return highlights(view(params));
  if (method == "textDocument/prepareRename") return prepareRename(view(params));
  if (method == "textDocument/rename")
    return rename(view(params), params.at("newName").get<std::string>());
  if (method == "textDocument/signatureHelp")
    return signature(view(params, true), view(params));
  if (method == "textDocument/semanticTokens/full")
    return semanticTokens(view(params, true));
  if (method == "textDocument/semanticTokens/range")
    return semanticTokens(view(params, true), object(params, "range"));
  if (method == "textDocument/foldingRange") return folding(view(params, true));
  if (method == "textDocument/codeAction")
    return codeActions(view(params, true), object(params, "range"));
  if (method == "textDocument/formatting") return formatting(params, false);
  if (method == "textDocument/rangeFormatting") return formatting(params, true);
  if (method == "textDocument/inlayHint")
    return inlayHints(view(params), object(params, "range"));
  if (method == "textDocument/prepareCallHierarchy") return prepareCalls(view(params));
  if (method == "callHierarchy/incomingCalls") return incomingCalls(object(params, "item"));
  if (method == "callHierarchy/outgoingCalls") return outgoingCalls(object(params, "item"));
  if (method == "textDocument/documentLink") return documentLinks(view(params, true));
  if (method == "textDocument/selectionRange")
    return selectionRanges(view(params, true), field(params, "positions"));
  if (method == "workspace/symbol")
    return workspaceSymbols(params.value("query", std::string()));
  throw Refusal{MethodNotFound, "unknown method " + method};
}

void Server::notification(const std::string &method, const json &params) {
  if (method == "exit") {
    exit_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  try {
    if (method == "textDocument/didOpen") open(params);
    else if (method == "textDocument/didChange") change(params);
    else if (method == "textDocument/didSave") {
      auto it = docs_.find(uriOf(params));
      if (it != docs_.end()) it->second.dirty = true;
    } else if (method == "textDocument/didClose") close(params);
    else if (method == "workspace/didChangeConfiguration")
      configure(params.value("settings", json::object()));
    else if (method == "workspace/didChangeWatchedFiles") watched(params);
  } catch (const json::exception &) {
    log(method + ": invalid parameters");
  } catch (const Refusal &r) {
    log(method + ": " + r.text);
  }
}

void Server::send(const json &j, const std::string &key,
                  const std::string &superseded) {
  /* Compiler messages are cut at 255 bytes, possibly inside a character. */
  if (!out_.send(j.dump(-1, ' ', false, json::error_handler_t::replace), key,
                 superseded))
    std::exit(1);
}

/* A large result is moved, not copied, into its message. */
void Server::reply(const json &id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::fail(const json &id, int code, const std::string &text) {
  send({{"jsonrpc", "2.0"},
        {"id", id},
        {"error", {{"code", code}, {"message", text}}}});
}

void Server::log(const std::string &text) {
  // Type 3 is the protocol's "info" level. Being a notification, it has no id and expects no
  // answer.
  send({{"jsonrpc", "2.0"},
        {"method", "window/logMessage"},
        {"params", {{"type", 3}, {"message", "orvel-lsp: " + text}}}});
}

json Server::initialize(const json &params) {
  initialized_ = true;
  json encodings = params.value("capabilities", json::object())
                       .value("general", json::object())
                       .value("positionEncodings", json::array());
  utf16_ = std::find(encodings.begin(), encodings.end(), "utf-8") ==
           encodings.end();
  json published = params.value("capabilities", json::object())
                       .value("textDocument", json::object())
                       .value("publishDiagnostics", json::object())
                       .value("relatedInformation", json(false));
  relatedInformation_ = published.is_boolean() && published.get<bool>();
  /* The workspace: its folders, or else its root. */
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array())
    for (const json &f : params["workspaceFolders"])
      if (f.is_object() && f.contains("uri") && f["uri"].is_string()) {
        std::string path = UriToPath(f["uri"].get<std::string>());
        if (!path.empty()) roots_.push_back(path);
      }
  if (roots_.empty() && params.contains("rootUri") && params["rootUri"].is_string()) {
    std::string path = UriToPath(params["rootUri"].get<std::string>());
    if (!path.empty()) roots_.push_back(path);
  }
  if (params.contains("initializationOptions"))
    configure(params["initializationOptions"]);
  return {{"capabilities",
           {{"positionEncoding", utf16_ ? "utf-16" : "utf-8"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 2}, {"save", true}}},
            {"documentSymbolProvider", true},
            {"definitionProvider", true},
            {"declarationProvider", true},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {"."}}}},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"renameProvider", {{"prepareProvider", true}}},
            {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
            {"semanticTokensProvider",
             {{"legend", SemanticLegend()}, {"full", true}, {"range", true}}},
            {"foldingRangeProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"documentFormattingProvider", true},
            {"documentRangeFormattingProvider", true},
            {"inlayHintProvider", true},
            {"callHierarchyProvider", true},
            {"documentLinkProvider", {{"resolveProvider", false}}},
            {"selectionRangeProvider", true},
            {"workspaceSymbolProvider", true}}},
          {"serverInfo", {{"name", "orvel-lsp"}, {"version", ORVEL_VERSION_STRING}}}};
}

/* initializationOptions, or the "orvel" part of workspace settings. */
void Server::configure(const json &settings) {
  if (!settings.is_object()) return;
  const json &s = settings.contains("orvel") ? settings["orvel"] : settings;
  if (!s.is_object()) return;
  if (s.contains("hostVariables")) hostVariables_ = strings(s["hostVariables"]);
  if (s.contains("hostFunctions")) hostFunctions_ = strings(s["hostFunctions"]);
  if (s.contains("includeDirs")) {
    /* A relative one is in the (first) workspace folder, as "lib" says. */
    includeDirs_.clear();
    for (const std::string &d : strings(s["includeDirs"]))
      if (!d.empty())
        includeDirs_.push_back(d[0] == '/' || roots_.empty() ? d : roots_[0] + "/" + d);
  }
  if (s.contains("buildDirectory"))
    buildDirectory_ = s["buildDirectory"].is_string() ? s["buildDirectory"].get<std::string>() : "";
  if (s.contains("includeOutsideWorkspace"))
    includeAnywhere_ = s["includeOutsideWorkspace"].is_boolean() &&
                       s["includeOutsideWorkspace"].get<bool>();
  const json &hints = s.value("inlayHints", json::object());
  if (hints.is_object() && hints.contains("parameterNames"))
    parameterHints_ = !hints["parameterNames"].is_boolean() ||
                      hints["parameterNames"].get<bool>();
  for (auto &d : docs_) d.second.dirty = true;
}

void Server::open(const json &params) {
  const json &td = object(params, "textDocument");
  Document d;
  d.uri = text(td, "uri");
  d.path = UriToPath(d.uri);
  d.text = text(td, "text");
  d.version = td.value("version", json());
  if (d.path.empty()) return log("not a file: " + d.uri);
  auto old = docs_.find(d.uri);
  if (old != docs_.end()) setLast(old->second, nullptr);
  byPath_[d.path] = d.uri;
  docs_[d.uri] = std::move(d);
}

void Server::change(const json &params) {
  auto it = docs_.find(uriOf(params));
  if (it == docs_.end()) return;
  const json &list = field(params, "contentChanges");
  if (!list.is_array())
    throw Refusal{InvalidParams, "contentChanges is not an array"};
  /* All read before any is applied: a bad one leaves the text as it was. */
  std::vector<Change> changes;
  for (const json &c : list) {
    Change e;
    e.text = text(c, "text");
    if (c.is_object() && c.contains("range")) {
      const json &r = object(c, "range");
      const json &start = object(r, "start"), &end = object(r, "end");
      // Without a range the change stands for the entire text, and the four position fields are
      // not read.
      e.whole = false;
      e.startLine = number(start, "line");
      e.startCharacter = number(start, "character");
      e.endLine = number(end, "line");
      e.endCharacter = number(end, "character");
    }
    changes.push_back(std::move(e));
  }
  Document &d = it->second;
  // Applied in the order of the list, because each range refers to the text as the changes before
  // it left it.
  d.text = ApplyChanges(std::move(d.text), std::move(changes), utf16_);
  d.version = object(params, "textDocument").value("version", json());
  d.dirty = true;
}

void Server::close(const json &params) {
  std::string uri = uriOf(params);
  auto it = docs_.find(uri);
  if (it == docs_.end()) return;
  json version = it->second.version;
  /* The files it checked as its includes are scripts of their own again. */
  for (Document *d : openIncludes(it->second)) d->dirty = true;
  std::string path = it->second.path;
  setLast(it->second, nullptr);
  docs_.erase(it);
  /* Another URI may name the same file. */
  if (byPath_[path] == uri) {
    byPath_.erase(path);
    for (const auto &d : docs_)
      if (d.second.path == path) byPath_[path] = d.first;
  }
  published_.erase(uri);
  GiveMemoryBack();
  notifyDiagnostics(uri, version, json::array());
}

/* Whether `by`'s last compile read `d` as an included file. */
bool Server::included(const Document &d, const Document &by) const {
  // `find` gives the file's index in the compile. Index 0 is the script itself, so only a larger
  // one means an include; a negative one means the file was not read.
  return &d != &by && by.last && by.last->find(d.path) > 0;
}

/* The open script that checks `d` as part of itself; null when `d` is a
** script of its own. Two files that include each other are both. */
const Document *Server::includer(const Document &d) const {
  for (const Document *e : includersOf(d))
    if (included(d, *e) && !included(*e, d)) return e;
  return nullptr;
}

/* The open documents whose last compile read `d` as an include, in the
** order of their URIs. */
std::vector<Document *> Server::includersOf(const Document &d) const {
  std::vector<Document *> out;
  auto it = includers_.find(d.path);
  if (it == includers_.end()) return out;
  for (const std::string &uri : it->second) {
    auto e = docs_.find(uri);
    if (e != docs_.end() && &e->second != &d)
      out.push_back(const_cast<Document *>(&e->second));
  }
  return out;
}

/* The open documents that `by`'s last compile read as its includes. */
std::vector<Document *> Server::openIncludes(const Document &by) {
  std::vector<Document *> out;
  if (!by.last) return out;
  for (size_t i = 1; i < by.last->files.size(); i++) {
    auto p = byPath_.find(by.last->files[i].path);
    if (p == byPath_.end()) continue;
    auto e = docs_.find(p->second);
    if (e != docs_.end() && &e->second != &by) out.push_back(&e->second);
  }
  return out;
}

/* Keeps includers_ the reverse of every document's last compile. */
void Server::setLast(Document &d, std::shared_ptr<CheckResult> r) {
  if (d.last)
    for (size_t i = 1; i < d.last->files.size(); i++) {
      auto it = includers_.find(d.last->files[i].path);
      if (it == includers_.end()) continue;
      it->second.erase(d.uri);
      if (it->second.empty()) includers_.erase(it);
    }
  d.last = std::move(r);
  if (d.last)
    for (size_t i = 1; i < d.last->files.size(); i++)
      includers_[d.last->files[i].path].insert(d.uri);
}

void Server::compile() {
  findDatabase(false);
  /* The documents that changed, and those whose diagnostics may have:
  ** each compiled one and the open files its compiles read. */
  std::set<std::string> touched, affected;
  for (int round = 0; round < 2; round++) {
    std::set<std::string> todo; /* URIs: compiled in docs_'s order */
    for (auto &e : docs_) {
      Document &d = e.second;
      if (!d.dirty) continue;
      touched.insert(e.first);
      if (!includer(d)) todo.insert(e.first);
      for (Document *f : includersOf(d)) todo.insert(f->uri);
    }
    if (todo.empty()) break;
    for (const std::string &uri : todo) {
      Document *d = &docs_.at(uri);
      /* A script compiled just before may have taken this one in: then
      ** that compile checks it. */
      if (includer(*d)) continue;
      affected.insert(uri);
      for (Document *f : openIncludes(*d)) affected.insert(f->uri);
      if (d->text.size() > SourceLimit) {
        setLast(*d, nullptr);
        log(d->uri + ": too large to check");
      } else {
        setLast(*d, Check(input(*d)));
        if (d->last->analysis) d->good = d->last;
      }
      d->dirty = false;
      for (Document *f : openIncludes(*d)) {
        f->dirty = false;
        affected.insert(f->uri);
      }
    }
  }
  affected.insert(touched.begin(), touched.end());
  publish(affected, touched);
}

CheckInput Server::input(const Document &d) const {
  CheckInput in{d.path, d.text,
                [this](const std::string &path) -> const std::string * {
                  auto p = byPath_.find(path);
                  if (p == byPath_.end()) return nullptr;
                  auto e = docs_.find(p->second);
                  return e == docs_.end() ? nullptr : &e->second.text;
                },
                hostVariables_, hostFunctions_, includeDirsOf(d.path),
                /* Without a workspace, a script's own folder stands for it. */
                roots_.empty() ? std::vector<std::string>{DirName(d.path)} : roots_,
                includeAnywhere_};
  /* The database's directories are the repository's word, not the user's:
  ** they are searched, but read from only inside the workspace. */
  in.trusted.insert(in.trusted.end(), includeDirs_.begin(), includeDirs_.end());
  return in;
}

Pos Server::position(const Text &t, const json &p) const {
  return t.fromCharacter(number(p, "line"), number(p, "character"), utf16_);
}

/* Built field by field: an initializer list copies each value it holds,
** which costs an outline of thousands of ranges more than the rest. */
json Server::range(const Text &t, Pos start, Pos end) const {
  auto place = [&](Pos p) {
    json j(json::value_t::object);
    j["line"] = p.line;
    j["character"] = t.character(p, utf16_);
    return j;
  };
  json r(json::value_t::object);
  r["start"] = place(start);
  r["end"] = place(end);
  return r;
}

/* The #include of `name` in `file` that an error leads through: the one
** on the main script's `line` when known (>= 0), else the first. */
static const Include *includeOf(const CheckResult &r, int file,
                                const std::string &name, int32_t line) {
  const Include *first = nullptr;
  for (const Include &i : r.includes) {
    if (i.file != file || i.name != name) continue;
    if (i.start.line == line) return &i;
    if (!first) first = &i;
  }
  return first;
}

json DiagnosticFields(const Diagnostic &d) {
  json j = {{"severity", d.severity}, {"source", "orvel"}, {"message", d.message}};
  if (!d.code.empty()) j["code"] = d.code;
  // In the protocol severity 4 is a hint and tag 1 means unnecessary code, which editors draw
  // faded.
  if (d.severity == 4) j["tags"] = {1};
  return j;
}

/* A place as a compiler names it: the file as the #include wrote it (the
** document by its own name), 1-based line and byte column. */
static std::string placeText(const CheckResult &r, int file, Pos at) {
  const SourceFile &f = r.files[file];
  std::string name = file == 0 ? f.path.substr(f.path.find_last_of('/') + 1) : f.name;
  return name + ":" + std::to_string(at.line + 1) + ":" + std::to_string(at.column + 1);
}

/* Shown in `file`: at its place, or an error of a file that `file`
** includes (at any depth) at the #include that leads to it; null when it
** does not show there. Its other places are relatedInformation, or for a
** client that takes none, lines of the message. */
json Server::published(const CheckResult &r, const Diagnostic &g, int file,
                       bool own) const {
  const Text &t = r.files[file].text;
  json j = DiagnosticFields(g);
  json related = json::array();
  std::string lines;
  auto relate = [&](int in, Pos start, Pos end, const std::string &message) {
    related.push_back({{"location", location(r, in, start, end)}, {"message", message}});
  };
  if (g.file == file) {
    j["range"] = range(t, g.start, g.end);
  } else {
    /* A hint fades what it covers: never an #include line. */
    if (g.severity == 4) return nullptr;
    int child = g.file;
    while (child >= 0 && r.files[child].parent != file) child = r.files[child].parent;
    if (child < 0) return nullptr;
    /* The script's own line of the #include is known exactly. */
    const Include *where =
        includeOf(r, file, r.files[child].name, own ? g.line - 1 : -1);
    if (!where) return nullptr;
    j["range"] = range(t, where->start, where->end);
    relate(g.file, g.start, g.end, "in " + r.files[g.file].name);
    lines += "\nin " + placeText(r, g.file, g.start);
  }
  for (const Related &n : g.related) {
    relate(n.file, n.start, n.end, n.message);
    lines += "\n" + placeText(r, n.file, n.start) + ": note: " + n.message;
  }
  if (related.empty()) return j;
  if (relatedInformation_)
    j["relatedInformation"] = related;
  else
    j["message"] = g.message + lines;
  return j;
}

/* The errors found in `d`, by its own compile or by the scripts that
** include it. */
json Server::diagnostics(const Document &d) {
  json out = json::array();
  auto add = [&](const CheckResult &r, int file, bool own) {
    for (const Diagnostic &g : r.diagnostics) {
      json j = published(r, g, file, own);
      if (!j.is_null()) out.push_back(std::move(j));
    }
  };
  size_t more = 0;
  if (!includer(d) && d.last) {
    add(*d.last, 0, true);
    more = d.last->more;
  }
  for (const Document *e : includersOf(d))
    if (included(d, *e)) add(*e->last, e->last->find(d.path), false);
  if (out.size() > DiagnosticLimit) {
    more += out.size() - DiagnosticLimit;
    out.erase(out.begin() + DiagnosticLimit, out.end());
  }
  if (more > 0)
    out.push_back({{"range", out.empty() ? range(Text(), {}, {}) : out.back()["range"]},
                   {"severity", 1},
                   {"source", "orvel"},
                   {"message", std::to_string(more) + " more errors not shown"}});
  return out;
}

void Server::publish(const std::set<std::string> &affected,
                     const std::set<std::string> &touched) {
  for (const std::string &uri : affected) {
    auto d = docs_.find(uri);
    if (d == docs_.end()) continue;
    json list = diagnostics(d->second);
    auto it = published_.find(uri);
    if (it != published_.end() && it->second == list && !touched.count(uri))
      continue;
    published_[uri] = list;
    notifyDiagnostics(uri, d->second.version, list);
  }
}

void Server::notifyDiagnostics(const std::string &uri, const json &version,
                               const json &list) {
  json params = {{"uri", uri}, {"diagnostics", list}};
  if (version.is_number_integer()) params["version"] = version;
  /* Unsent, an older list for the document is dropped. */
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", params}},
       "diagnostics " + uri);
}

/* The compile that knows the document's names, and the position asked
** about in its text. */
Server::View Server::view(const json &params, bool latest) {
  std::string uri = uriOf(params);
  auto it = docs_.find(uri);
  if (it == docs_.end()) throw Refusal{InvalidParams, "document not open: " + uri};
  compile();
  const Document *d = &it->second;
  if (const Document *by = includer(*d)) d = by;
  View v;
  v.result = latest ? d->last : d->good;
  /* A view for names always has them: with file >= 0, analysis is set. */
  if (v.result && !latest && !v.result->analysis) v.result.reset();
  if (v.result) v.file = v.result->find(it->second.path);
  if (v.file >= 0 && params.contains("position")) {
    v.pos = position(v.result->files[v.file].text, object(params, "position"));
  }
  return v;
}

/* The entity named at the position: by a use, or by its declaration. */
int Server::entityAt(const View &v) {
  if (v.file < 0 || !v.result->analysis) return -1;
  const Analysis &a = *v.result->analysis;
  for (const Use &u : a.uses)
    if (u.file == v.file && u.start <= v.pos && v.pos <= u.end) return u.target;
  for (size_t i = 0; i < a.entities.size(); i++) {
    const Entity &e = a.entities[i];
    if (e.file == v.file && e.nameStart <= v.pos && v.pos <= e.nameEnd)
      return static_cast<int>(i);
  }
  return -1;
}

json Server::symbols(const View &v) {
  json out = json::array();
  if (v.file < 0) return out;
  const Analysis &a = *v.result->analysis;
  const Text &t = v.result->files[v.file].text;
  auto symbol = [&](const Entity &e) {
    json s(json::value_t::object);
    s["name"] = e.name;
    s["detail"] = e.detail;
    s["kind"] = SymbolKindOf(e);
    s["range"] = range(t, e.start, e.end);
    s["selectionRange"] = range(t, e.nameStart, e.nameEnd);
    return s;
  };
  /* One pass: each top-level symbol's place in `out`, its children put
  ** there as they come. */
  std::vector<int> slot(a.entities.size(), -1);
  for (size_t i = 0; i < a.entities.size(); i++) {
    const Entity &e = a.entities[i];
    if (e.file != v.file) continue;
    if (e.parent < 0) {
      json s = symbol(e);
      if (container(e.kind)) s["children"] = json::array();
      slot[i] = static_cast<int>(out.size());
      out.push_back(std::move(s));
    } else if (static_cast<size_t>(e.parent) < i && slot[e.parent] >= 0 &&
               container(a.entities[e.parent].kind)) {
      out[slot[e.parent]]["children"].push_back(symbol(e));
    }
  }
  return out;
}

json Server::definition(const View &v) {
  int target = entityAt(v);
  if (target < 0) return nullptr;
  const Entity &e = v.result->analysis->entities[target];
  // An entity with no source file has no place to jump to; null tells the client that nothing was
  // found.
  if (e.file < 0) return nullptr;
  const SourceFile &f = v.result->files[e.file];
  return {{"uri", PathToUri(f.path)}, {"range", range(f.text, e.nameStart, e.nameEnd)}};
}

/* A comment's text without its marks: the slashes of a line comment and
** a space after them, or a block comment's opener and closer and the
** stars that start its lines. */
static std::string uncomment(std::string c) {
  if (c.compare(0, 2, "//") == 0) {
    c.erase(0, c.compare(2, 1, " ") == 0 ? 3 : 2);
    return c.substr(0, c.find_last_not_of(" \t\r") + 1);
  }
  c = c.substr(2, c.size() >= 4 ? c.size() - 4 : 0);
  std::string out, line;
  for (size_t from = 0; from <= c.size();) {
    size_t end = std::min(c.find('\n', from), c.size());
    line = c.substr(from, end - from);
    size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line[start] == '*') {
      start = line.find_first_not_of('*', start);
      if (start != std::string::npos && line[start] == ' ') start++;
    }
    line = start == std::string::npos ? "" : line.substr(start);
    line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
    if (!line.empty() || !out.empty()) out += line + "\n";
    from = end + 1;
  }
  return out.substr(0, out.find_last_not_of('\n') + 1);
}

/* The comment block right above the line that `e`'s declaration starts
** (after its keywords): line comments on the lines just above, or one
** block comment that ends on the line above, each alone on its lines. */
static std::string commentAbove(const SourceFile &f, const Entity &e) {
  const Text &t = f.text;
  if (e.start.line == 0) return "";
  size_t k = f.tokenAt(t.lines[e.start.line]);
  uint32_t at = static_cast<uint32_t>(t.offset(e.start));
  for (size_t j = k; j < f.tokens.size() && f.tokens[j].offset < at; j++)
    if (f.tokens[j].kind != ORVEL_TOKEN_KEYWORD) return "";
  std::vector<std::string> block;
  int32_t above = e.start.line - 1;
  for (; k > 0 && f.tokens[k - 1].kind == ORVEL_TOKEN_COMMENT; k--) {
    const Token &c = f.tokens[k - 1];
    Pos start = t.at(c.offset);
    bool line = t.bytes.compare(c.offset, 2, "//") == 0;
    if (t.at(c.end()).line != above || (k > 1 && t.at(f.tokens[k - 2].end()).line == start.line) ||
        (!block.empty() && !line))
      break;
    block.push_back(uncomment(t.bytes.substr(c.offset, c.length)));
    if (!line) break;
    above = start.line - 1;
  }
  std::string out;
  for (auto b = block.rbegin(); b != block.rend(); ++b) out += (out.empty() ? "" : "\n") + *b;
  return out;
}

/* What the name is, and the comment above its declaration. */
json Server::hover(const View &v) {
  int target = entityAt(v);
  if (target < 0) return nullptr;
  const Entity &e = v.result->analysis->entities[target];
  std::string text = "```orvel\n" + e.detail + "\n```";
  std::string comment = e.file >= 0 && e.kind != EntityKind::Formal
                            ? commentAbove(v.result->files[e.file], e)
                            : "";
  if (!comment.empty()) text += "\n\n" + comment;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

static bool word(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@';
}

/* Whether byte `at` of a line is in a string or a line comment, by the
** quotes and slashes before it: for text the scanner did not reach. */
static bool quoted(const std::string &line, size_t at) {
  bool string = false;
  for (size_t i = 0; i < at && i < line.size(); i++) {
    if (string && line[i] == '\\') i++;
    else if (line[i] == '"') string = !string;
    else if (!string && line.compare(i, 2, "//") == 0) return true;
  }
  return string;
}

/* Whether the name being typed at `p` follows a '.' after a name or a
** bracket, outside comments, strings and numbers. */
static bool afterDot(const SourceFile &f, Pos p) {
  const std::string &s = f.text.bytes;
  size_t at = f.text.offset(p);
  while (at > 0 && word(s[at - 1])) at--;
  if (at < 2 || s[at - 1] != '.') return false;
  uint32_t dot = static_cast<uint32_t>(at - 1);
  size_t k = f.tokenAt(dot);
  bool scanned = k < f.tokens.size() && f.tokens[k].offset == dot;
  if (scanned ? Operator(f, k) != '.' : k > 0 && f.tokens[k - 1].end() > dot) return false;
  Pos d = f.text.at(dot);
  if (!scanned && quoted(f.text.line(d.line), static_cast<size_t>(d.column))) return false;
  return word(s[dot - 1]) || s[dot - 1] == ')' || s[dot - 1] == ']';
}

/* After a '.': the methods the project declares, since the object
** decides when the call runs which of them it is. */
json Server::members(const View &v) {
  json items = json::array();
  std::set<std::string> seen;
  auto add = [&](const Analysis &a) {
    for (const Entity &e : a.entities)
      if (e.kind == EntityKind::Method && seen.insert(e.name).second)
        items.push_back({{"label", e.name}, {"kind", CkMethod}, {"detail", e.detail}});
  };
  if (v.file >= 0) add(*v.result->analysis);
  for (const std::string &path : projectScripts()) {
    std::shared_ptr<CheckResult> r = projectCompile(path);
    if (r && r->analysis) add(*r->analysis);
  }
  return {{"isIncomplete", false}, {"items", items}};
}

/* Every name the compiler would accept at the position, nearest scope
** first: variables only once declared, functions anywhere. The text as
** typed says whether a member's name is wanted. */
json Server::completion(const View &typed, const View &v) {
  if (typed.file >= 0 && afterDot(typed.result->files[typed.file], typed.pos))
    return members(v);
  json items = json::array();
  std::set<std::string> seen;
  auto add = [&](const std::string &label, int kind, const std::string &detail) {
    if (!seen.insert(label).second) return;
    json item = {{"label", label}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = detail;
    items.push_back(item);
  };
  if (v.file >= 0) {
    const Analysis &a = *v.result->analysis;
    int inside = -1;
    for (size_t i = 0; i < a.entities.size(); i++) {
      const Entity &e = a.entities[i];
      if (container(e.kind) && e.file == v.file && e.nameEnd <= v.pos &&
          v.pos < e.end)
        inside = static_cast<int>(i);
    }
    auto before = [&](const Entity &e) {
      return e.file != v.file || e.nameEnd <= v.pos;
    };
    for (const Entity &e : a.entities)
      if (inside >= 0 && e.parent == inside &&
          (e.kind == EntityKind::Formal || before(e)))
        add(e.name, e.constant ? CkConstant : CkVariable, e.detail);
    for (const Entity &e : a.entities) {
      if (e.parent >= 0) continue;
      switch (e.kind) {
        case EntityKind::Variable:
          if (before(e)) add(e.name, e.constant ? CkConstant : CkVariable, e.detail);
          break;
        case EntityKind::Function: case EntityKind::External:
          add(e.name, CkFunction, e.detail);
          break;
        case EntityKind::Method: add(e.name, CkMethod, e.detail); break;
        case EntityKind::HostFunction: add(e.name, CkFunction, e.detail); break;
        case EntityKind::HostVariable: add(e.name, CkVariable, e.detail); break;
        default: break;
      }
    }
  }
  int32_t count = 0;
  const char *const *keywords = OrvelKeywords(&count);
  for (int32_t k = 0; k < count; k++) add(keywords[k], CkKeyword, "");
  return {{"isIncomplete", false}, {"items", items}};
}
