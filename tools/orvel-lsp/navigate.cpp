/* navigate.cpp: the requests that follow a name to all its uses, and those
** that read the scanner's tokens: references, highlights, rename,
** signature help, semantic tokens, folding ranges and workspace symbols. */
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>
#include <unistd.h>

#include "orvel/index.h"
#include "server.h"

namespace {

// JSON-RPC's code for bad parameters, and the language server protocol's code for a well-formed
// request that cannot be carried out. Rename answers a malformed new name with the first and a
// place it will not rename with the second.
const int InvalidParams = -32602, RequestFailed = -32803;

// The protocol's own numbers for highlight kinds, sent to the client as they are.
enum HighlightKind { HkRead = 2, HkWrite = 3 };

// A value here is an index into the tokenTypes list of SemanticLegend, so both must keep the same
// order: TtMacro is 9, and "macro" is the tenth entry.
enum TokenType { TtFunction, TtMethod, TtEvent, TtVariable, TtParameter,
                 TtKeyword, TtString, TtNumber, TtComment, TtMacro };
// Bit flags, where bit n stands for entry n of the legend's tokenModifiers: TmExternal is 16, bit
// 4, the fifth entry. They are or-ed together, so a new one needs the next power of two and a
// legend entry at that place.
enum TokenModifier { TmDeclaration = 1, TmReadonly = 2, TmStatic = 4,
                     TmDefaultLibrary = 8, TmExternal = 16 };

/* The token of `f` that `offset` is in or just after; tokens.size() when
** there is none. */
size_t tokenUnder(const SourceFile &f, uint32_t offset) {
  // tokenAt gives a token that starts at the offset or later, so a position inside a token yields
  // the next one and the token before has to be tried. For a token at 4 of length 3, offset 4
  // matches at once, and 5 to 7 match through the second test, 7 being just after it. Where two
  // tokens touch, the one that starts at the offset wins.
  size_t k = f.tokenAt(offset);
  if (k < f.tokens.size() && f.tokens[k].offset == offset) return k;
  if (k > 0 && f.tokens[k - 1].end() >= offset) return k - 1;
  return f.tokens.size();
}

// k must be a valid index. The length is compared first, so a keyword that merely begins with
// `text` does not match.
bool is(const SourceFile &f, size_t k, int32_t kind, const std::string &text) {
  const Token &t = f.tokens[k];
  return t.kind == kind && t.length == text.size() &&
         f.text.bytes.compare(t.offset, t.length, text) == 0;
}

/* Type and modifiers of a name that refers to `e`. */
std::pair<int, int> nameToken(const Entity &e) {
  switch (e.kind) {
    case EntityKind::Function: return {TtFunction, 0};
    case EntityKind::Method: return {TtMethod, 0};
    case EntityKind::Event: return {TtEvent, 0};
    case EntityKind::External: return {TtFunction, TmExternal};
    case EntityKind::Formal: return {TtParameter, 0};
    case EntityKind::HostVariable: return {TtVariable, TmDefaultLibrary};
    case EntityKind::HostFunction: return {TtFunction, TmDefaultLibrary};
    case EntityKind::Variable: break;
  }
  // Both flags may be set: a global constant gets 2 | 4 = 6.
  return {TtVariable, (e.constant ? TmReadonly : 0) | (e.global ? TmStatic : 0)};
}

// Decides whether a rename's new name can be an identifier: a letter or '_' first, then letters,
// digits, '_' or '@', and not a keyword. The casts to unsigned char matter because the ctype
// functions are undefined for negative values, which bytes of non-ASCII text can be.
bool validName(const std::string &name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@'))
      return false;
  int32_t n = 0;
  const char *const *keywords = OrvelKeywords(&n);
  // The list holds C strings, but `name` is a std::string, so the comparison is by content and not
  // by address.
  return std::find(keywords, keywords + n, name) == keywords + n;
}

}  // namespace

char Operator(const SourceFile &f, size_t k) {
  const Token &t = f.tokens[k];
  return t.kind == ORVEL_TOKEN_OPERATOR && t.length == 1 ? f.text.bytes[t.offset] : 0;
}

// Tells the client what the numbers from semanticTokens mean. It decodes them by position in these
// lists, so reordering an entry without its enum value would miscolour the text.
json SemanticLegend() {
  return {{"tokenTypes", {"function", "method", "event", "variable", "parameter",
                          "keyword", "string", "number", "comment", "macro"}},
          {"tokenModifiers",
           {"declaration", "readonly", "static", "defaultLibrary", "external"}}};
}

