/* calls.cpp: the requests about calls: the parameter names shown at each
** argument (inlay hints) and the call hierarchy. */
#include <algorithm>
#include <map>
#include <tuple>

#include "orvel/index.h"
#include "server.h"

namespace {

const int InlayParameter = 2;
const int SkFile = 1;

bool isCall(UseKind k) {
  return k == UseKind::Call || k == UseKind::New || k == UseKind::Member;
}

bool callable(EntityKind k) {
  return k == EntityKind::Function || k == EntityKind::Method ||
         k == EntityKind::External;
}

bool container(EntityKind k) {
  return k == EntityKind::Function || k == EntityKind::Method ||
         k == EntityKind::Event;
}

/* The functions, methods and handlers of a compile by file and start, to
** find the one around a use in a few steps. */
struct Containers {
  std::vector<std::tuple<int, Pos, int>> list; /* file, start, entity */
  const Analysis &a;

  explicit Containers(const Analysis &an) : a(an) {
    for (size_t i = 0; i < a.entities.size(); i++)
      if (container(a.entities[i].kind) && a.entities[i].file >= 0)
        list.emplace_back(a.entities[i].file, a.entities[i].start, static_cast<int>(i));
    std::sort(list.begin(), list.end());
  }
  /* The entity whose extent holds the place, or -1 (top-level code). */
  int at(int file, Pos p) const {
    auto it = std::upper_bound(list.begin(), list.end(), std::make_tuple(file, p, INT32_MAX));
    if (it == list.begin()) return -1;
    --it;
    const Entity &e = a.entities[std::get<2>(*it)];
    return std::get<0>(*it) == file && p < e.end ? std::get<2>(*it) : -1;
  }
};

}  // namespace

/* A function's or method's formals; an external's parameter names as its
** declaration writes them ("" for a parameter given by its type only). */
std::vector<std::string> ParameterNames(const CheckResult &r, const Entity &e) {
  if (e.kind != EntityKind::External) return e.params;
  std::vector<std::string> out;
  const SourceFile &f = r.files[e.file];
  size_t k = f.tokenAt(static_cast<uint32_t>(f.text.offset(e.nameStart))) + 1;
  if (k >= f.tokens.size() || Operator(f, k) != '(') return out;
  std::string name;
  for (k++; k < f.tokens.size(); k++) {
    char c = Operator(f, k);
    if (c == ',' || c == ')') {
      out.push_back(name);
      name.clear();
      if (c == ')') break;
    } else if (f.tokens[k].kind == ORVEL_TOKEN_IDENTIFIER) {
      name = f.text.bytes.substr(f.tokens[k].offset, f.tokens[k].length);
    }
  }
  return out;
}

/* "name:" before each argument of a call of a script function, method or
** external whose parameter has a name, but where the argument is that
** name already. One pass over the tokens: each '(' that opens a call's
** arguments is known by its callee's use. */
json Server::inlayHints(const View &v, const json &asked) {
  if (v.file < 0 || !parameterHints_) return json::array();
  const SourceFile &f = v.result->files[v.file];
  const Text &t = f.text;
  const Analysis &a = *v.result->analysis;
  size_t from = t.offset(position(t, object(asked, "start")));
  size_t to = t.offset(position(t, object(asked, "end")));
  std::map<size_t, int> callee; /* the '(' token, the entity */
  for (const Use &u : a.uses) {
    if (u.file != v.file || !isCall(u.kind) || !callable(a.entities[u.target].kind))
      continue;
    size_t k = f.tokenAt(static_cast<uint32_t>(t.offset(u.start))) + 1;
    if (k < f.tokens.size() && Operator(f, k) == '(') callee[k] = u.target;
  }
  std::map<int, std::vector<std::string>> names;
  struct Group {
    int target;
    size_t argument, first; /* first: its first token, or none yet */
  };
  const size_t none = SIZE_MAX;
  std::vector<Group> open;
  std::map<size_t, json> hints; /* by token: an inner call's end first */
  auto finish = [&](const Group &g, size_t end) {
    if (g.target < 0 || g.first == none) return;
    auto n = names.find(g.target);
    if (n == names.end())
      n = names.emplace(g.target, ParameterNames(*v.result, a.entities[g.target])).first;
    if (g.argument >= n->second.size() || n->second[g.argument].empty()) return;
    const std::string &name = n->second[g.argument];
    const Token &first = f.tokens[g.first];
    if (end == g.first + 1 && first.kind == ORVEL_TOKEN_IDENTIFIER &&
        t.bytes.compare(first.offset, first.length, name) == 0)
      return;
    if (first.offset < from || first.offset > to) return;
    Pos p = t.at(first.offset);
    hints[g.first] = {{"position", {{"line", p.line}, {"character", t.character(p, utf16_)}}},
                      {"label", name + ":"},
                      {"kind", InlayParameter},
                      {"paddingRight", true}};
  };
  for (size_t k = 0; k < f.tokens.size(); k++) {
    if (f.tokens[k].kind == ORVEL_TOKEN_COMMENT) continue;
    char c = Operator(f, k);
    if (c == ',' || c == ')' || c == ']') {
      if (open.empty()) continue;
      finish(open.back(), k);
      open.back().argument++;
      open.back().first = none;
      if (c != ',') open.pop_back();
      continue;
    }
    if (!open.empty() && open.back().first == none) open.back().first = k;
    if (c == '(' || c == '[') {
      auto it = callee.find(k);
      open.push_back({it == callee.end() ? -1 : it->second, 0, none});
    }
  }
  json out = json::array();
  for (auto &h : hints) out.push_back(std::move(h.second));
  return out;
}

