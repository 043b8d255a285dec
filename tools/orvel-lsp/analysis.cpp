#include "analysis.h"

#include <cstring>
#include <unordered_map>

#include "parser/tree.h"
#include "parser/walk.h"
#include "support/location.h"

Pos CorePos(const Text &t, int32_t line, int32_t column) {
  Pos p{line - 1, column - 1};
  if (line == 1 && t.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) p.column += 3;
  return p;
}

namespace {

/* Tokens of a text as far as finding names and block ends needs: comments,
** directives and blanks skipped, strings whole. */
struct Tokens {
  const std::string &s;
  size_t i;
  size_t from = 0; /* the last token: [from, i) */

  static bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool alnum(char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '@';
  }

  bool at(const char *two) const {
    return i + 1 < s.size() && s[i] == two[0] && s[i + 1] == two[1];
  }

  void skipComment() {
    int depth = 0;
    while (i < s.size()) {
      if (at("/*")) {
        depth++;
        i += 2;
      } else if (at("*/")) {
        i += 2;
        if (--depth == 0) return;
      } else if (at("//")) {
        while (i < s.size() && s[i] != '\n') i++;
      } else {
        i++;
      }
    }
  }

  void skip() {
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') i++;
      else if (at("//") || c == '#')
        while (i < s.size() && s[i] != '\n') i++;
      else if (at("/*")) skipComment();
      else return;
    }
  }

  /* The next token's first byte ('a' for a name, '"' for a string); 0 at
  ** the end. */
  char next() {
    skip();
    from = i;
    if (i >= s.size()) return 0;
    char c = s[i++];
    if (alpha(c)) {
      while (i < s.size() && alnum(s[i])) i++;
      return 'a';
    }
    if (c >= '0' && c <= '9') {
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
      if (i < s.size() && s[i] == '.')
        for (i++; i < s.size() && s[i] >= '0' && s[i] <= '9';) i++;
    }
    if (c == '"') {
      while (i < s.size() && s[i] != '"' && s[i] != '\n')
        i += s[i] == '~' && i + 1 < s.size() && s[i + 1] != '\n' ? 2 : 1;
      if (i < s.size() && s[i] == '"') i++;
    }
    return c;
  }

  bool is(const char *name) const {
    return s.compare(from, i - from, name) == 0 && name[i - from] == '\0';
  }

  /* After an opening brace: just past its closing one. */
  void closeBrace() {
    for (int depth = 1; depth > 0;) {
      char c = next();
      if (c == 0) return;
      if (c == '{') depth++;
      if (c == '}') depth--;
    }
  }
};

struct Where {
  int file = -1;
  Pos pos;
};

struct Walker {
  Compiler *C; /* the compile whose tree this is */
  const std::vector<SourceFile> &files;
  const std::function<int(const char *)> &fileOf;
  Analysis a;
  std::unordered_map<std::string, int> globals;
  /* The table of each function and handler, by its entity. */
  std::unordered_map<int, std::unordered_map<std::string, int>> scopes;
  std::unordered_map<std::string, int> *table = &globals;
  int container = -1;
  /* Names that the resolution pass looks up: after every declaration.
  ** A member called by name ("o.m(...)") is never resolved by the
  ** compiler; it points at the script's method of that name, if any. */
  struct Late {
    size_t use;
    int container;
    std::string name;
    bool member;
  };
  std::vector<Late> late;

  Where where(uint32_t pos) {
    SourceLocation l = LocateSource(&C->sources, pos);
    Where w;
    if (l.line > 0 && l.file) w.file = fileOf(l.file);
    if (w.file >= 0) w.pos = CorePos(files[w.file].text, l.line, l.column);
    return w;
  }

  Tokens tokens(const Where &w) {
    const Text &t = files[w.file].text;
    return Tokens{t.bytes, t.offset(w.pos)};
  }