// `file` must be a real index: host entities have -1, and callers have to leave them out first.
// The range is computed on that file's own text, since turning byte columns into the client's
// characters depends on the line's content.
json Server::location(const CheckResult &r, int file, Pos start, Pos end) const {
  const SourceFile &f = r.files[file];
  return {{"uri", PathToUri(f.path)}, {"range", range(f.text, start, end)}};
}

/* Each place once: a shared include's uses are in every compile that
** reads it. */
json Server::references(const View &v, bool declaration) {
  json out = json::array();
  int target = entityAt(v);
  if (target < 0) return out;
  std::set<std::tuple<std::string, int32_t, int32_t>> seen;
  auto add = [&](const CheckResult &r, int file, Pos start, Pos end) {
    if (seen.insert({r.files[file].path, start.line, start.column}).second)
      out.push_back(location(r, file, start, end));
  };
  for (const Site &s : sites(v, target)) {
    const Analysis &a = *s.result->analysis;
    const Entity &e = a.entities[s.target];
    if (declaration && e.file >= 0) add(*s.result, e.file, e.nameStart, e.nameEnd);
    for (const Use &u : a.uses)
      if (u.target == s.target) add(*s.result, u.file, u.start, u.end);
  }
  return out;
}

// Like references, but confined to the file in view. The declaration counts as a write; calls,
// receivers and other uses that are not writes are shown as reads.
json Server::highlights(const View &v) {
  json out = json::array();
  int target = entityAt(v);
  if (target < 0) return out;
  const Analysis &a = *v.result->analysis;
  const Entity &e = a.entities[target];
  const Text &t = v.result->files[v.file].text;
  if (e.file == v.file)
    out.push_back({{"range", range(t, e.nameStart, e.nameEnd)}, {"kind", HkWrite}});
  for (const Use &u : a.uses)
    if (u.target == target && u.file == v.file)
      out.push_back({{"range", range(t, u.start, u.end)},
                     {"kind", u.kind == UseKind::Write ? HkWrite : HkRead}});
  return out;
}

/* The entity a rename at the position would change, or a refusal that
** says why not. */
int Server::renamable(const View &v) {
  if (v.file < 0) throw Refusal{RequestFailed, "no names are known here"};
  const SourceFile &f = v.result->files[v.file];
  size_t k = tokenUnder(f, static_cast<uint32_t>(f.text.offset(v.pos)));
  if (k < f.tokens.size() && f.tokens[k].kind == ORVEL_TOKEN_KEYWORD)
    throw Refusal{RequestFailed, "a keyword cannot be renamed"};
  int target = entityAt(v);
  if (target < 0) throw Refusal{RequestFailed, "no name to rename here"};
  const Analysis &a = *v.result->analysis;
  const Entity &e = a.entities[target];
  if (e.file < 0) throw Refusal{RequestFailed, "host names belong to the host"};
  if (e.kind == EntityKind::Event)
    throw Refusal{RequestFailed, "an event's name is a string"};
  if (e.kind == EntityKind::External)
    throw Refusal{RequestFailed, "an external function's name is its library's"};
  std::set<std::string> paths;
  for (const Site &s : sites(v, target)) {
    const Analysis &sa = *s.result->analysis;
    paths.insert(s.result->files[sa.entities[s.target].file].path);
    for (const Use &u : sa.uses)
      if (u.target == s.target) paths.insert(s.result->files[u.file].path);
  }
  for (const std::string &path : paths)
    if (!byPath_.count(path) && access(path.c_str(), W_OK) != 0)
      throw Refusal{RequestFailed, path + " is not open and not writable"};
  return target;
}

