/*
 * Turns the compiler's index of one compile into tokens, includes, entities and uses placed in the
 * server's own texts. Analyse() drives a Builder, which translates each location through place()
 * and CorePos(). Tokens have to come first, because include ranges and declaration extents are
 * found by searching the token lists with tokenAt(). Declarations and uses follow only if names
 * were resolved, and are stored in the result in one step at the end. ErrorEnd() later searches
 * the same token lists to find how far an error reaches.
 */
#include "analysis.h"

#include <algorithm>
#include <cstring>

Pos CorePos(const Text &t, int32_t line, int32_t column) {
  Pos p{line - 1, column - 1};
  if (line == 1 && t.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) p.column += 3;
  return p;
}

// The index of the first token that starts at or after `offset`, or the number of tokens if there
// is none. With tokens at 0, 4 and 9, offset 4 gives 1, 5 gives 2 and 10 gives 3. The list must be
// sorted by offset, which Builder::tokens() sees to.
size_t SourceFile::tokenAt(uint32_t offset) const {
  return std::lower_bound(tokens.begin(), tokens.end(), offset,
                          [](const Token &t, uint32_t o) { return t.offset < o; }) -
         tokens.begin();
}

namespace {

// uses() casts the index's number straight to UseKind, so the two enumerations have to agree; a
// shift of Member stops the build here.
static_assert(static_cast<int>(UseKind::Member) == ORVEL_USE_MEMBER,
              "use kinds are the index's numbers");

// Lives for one call of Analyse() and borrows `out` and `fileOf`. The analysis grows in `a`, apart
// from the result, until it is complete.
struct Builder {
  CheckResult &out;
  const std::function<int(const char *)> &fileOf;
  Analysis a;

  /* A location as file and offset; false when it is in no known file. */
  bool place(const OrvelLocation &l, int &file, uint32_t &offset) {
    // After a false return neither `file` nor `offset` may be relied on; `file` can be unset or
    // negative.
    if (l.line <= 0 || !l.file) return false;
    file = fileOf(l.file);
    if (file < 0) return false;
    const Text &t = out.files[file].text;
    offset = static_cast<uint32_t>(t.offset(CorePos(t, l.line, l.column)));
    return true;
  }

  void tokens(const OrvelIndex *index) {
    int32_t n = 0;
    const OrvelToken *t = OrvelIndexTokens(index, &n);
    for (int32_t i = 0; i < n; i++) {
      int file = t[i].file ? fileOf(t[i].file) : -1;
      if (file < 0) continue;
      /* Offsets start past a byte-order mark; the text keeps it. */
      uint32_t offset = t[i].offset;
      if (out.files[file].text.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) offset += 3;
      /* A file included twice is scanned twice: keep the first run. */
      std::vector<Token> &list = out.files[file].tokens;
      // Offsets 0, 4, 9, 0, 4, 9 leave only the first three. This also keeps the list strictly
      // rising, as the binary search in tokenAt() needs.
      if (list.empty() || list.back().offset < offset)
        list.push_back({t[i].kind, offset, static_cast<uint32_t>(t[i].length)});
    }
    const OrvelInclude *inc = OrvelIndexIncludes(index, &n);
    for (int32_t i = 0; i < n; i++) {
      int file;
      uint32_t offset;
      if (!place(inc[i].where, file, offset)) continue;
      const SourceFile &f = out.files[file];
      // The location is that of the included name. The token before it gives the start of the
      // range; if there is none, the range starts at the name itself.
      size_t k = f.tokenAt(offset);
      uint32_t start = k > 0 ? f.tokens[k - 1].offset : offset;
      out.includes.push_back({file, f.text.at(start),
                              f.text.at(offset + inc[i].length), inc[i].name,
                              f.text.at(offset),
                              inc[i].loaded ? fileOf(inc[i].file) : -1});
    }
  }