  /* The name as written: at the record's position, which is the name
  ** itself for every record looked at here, or else the first token
  ** `name` after it. */
  bool findName(const Where &w, const char *name, Pos &start, Pos &end) {
    if (w.file < 0) return false;
    const Text &t = files[w.file].text;
    size_t at = t.offset(w.pos), length = std::strlen(name);
    if (t.bytes.compare(at, length, name) == 0) {
      start = w.pos;
      end = {w.pos.line, w.pos.column + static_cast<int32_t>(length)};
      return true;
    }
    Tokens k{t.bytes, at};
    for (int n = 0; n < 64; n++) {
      char c = k.next();
      if (c == 0) break;
      if (c == 'a' && k.is(name)) {
        start = t.at(k.from);
        end = t.at(k.i);
        return true;
      }
    }
    return false;
  }

  int declare(EntityKind kind, const char *name, const Where &w,
              std::string detail) {
    Entity e;
    e.kind = kind;
    e.name = name;
    e.detail = std::move(detail);
    e.parent = container;
    if (findName(w, name, e.nameStart, e.nameEnd)) e.file = w.file;
    e.start = e.nameStart;
    e.end = e.nameEnd;
    a.entities.push_back(e);
    return static_cast<int>(a.entities.size()) - 1;
  }

  /* Enter a name unless the table has it: the first declaration stays. */
  void enter(std::unordered_map<std::string, int> &t, const char *name,
             int entity) {
    t.emplace(name, entity);
  }

  int lookup(const std::unordered_map<std::string, int> &t,
             const std::string &name) {
    auto it = t.find(name);
    if (it != t.end()) return it->second;
    it = globals.find(name);
    return it != globals.end() ? it->second : -1;
  }

  size_t use(const Where &w, const char *name, int target) {
    Use u{-1, {}, {}, target};
    if (findName(w, name, u.start, u.end)) u.file = w.file;
    a.uses.push_back(u);
    return a.uses.size() - 1;
  }

  void later(const Where &w, const char *name, bool member = false) {
    late.push_back({use(w, name, -1), container, name, member});
  }