/* Why renaming every site's entity to `name` would change what some name
** means, or "": a declaration of `name` in the same scope, one inside a
** function that uses a top-level target, or a use of a top-level `name`
** inside the function of a local target. */
std::string Server::collision(const std::vector<Site> &all, const std::string &name) const {
  for (const Site &s : all) {
    const Analysis &a = *s.result->analysis;
    const Entity &t = a.entities[s.target];
    auto where = [&](const Entity &e) {
      std::string at = e.file >= 0 ? s.result->files[e.file].path + ":" +
                                         std::to_string(e.nameStart.line + 1)
                                   : "the host";
      return "'" + name + "' is already declared (" + at + ")";
    };
    auto within = [&](int container, int file, Pos p) {
      const Entity &c = a.entities[container];
      return c.file == file && c.start <= p && p < c.end;
    };
    for (size_t i = 0; i < a.entities.size(); i++) {
      const Entity &e = a.entities[i];
      if (e.name != name || static_cast<int>(i) == s.target) continue;
      if (e.parent == t.parent) return where(e);
      /* A local of that name would take the uses inside its function. */
      if (t.parent < 0 && e.parent >= 0)
        for (const Use &u : a.uses)
          if (u.target == s.target && within(e.parent, u.file, u.start))
            return where(e) + " in a function that uses '" + t.name + "'";
    }
    if (t.parent >= 0)
      for (const Use &u : a.uses) {
        const Entity &e = a.entities[u.target];
        if (e.name == name && e.parent < 0 && within(t.parent, u.file, u.start))
          return "'" + name + "' is used where '" + t.name + "' would hide it";
      }
  }
  return "";
}

json Server::prepareRename(const View &v) {
  /* renamable first: it refuses a document with no names before any are
  ** read. */
  int target = renamable(v);
  const Entity &e = v.result->analysis->entities[target];
  /* The range under the cursor: the declaration or the use there. */
  const Text &t = v.result->files[v.file].text;
  for (const Use &u : v.result->analysis->uses)
    if (u.file == v.file && u.start <= v.pos && v.pos <= u.end)
      return {{"range", range(t, u.start, u.end)}, {"placeholder", e.name}};
  return {{"range", range(t, e.nameStart, e.nameEnd)}, {"placeholder", e.name}};
}

/* Every file of the compile where the name occurs gets its edits. */
json Server::rename(const View &v, const std::string &name) {
  if (!validName(name)) throw Refusal{InvalidParams, "not a name: " + name};
  int target = renamable(v);
  std::vector<Site> all = sites(v, target);
  std::string why = collision(all, name);
  if (!why.empty()) throw Refusal{RequestFailed, why};
  std::map<std::string, json> changes;
  std::set<std::tuple<std::string, int32_t, int32_t>> seen;
  auto edit = [&](const CheckResult &r, int file, Pos start, Pos end) {
    const SourceFile &f = r.files[file];
    if (!seen.insert({f.path, start.line, start.column}).second) return;
    json &list = changes[PathToUri(f.path)];
    if (list.is_null()) list = json::array();
    list.push_back({{"range", range(f.text, start, end)}, {"newText", name}});
  };
  for (const Site &s : all) {
    const Analysis &a = *s.result->analysis;
    const Entity &e = a.entities[s.target];
    edit(*s.result, e.file, e.nameStart, e.nameEnd);
    for (const Use &u : a.uses)
      if (u.target == s.target) edit(*s.result, u.file, u.start, u.end);
  }
  return {{"changes", changes}};
}

/* The call around the position in the text as it is: its name's token
** before an open '(' not yet closed, and which argument the position is
** in. The name is looked up where the last compile that knew the names
** (`names`) resolved it, or else among the script's functions. */
json Server::signature(const View &v, const View &names) {
  if (v.file < 0) return nullptr;
  const SourceFile &f = v.result->files[v.file];
  size_t k = f.tokenAt(static_cast<uint32_t>(f.text.offset(v.pos)));
  int depth = 0, comma = 0;
  for (;; k--) {
    if (k == 0) return nullptr;
    char c = Operator(f, k - 1);
    if (c == ')' || c == ']') depth++;
    else if ((c == '(' || c == '[') && depth > 0) depth--;
    else if (c == '(') break;
    else if (c == ',' && depth == 0) comma++;
    else if (c == ';' || c == '{' || c == '}') return nullptr;
  }
  /* Token k - 1 is the '(': the name is before it. */
  if (k < 2 || f.tokens[k - 2].kind != ORVEL_TOKEN_IDENTIFIER) return nullptr;
  const Token &call = f.tokens[k - 2];
  std::string text = f.text.bytes.substr(call.offset, call.length);
  if (names.file < 0) return nullptr;
  const Analysis &a = *names.result->analysis;
  int target = -1;
  if (v.result == names.result) {
    Pos name = f.text.at(call.offset);
    for (const Use &u : a.uses)
      if (u.file == v.file && u.start == name) target = u.target;
  }
  for (size_t i = 0; target < 0 && i < a.entities.size(); i++)
    if (a.entities[i].parent < 0 && a.entities[i].name == text &&
        !a.entities[i].params.empty())
      target = static_cast<int>(i);
  if (target < 0) return nullptr;
  const Entity &e = a.entities[target];
  if (e.kind != EntityKind::Function && e.kind != EntityKind::Method &&
      e.kind != EntityKind::External)
    return nullptr;
  std::string label = e.name + "(";
  json params = json::array();
  for (size_t i = 0; i < e.params.size(); i++) {
    if (i > 0) label += ", ";
    params.push_back({{"label", {label.size(), label.size() + e.params[i].size()}}});
    label += e.params[i];
  }
  label += ")";
  return {{"signatures", {{{"label", label}, {"documentation", e.detail},
                           {"parameters", params}}}},
          {"activeSignature", 0},
          {"activeParameter", comma}};
}