  /* The token before k that is no comment. */
  static size_t before(const SourceFile &f, size_t k) {
    // Stops at 0 at the latest, so the result is a valid index even when nothing but comments, or
    // nothing at all, comes before k.
    while (k > 0)
      if (f.tokens[--k].kind != ORVEL_TOKEN_COMMENT) break;
    return k;
  }

  /* The whole declaration around the name at token k: from its keyword to
  ** the end the compiler gave it. The keyword is right before the name,
  ** but an external's is before its library and the words after that. */
  void extent(Entity &e, size_t k, const OrvelDecl &d) {
    bool external = e.kind == EntityKind::External;
    // Other kinds keep the range of their name, which declarations() has already set.
    if (!external && e.kind != EntityKind::Function &&
        e.kind != EntityKind::Method && e.kind != EntityKind::Event)
      return;
    const SourceFile &f = out.files[e.file];
    if (k == 0 || k >= f.tokens.size()) return;
    size_t from = before(f, k);
    if (external) {
      // For tokens KEYWORD "lib" KEYWORD KEYWORD name, this steps back over the two keywords and
      // stops at the library; the step after the loop reaches the first keyword.
      while (from > 0 && f.tokens[from].kind == ORVEL_TOKEN_KEYWORD)
        from = before(f, from);
      from = before(f, from);
    }
    e.start = f.text.at(f.tokens[from].offset);
    int file;
    uint32_t offset;
    /* An #include inside it may have brought its last token: as far as
    ** this file shows, it runs to the file's end. */
    if (place(d.end, file, offset) && file == e.file)
      e.end = f.text.at(offset);
    else
      e.end = f.text.at(static_cast<uint32_t>(f.text.bytes.size()));
  }

  static EntityKind kindOf(int32_t k) {
    switch (k) {
      case ORVEL_DECL_FUNCTION: return EntityKind::Function;
      case ORVEL_DECL_METHOD: return EntityKind::Method;
      case ORVEL_DECL_EVENT: return EntityKind::Event;
      case ORVEL_DECL_EXTERNAL: return EntityKind::External;
      case ORVEL_DECL_FORMAL: return EntityKind::Formal;
      case ORVEL_DECL_HOST_VARIABLE: return EntityKind::HostVariable;
      case ORVEL_DECL_HOST_FUNCTION: return EntityKind::HostFunction;
      default: return EntityKind::Variable;
    }
  }