  /* The keyword before a declared name (function, method, on), or, for an
  ** external, the start of its line's "external": where the outline starts
  ** the declaration. */
  Pos keywordBefore(int file, Pos name, const char *keyword) {
    const Text &t = files[file].text;
    const std::string &s = t.bytes;
    size_t at = t.offset(name), lineStart = t.lines[name.line];
    if (std::string(keyword) == "external") {
      size_t k = s.rfind(keyword, at);
      return k != std::string::npos && k >= lineStart ? t.at(k) : name;
    }
    size_t i = at;
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t' || s[i - 1] == '\n' ||
                     s[i - 1] == '\r'))
      i--;
    size_t n = std::strlen(keyword);
    if (i >= n && s.compare(i - n, n, keyword) == 0 &&
        (i == n || !Tokens::alnum(s[i - n - 1])))
      return t.at(i - n);
    return name;
  }

  /* A block from the token after `k` to its closing brace, or to the end
  ** of a single statement. */
  void extent(Entity &e, Tokens k) {
    const Text &t = files[e.file].text;
    char c = k.next();
    if (c == '{') {
      k.closeBrace();
    } else {
      for (int depth = 0; c != 0 && !(c == ';' && depth == 0); c = k.next()) {
        if (c == '{' || c == '(') depth++;
        if (c == '}' || c == ')') depth--;
      }
    }
    e.end = t.at(k.i);
  }

  void function(FUNCTION *f) {
    std::string detail = f->method ? "method " : "function ";
    detail += f->name;
    detail += '(';
    for (DECL *d = f->formals; d; d = d->next)
      detail += std::string(d->name) + (d->next ? ", " : "");
    detail += ')';
    int self = declare(f->method ? EntityKind::Method : EntityKind::Function,
                       f->name, where(f->pos), detail);
    Entity &e = a.entities[self];
    if (e.file >= 0) {
      e.start = keywordBefore(e.file, e.nameStart, f->method ? "method" : "function");
      Tokens k = tokens({e.file, e.nameEnd});
      while (char c = k.next())
        if (c == ')') break;
      extent(a.entities[self], k);
    }
    enter(globals, f->name, self);
    container = self;
    table = &scopes[self];
    for (DECL *d = f->formals; d; d = d->next) {
      int formal = declare(EntityKind::Formal, d->name, where(d->pos),
                           "formal " + std::string(d->name) + " of " + detail);
      enter(*table, d->name, formal);
    }
    stm(f->body);
    container = -1;
    table = &globals;
  }

  void event(EVENT *v) {
    std::string detail = "on \"" + std::string(v->name) + "\"";
    Entity e;
    e.kind = EntityKind::Event;
    e.name = detail;
    e.detail = detail;
    Where w = where(v->pos);
    if (w.file >= 0) {
      Tokens k = tokens(w);
      char c;
      while ((c = k.next()) != 0 && c != '"') {}
      if (c == '"') {
        const Text &t = files[w.file].text;
        e.file = w.file;
        e.nameStart = t.at(k.from);
        e.nameEnd = t.at(k.i);
        e.start = keywordBefore(w.file, e.nameStart, "on");
        a.entities.push_back(e);
        extent(a.entities.back(), k);
      }
    }
    if (e.file < 0) a.entities.push_back(e);
    container = static_cast<int>(a.entities.size()) - 1;
    table = &scopes[container];
    stm(v->body);
    container = -1;
    table = &globals;
  }

  void external(EXTERNAL *x) {
    static const char *types[] = {"void",   "bool",   "long",  "byte",
                                  "string", "float",  "double", "membuffer"};
    std::string detail = "external " + std::string(x->name) + "(";
    for (EXT_TYPE *t = x->params; t; t = t->next)
      detail += std::string(types[t->kind]) + (t->next ? ", " : "");
    detail += ") from \"" + std::string(x->library) + "\"";
    int self = declare(EntityKind::External, x->name, where(x->pos), detail);
    Entity &e = a.entities[self];
    if (e.file >= 0) {
      e.start = keywordBefore(e.file, e.nameStart, "external");
      Tokens k = tokens({e.file, e.nameEnd});
      while (char c = k.next())
        if (c == ';') break;
      e.end = files[e.file].text.at(k.i);
    }
    enter(globals, x->name, self);
  }

  void variable(const char *name, const Where &w, int32_t type) {
    std::string detail;
    if (type == TYPE_const) detail = container < 0 ? "global constant " : "constant ";
    else if (type == TYPE_global || container < 0) detail = "global variable ";
    else detail = "local variable ";
    int self = declare(EntityKind::Variable, name, w, detail + name);
    a.entities[self].constant = type == TYPE_const;
    enter(*table, name, self);
  }

  void decl(DECL *d) {
    /* Weeding splits `var a, b = e;` into records that share one `e`. */
    EXP *shared = nullptr;
    for (; d; d = d->next) {
      switch (d->kind) {
        case DECL_variable:
          if (d->initialization != shared) exp(d->initialization);
          shared = d->initialization;
          for (IDENTIFIER *i = d->identifiers; i; i = i->next)
            variable(i->name, where(i->pos), d->type->kind);
          break;
        case DECL_simplevar:
          exp(d->initialization);
          variable(d->name, where(d->pos), TYPE_local);
          break;
      }
    }
  }

  void stm(STM *s) {
    if (!s) return;
    switch (s->kind) {
      case STM_exp: case STM_return: exp(s->val.exp); break;
      case STM_decl: decl(s->val.decl); break;
      case STM_if: exp(s->val.ifS.condition); stm(s->val.ifS.body); break;
      case STM_ifelse:
        exp(s->val.ifelseS.condition);
        stm(s->val.ifelseS.thenpart);
        stm(s->val.ifelseS.elsepart);
        break;
      case STM_while:
        exp(s->val.whileS.condition);
        stm(s->val.whileS.body);
        break;
      case STM_for:
        for (FORINIT *f = s->val.forS.inits; f; f = f->next) {
          if (f->kind == FORINIT_decl) decl(f->val.decl);
          else exp(f->val.exp);
        }
        exp(s->val.forS.condition);
        exp(s->val.forS.updates);
        stm(s->val.forS.body);
        break;
      case STM_sequence:
        walkSpine(
            C, s, [this](STM *first) { stm(first); },
            [this](STM *seq) { stm(seq->val.sequence.second); });
        break;
      case STM_scope: stm(s->val.scope); break;
      case STM_switch:
        exp(s->val.switchS.exp);
        for (CASE *c = s->val.switchS.cases; c; c = c->next) {
          exp(c->exp);
          stm(c->body);
        }
        break;
    }
  }

  void lvalue(LVALUE *l) {
    Where w = where(l->pos);
    use(w, l->name, lookup(*table, l->name));
    exp(l->index);
  }

  void exp(EXP *e) {
    for (; e; e = e->next) {
      switch (e->kind) {
        case EXP_uminus: case EXP_not: exp(e->val.exp); break;
        case EXP_lvalue: lvalue(e->val.lvalue); break;
        case EXP_assignment:
          lvalue(e->val.assignment.lvalue);
          exp(e->val.assignment.right);
          break;
        case EXP_invoke: case EXP_new:
          later(where(posOf(e)), e->val.invoke.name);
          exp(e->val.invoke.args);
          break;
        case EXP_invokemethod:
          later(where(posOf(e)), e->val.invokemethod.name);
          exp(e->val.invokemethod.args);
          if (e->val.invokemethod.method->kind == EXP_stringconst) {
            EXP *m = e->val.invokemethod.method;
            later(where(posOf(m)), m->val.stringconst, true);
          } else {
            exp(e->val.invokemethod.method);
          }
          break;
        case EXP_cast: exp(e->val.cast.exp); break;
        default:
          if (isBinaryEXP(e->kind))
            walkSpine(
                C, e, [this](EXP *left) { exp(left); },
                [this](EXP *op) { exp(op->val.binary.right); });
      }
    }
  }

  void host(const std::vector<std::string> &names, bool variables) {
    for (const std::string &n : names) {
      Entity e;
      e.kind = variables ? EntityKind::HostVariable : EntityKind::HostFunction;
      e.name = n;
      e.detail = (variables ? "host variable " : "host function ") + n;
      a.entities.push_back(e);
      enter(globals, n.c_str(), static_cast<int>(a.entities.size()) - 1);
    }
  }

  void resolveLate() {
    static const std::unordered_map<std::string, int> none;
    for (const Late &l : late) {
      auto it = scopes.find(l.container);
      int target = lookup(l.member || l.container < 0 || it == scopes.end()
                              ? none : it->second,
                          l.name);
      if (l.member && target >= 0 &&
          a.entities[target].kind != EntityKind::Method)
        target = -1;
      a.uses[l.use].target = target;
    }
    /* Uses that point nowhere or sit nowhere help no request. */
    std::vector<Use> kept;
    for (const Use &u : a.uses)
      if (u.target >= 0 && u.file >= 0) kept.push_back(u);
    a.uses.swap(kept);
  }
};

}  // namespace

Pos TokenEnd(const Text &t, Pos p) {
  size_t at = t.offset(p);
  const std::string &s = t.bytes;
  if (at >= s.size() || std::strchr(" \t\r\n", s[at])) return t.at(at);
  Tokens k{s, at};
  if (k.at("/*") || k.at("//")) return t.at(at + 2);
  k.next();
  return t.at(k.i);
}

Analysis Analyse(Compiler *C, SCRIPTCOLLECTION *root,
                 const std::vector<SourceFile> &files,
                 const std::function<int(const char *)> &fileOf,
                 const std::vector<std::string> &hostVariables,
                 const std::vector<std::string> &hostFunctions) {
  Walker w{C, files, fileOf, {}, {}, {}, nullptr, -1, {}};
  w.table = &w.globals;
  w.host(hostVariables, true);
  w.host(hostFunctions, false);
  for (TOPLEVEL *t = root->toplevels; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: w.function(t->val.function); break;
      case TOPLEVEL_stms: w.stm(t->val.stms); break;
      case TOPLEVEL_event: w.event(t->val.event); break;
      case TOPLEVEL_external: w.external(t->val.external); break;
    }
  }
  w.resolveLate();
  return std::move(w.a);
}