/* The tokens of the document, or with `asked` those that reach into that
** range. */
json Server::semanticTokens(const View &v, const json &asked) {
  std::vector<int32_t> data;
  if (v.file < 0) return {{"data", data}};
  const SourceFile &f = v.result->files[v.file];
  const Text &t = f.text;
  uint32_t from = 0, to = UINT32_MAX;
  if (!asked.is_null()) {
    from = static_cast<uint32_t>(t.offset(position(t, object(asked, "start"))));
    to = static_cast<uint32_t>(t.offset(position(t, object(asked, "end"))));
  }
  size_t first = f.tokenAt(from);
  if (first > 0 && f.tokens[first - 1].end() > from) from = f.tokens[--first].offset;
  /* Names by offset: declarations, then the uses the compiler resolved;
  ** sorted, so that the tokens, in order, meet them in order. */
  struct Name {
    uint32_t offset;
    int type, mods;
  };
  std::vector<Name> names;
  if (v.result->analysis) {
    const Analysis &a = *v.result->analysis;
    auto add = [&](int file, Pos p, std::pair<int, int> n) {
      uint32_t at = static_cast<uint32_t>(t.offset(p));
      if (file == v.file && at >= from && at < to) names.push_back({at, n.first, n.second});
    };
    for (const Entity &e : a.entities) {
      auto n = nameToken(e);
      add(e.file, e.nameStart, {n.first, n.second | TmDeclaration});
    }
    for (const Use &u : a.uses) add(u.file, u.start, nameToken(a.entities[u.target]));
    /* A declaration wins over a use at its place. */
    std::stable_sort(names.begin(), names.end(),
                     [](const Name &x, const Name &y) { return x.offset < y.offset; });
  }
  auto name = names.begin();
  Pos last;
  int32_t lastFrom = 0;
  auto put = [&](Pos start, Pos end, int type, int mods) {
    int32_t from = t.character(start, utf16_), to = t.character(end, utf16_);
    if (to <= from) return;
    int32_t line = start.line - last.line;
    data.insert(data.end(), {line, line == 0 ? from - lastFrom : from, to - from, type, mods});
    last = start;
    lastFrom = from;
  };
  for (size_t i = first; i < f.tokens.size() && f.tokens[i].offset < to; i++) {
    const Token &k = f.tokens[i];
    int type = -1, mods = 0;
    while (name != names.end() && name->offset < k.offset) ++name;
    if (name != names.end() && name->offset == k.offset) {
      type = name->type;
      mods = name->mods;
    } else {
      switch (k.kind) {
        case ORVEL_TOKEN_KEYWORD: type = TtKeyword; break;
        case ORVEL_TOKEN_STRING: type = TtString; break;
        case ORVEL_TOKEN_NUMBER: type = TtNumber; break;
        case ORVEL_TOKEN_COMMENT: type = TtComment; break;
        case ORVEL_TOKEN_DIRECTIVE: type = TtMacro; break;
        default: continue;
      }
    }
    /* One token per line: a block comment goes line by line. */
    Pos start = t.at(k.offset), end = t.at(k.end());
    for (int32_t line = start.line; line < end.line; line++) {
      put(line == start.line ? start : Pos{line, 0},
          {line, static_cast<int32_t>(t.line(line).size())}, type, mods);
    }
    put(end.line == start.line ? start : Pos{end.line, 0}, end, type, mods);
  }
  return {{"data", data}};
}