  static std::string list(const std::vector<std::string> &items) {
    std::string s;
    for (const std::string &i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
  }

  // A formal's text quotes its owner's, so the owner must already be in `a.entities`. The name and
  // parameters of `e` must be filled in before the call.
  std::string detail(const OrvelDecl &d, const Entity &e) {
    switch (e.kind) {
      case EntityKind::Function: return "function " + e.name + "(" + list(e.params) + ")";
      case EntityKind::Method: return "method " + e.name + "(" + list(e.params) + ")";
      case EntityKind::Event: return e.name;
      case EntityKind::External:
        return "external " + e.name + "(" + list(e.params) + ") from \"" +
               d.library + "\"";
      case EntityKind::Formal:
        return "formal " + e.name + " of " + a.entities[d.scope].detail;
      case EntityKind::HostVariable: return "host variable " + e.name;
      case EntityKind::HostFunction: return "host function " + e.name;
      case EntityKind::Variable: break;
    }
    // Storage 2 is tested first, so a constant is never called a variable. Storage 1 makes a
    // variable global even when it is declared inside a scope.
    if (d.storage == 2) return (d.scope < 0 ? "global constant " : "constant ") + e.name;
    if (d.storage == 1 || d.scope < 0) return "global variable " + e.name;
    return "local variable " + e.name;
  }

  void declarations(const OrvelIndex *index) {
    int32_t n = 0;
    const OrvelDecl *decls = OrvelIndexDecls(index, &n);
    a.entities.reserve(n);
    // Entity i has to stay declaration i, because scopes and uses refer to declarations by index.
    // One without a place is therefore still added, never skipped.
    for (int32_t i = 0; i < n; i++) {
      const OrvelDecl &d = decls[i];
      Entity e;
      e.kind = kindOf(d.kind);
      e.name = e.kind == EntityKind::Event ? "on \"" + std::string(d.name) + "\""
                                           : d.name;
      e.parent = d.scope;
      e.constant = d.kind == ORVEL_DECL_VARIABLE && d.storage == 2;
      e.global = d.kind == ORVEL_DECL_VARIABLE && (d.scope < 0 || d.storage == 1);
      // The formals stand right after their function or method in the index: with two of them,
      // they are at i + 1 and i + 2.
      if (e.kind == EntityKind::Function || e.kind == EntityKind::Method)
        for (int32_t f = 1; f <= d.formals && i + f < n; f++)
          e.params.push_back(decls[i + f].name);
      if (e.kind == EntityKind::External)
        for (int32_t p = 0; p < d.formals; p++) {
          const char *type = OrvelTypeName(d.types[p]);
          e.params.push_back(type ? type : "?");
        }
      e.detail = detail(d, e);
      uint32_t offset;
      if (place(d.where, e.file, offset)) {
        const SourceFile &f = out.files[e.file];
        // The name alone at first; extent() then widens start and end for the kinds that have a
        // body or a longer heading.
        e.nameStart = e.start = f.text.at(offset);
        e.nameEnd = e.end = f.text.at(offset + d.length);
        extent(e, f.tokenAt(offset), d);
      } else {
        // Set explicitly, as place() may have left the field unset; readers test for a negative
        // file before using the positions.
        e.file = -1;
      }
      a.entities.push_back(std::move(e));
    }
  }

  void uses(const OrvelIndex *index) {
    int32_t n = 0;
    const OrvelUse *u = OrvelIndexUses(index, &n);
    a.uses.reserve(n);
    for (int32_t i = 0; i < n; i++) {
      int file;
      uint32_t offset;
      // Uses without a declaration, or outside the known files, are dropped, so every stored
      // target is an index into the entities.
      if (u[i].decl < 0 || !place(u[i].where, file, offset)) continue;
      const Text &t = out.files[file].text;
      a.uses.push_back({file, t.at(offset), t.at(offset + u[i].length),
                        u[i].decl, static_cast<UseKind>(u[i].kind)});
    }
  }
};

}  // namespace

void Analyse(const OrvelIndex *index, CheckResult &out,
             const std::function<int(const char *)> &fileOf) {
  Builder b{out, fileOf, {}};
  b.tokens(index);
  // The tokens and includes are already in the result by now, so they are there even for a script
  // whose names did not resolve; its analysis is not set here.
  if (!OrvelIndexResolved(index)) return;
  b.declarations(index);
  b.uses(index);
  out.analysis = std::make_shared<Analysis>(std::move(b.a));
}

Pos ErrorEnd(const SourceFile &f, Pos p) {
  const Text &t = f.text;
  uint32_t at = static_cast<uint32_t>(t.offset(p));
  size_t k = f.tokenAt(at);
  // Counts only if a token starts exactly here, since tokenAt() may also return a later one.
  if (k < f.tokens.size() && f.tokens[k].offset == at)
    return t.at(f.tokens[k].end());
  const std::string &s = t.bytes;
  // The size test must come first. strchr() also finds the terminating zero of its list, so a zero
  // byte in the text counts as a blank.
  if (at >= s.size() || std::strchr(" \t\r\n", s[at])) return p;
  // A quote that starts no token has no known end, so the rest of its line is taken.
  if (s[at] == '"') return {p.line, static_cast<int32_t>(t.line(p.line).size())};
  if (s.compare(at, 2, "/*") == 0) return t.at(at + 2);
  return t.at(at + 1);
}