/* The compile that knows the names of `script`, the main file of the
** compile an item came from: an open document's, or the project's. */
std::shared_ptr<CheckResult> Server::namesOf(const std::string &script) {
  compile();
  auto p = byPath_.find(script);
  if (p == byPath_.end()) return projectCompile(script);
  const Document *d = &docs_.at(p->second);
  if (const Document *by = includer(*d)) d = by;
  return d->good;
}

json Server::callItem(const CheckResult &r, int entity, int file) const {
  const std::string &script = r.files[0].path;
  if (entity < 0) {
    /* A file's top-level statements call as one. */
    const SourceFile &f = r.files[file];
    Pos end = f.text.at(f.text.bytes.size());
    std::string name = f.path.substr(f.path.rfind('/') + 1);
    return {{"name", name}, {"kind", SkFile}, {"detail", "top-level statements"},
            {"uri", PathToUri(f.path)}, {"range", range(f.text, {}, end)},
            {"selectionRange", range(f.text, {}, {})}, {"data", {{"script", script}}}};
  }
  const Entity &e = r.analysis->entities[entity];
  const SourceFile &f = r.files[e.file];
  return {{"name", e.name}, {"kind", SymbolKindOf(e)}, {"detail", e.detail},
          {"uri", PathToUri(f.path)}, {"range", range(f.text, e.start, e.end)},
          {"selectionRange", range(f.text, e.nameStart, e.nameEnd)},
          {"data", {{"script", script}}}};
}

json Server::prepareCalls(const View &v) {
  int target = entityAt(v);
  if (target < 0) return nullptr;
  const Entity &e = v.result->analysis->entities[target];
  if (e.file < 0 || !(container(e.kind) || callable(e.kind))) return nullptr;
  return json::array({callItem(*v.result, target, e.file)});
}

/* What an item names: its compile, file and entity (-1 for a file's
** top-level statements); a null result when it is not known any more. */
Server::Callee Server::callee(const json &item) {
  std::string path = UriToPath(text(item, "uri"));
  const json &data = item.contains("data") ? item["data"] : json();
  std::string script = data.is_object() && data.contains("script") && data["script"].is_string()
                           ? data["script"].get<std::string>()
                           : path;
  Callee c{namesOf(script), -1, -1};
  if (!c.result || !c.result->analysis || (c.file = c.result->find(path)) < 0)
    return {nullptr, -1, -1};
  const Text &t = c.result->files[c.file].text;
  Pos p = position(t, object(object(item, "selectionRange"), "start"));
  if (item.value("kind", 0) == SkFile) return c;
  const std::vector<Entity> &list = c.result->analysis->entities;
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].file == c.file && list[i].nameStart == p) c.entity = static_cast<int>(i);
  if (c.entity < 0) return {nullptr, -1, -1};
  return c;
}

/* Every function, method, handler or file's top level that calls the
** item, in every compile of the project that holds it; each caller once
** (a shared include's are in several compiles), with the calls' places. */
json Server::incomingCalls(const json &item) {
  json out = json::array();
  Callee c = callee(item);
  if (!c.result || c.entity < 0) return out;
  View v{c.result, c.file, c.result->analysis->entities[c.entity].nameStart};
  std::map<std::tuple<std::string, int32_t, int32_t>, size_t> callers; /* at out[n] */
  std::set<std::tuple<std::string, int32_t, int32_t>> seen;
  for (const Site &s : sites(v, c.entity)) {
    const Analysis &a = *s.result->analysis;
    Containers around(a);
    for (const Use &u : a.uses) {
      if (u.target != s.target || !isCall(u.kind)) continue;
      const SourceFile &f = s.result->files[u.file];
      if (!seen.insert({f.path, u.start.line, u.start.column}).second) continue;
      int from = around.at(u.file, u.start);
      int file = from < 0 ? u.file : a.entities[from].file;
      Pos at = from < 0 ? Pos{} : a.entities[from].nameStart;
      auto key = std::make_tuple(s.result->files[file].path, at.line, at.column);
      auto it = callers.find(key);
      if (it == callers.end()) {
        it = callers.emplace(key, out.size()).first;
        out.push_back({{"from", callItem(*s.result, from, file)},
                       {"fromRanges", json::array()}});
      }
      out[it->second]["fromRanges"].push_back(range(f.text, u.start, u.end));
    }
  }
  return out;
}

/* The functions, methods and externals the item calls in its own text. */
json Server::outgoingCalls(const json &item) {
  json out = json::array();
  Callee c = callee(item);
  if (!c.result) return out;
  const Analysis &a = *c.result->analysis;
  Containers around(a);
  std::map<int, size_t> callees; /* entity, at out[n] */
  for (const Use &u : a.uses) {
    if (u.file != c.file || !isCall(u.kind) || around.at(u.file, u.start) != c.entity)
      continue;
    const Entity &e = a.entities[u.target];
    if (e.file < 0) continue;
    auto it = callees.find(u.target);
    if (it == callees.end()) {
      it = callees.emplace(u.target, out.size()).first;
      out.push_back({{"to", callItem(*c.result, u.target, e.file)},
                     {"fromRanges", json::array()}});
    }
    out[it->second]["fromRanges"].push_back(range(c.result->files[c.file].text, u.start, u.end));
  }
  return out;
}