/* Blocks, comments of more than one line and the cases of a switch. */
json Server::folding(const View &v) {
  json out = json::array();
  if (v.file < 0) return out;
  const SourceFile &f = v.result->files[v.file];
  const Text &t = f.text;
  auto fold = [&](int32_t from, int32_t to, const char *kind) {
    if (to <= from) return;
    json r = {{"startLine", from}, {"endLine", to}};
    if (kind) r["kind"] = kind;
    out.push_back(r);
  };
  std::vector<size_t> braces;
  /* The case or default open at each brace depth. */
  std::map<size_t, size_t> cases;
  auto endCase = [&](size_t depth, size_t before) {
    auto it = cases.find(depth);
    if (it == cases.end()) return;
    fold(t.at(f.tokens[it->second].offset).line,
         t.at(f.tokens[before - 1].end()).line, nullptr);
    cases.erase(it);
  };
  int32_t lineComments = -1, lastComment = -1;
  for (size_t k = 0; k < f.tokens.size(); k++) {
    const Token &tok = f.tokens[k];
    Pos at = t.at(tok.offset);
    if (tok.kind == ORVEL_TOKEN_COMMENT) {
      Pos end = t.at(tok.end());
      if (end.line > at.line) fold(at.line, end.line, "comment");
      bool line = f.text.bytes.compare(tok.offset, 2, "//") == 0;
      if (line && lastComment == at.line - 1 && lineComments >= 0) {
        lastComment = at.line;
      } else {
        if (lineComments >= 0) fold(lineComments, lastComment, "comment");
        lineComments = line ? at.line : -1;
        lastComment = at.line;
      }
      continue;
    }
    if (Operator(f, k) == '{') braces.push_back(k);
    if (Operator(f, k) == '}' && !braces.empty()) {
      endCase(braces.size(), k);
      fold(t.at(f.tokens[braces.back()].offset).line, at.line - 1, nullptr);
      braces.pop_back();
    }
    if (is(f, k, ORVEL_TOKEN_KEYWORD, "case") ||
        is(f, k, ORVEL_TOKEN_KEYWORD, "default")) {
      endCase(braces.size(), k);
      cases[braces.size()] = k;
    }
  }
  if (lineComments >= 0) fold(lineComments, lastComment, "comment");
  return out;
}

/* The statement that starts at token k, when it stands in a list of
** statements (so that it can go without taking its neighbours' meaning
** with it): the offsets it covers through its ';', or {0, 0}. */
static std::pair<uint32_t, uint32_t> looseStatement(const SourceFile &f, size_t k) {
  char before = k == 0 ? ';' : Operator(f, k - 1);
  if (before != ';' && before != '{' && before != '}' && before != ':')
    return {0, 0};
  int depth = 0;
  for (size_t j = k; j < f.tokens.size(); j++) {
    char c = Operator(f, j);
    if (c == '(' || c == '[' || c == '{') depth++;
    if (c == ')' || c == ']' || c == '}') depth--;
    if (depth < 0) break;
    if (c == ';' && depth == 0) return {f.tokens[k].offset, f.tokens[j].end()};
  }
  return {0, 0};
}

/* A constant or a name: an initialiser that can go with its variable. */
static bool plainValue(const SourceFile &f, size_t k) {
  int32_t kind = f.tokens[k].kind;
  return kind == ORVEL_TOKEN_NUMBER || kind == ORVEL_TOKEN_STRING ||
         kind == ORVEL_TOKEN_IDENTIFIER || is(f, k, ORVEL_TOKEN_KEYWORD, "true") ||
         is(f, k, ORVEL_TOKEN_KEYWORD, "false") || is(f, k, ORVEL_TOKEN_KEYWORD, "null");
}

/* The loose `var x;` or `var x = v;` (v plainValue) whose name is token
** k, declaring a local that nothing uses: its offsets, or {0, 0}. */
static std::pair<uint32_t, uint32_t> unusedLocal(const SourceFile &f, size_t k, int file,
                                                 const Analysis &a) {
  if (k == 0 || !is(f, k - 1, ORVEL_TOKEN_KEYWORD, "var")) return {0, 0};
  Pos name = f.text.at(f.tokens[k].offset);
  auto local = std::find_if(a.entities.begin(), a.entities.end(), [&](const Entity &e) {
    return e.kind == EntityKind::Variable && e.file == file && e.nameStart == name &&
           !e.global && !e.constant;
  });
  if (local == a.entities.end()) return {0, 0};
  int target = static_cast<int>(local - a.entities.begin());
  for (const Use &u : a.uses)
    if (u.target == target) return {0, 0};
  auto statement = looseStatement(f, k - 1);
  if (statement.first == statement.second) return statement;
  size_t end = f.tokenAt(statement.second - 1);
  bool bare = end == k + 1;
  bool valued = end == k + 3 && Operator(f, k + 1) == '=' && plainValue(f, k + 2);
  return bare || valued ? statement : std::pair<uint32_t, uint32_t>{0, 0};
}

/* Quick fixes where the fix is certain: the compiler's own (a spelling, a
** missing ';'); a statement with no effect goes, and so does an unused
** local's declaration, each with its line when it has the line to
** itself. */
json Server::codeActions(const View &v, const json &asked) {
  json out = json::array();
  if (v.file < 0) return out;
  const SourceFile &f = v.result->files[v.file];
  const Text &t = f.text;
  Pos from = position(t, object(asked, "start")), to = position(t, object(asked, "end"));
  /* A fix is offered anywhere on its diagnostic's lines. */
  for (const Diagnostic &d : v.result->diagnostics) {
    if (d.file != v.file || to.line < d.start.line || d.end.line < from.line) continue;
    json diagnostic = published(*v.result, d, v.file, true);
    for (const Fix &x : d.fixes)
      out.push_back({{"title", x.title},
                     {"kind", "quickfix"},
                     {"diagnostics", {diagnostic}},
                     {"isPreferred", true},
                     {"edit", {{"changes", {{PathToUri(f.path),
                                             {{{"range", range(t, x.start, x.end)},
                                               {"newText", x.text}}}}}}}}});
    uint32_t at = static_cast<uint32_t>(t.offset(d.start));
    size_t k = f.tokenAt(at);
    if (k >= f.tokens.size() || f.tokens[k].offset != at) continue;
    std::string title;
    std::pair<uint32_t, uint32_t> statement{0, 0};
    if (d.code == "unused-value") {
      title = "Remove the statement with no effect";
      statement = looseStatement(f, k);
    } else if (d.code == "unused-variable" && v.result->analysis) {
      title = "Remove unused variable '" + t.bytes.substr(at, f.tokens[k].length) + "'";
      statement = unusedLocal(f, k, v.file, *v.result->analysis);
    }
    auto [start, end] = statement;
    if (start == end) continue;
    Pos a = t.at(start), b = t.at(end);
    std::string line = t.line(a.line);
    bool alone = a.line == b.line &&
                 line.find_first_not_of(" \t") == static_cast<size_t>(a.column) &&
                 line.find_first_not_of(" \t\r", b.column) == std::string::npos;
    if (alone) a = {a.line, 0}, b = {a.line + 1, 0};
    out.push_back({{"title", title},
                   {"kind", "quickfix"},
                   {"diagnostics", {diagnostic}},
                   {"edit", {{"changes", {{PathToUri(f.path),
                                           {{{"range", range(t, a, b)},
                                             {"newText", ""}}}}}}}}});
  }
  return out;
}

/* Top-level names of the open documents and of the files they include. */
json Server::workspaceSymbols(const std::string &query) {
  // Must come before the loop, which reads the results kept with the documents.
  compile();
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string q = lower(query);
  json out = json::array();
  // Two open documents may include the same file, and each compile then holds its own entity for
  // it; path and name position identify the declaration, so it is listed once.
  std::set<std::tuple<std::string, int32_t, int32_t>> seen;
  for (const auto &d : docs_) {
    // The analysis is dereferenced unchecked below, so `good` may hold only a result that has one.
    const CheckResult *r = d.second.good.get();
    if (!r) continue;
    const Analysis &a = *r->analysis;
    for (const Entity &e : a.entities) {
      // Leaves out host names, which have no place to go to, and whatever belongs to a function or
      // handler.
      if (e.file < 0 || e.parent >= 0) continue;
      // A match anywhere in the name, ignoring case: "ini" finds "OnInit", and an empty query
      // matches every name.
      if (lower(e.name).find(q) == std::string::npos) continue;
      const std::string &path = r->files[e.file].path;
      if (!seen.insert({path, e.nameStart.line, e.nameStart.column}).second) continue;
      out.push_back({{"name", e.name},
                     {"kind", SymbolKindOf(e)},
                     {"location", location(*r, e.file, e.nameStart, e.nameEnd)}});
    }
  }
  return out;
}
