/* index.cpp: the index of one compile, collected with raw positions and
** symbol records, then located and resolved at the end. */
#include "support/index.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "support/location.h"

OrvelIndex *OrvelNewIndex(void) { return new OrvelIndex(); }

// Clears the owner's pointer first, so that a compile record still holding this index is not left
// pointing at freed memory. Null is accepted.
void OrvelFreeIndex(OrvelIndex *index) {
  if (index && index->owner) index->owner->index = nullptr;
  delete index;
}

// Keeps the link one to one: C->index and index->owner name each other or nothing. The old link
// goes first, so attaching the index C already holds changes nothing, and taking one from another
// record empties that record's pointer.
void IndexAttach(Compiler *C, OrvelIndex *index) {
  if (C->index) C->index->owner = nullptr;
  if (index) {
    if (index->owner) index->owner->index = nullptr;
    index->owner = C;
  }
  C->index = index;
}

void IndexBegin(Compiler *C) {
  if (!C->index) return;
  C->index->clear();
  C->index->filling = true;
}

void IndexResolved(Compiler *C) { C->index->resolved = 1; }

/* The raw position, until IndexFinish locates it. */
static OrvelLocation raw(uint32_t pos) {
  // A position above INT32_MAX turns negative here and rawPos casts it back: NOPOS is stored as -1
  // and returns as UINT32_MAX.
  return {nullptr, static_cast<int32_t>(pos), 0, nullptr};
}
static uint32_t rawPos(const OrvelLocation &l) {
  return static_cast<uint32_t>(l.line);
}

void IndexInclude(Compiler *C, uint32_t pos, uint32_t length,
                  const char *name, const char *opened) {
  IndexToken(C, ORVEL_TOKEN_STRING, pos, length);
  OrvelIndex &x = *C->index;
  const char *written = x.keep(name);
  x.includes.push_back({raw(pos), static_cast<int32_t>(length), written,
                        opened ? x.keep(opened) : written, opened ? 1 : 0});
}

int32_t IndexDeclare(Compiler *C, int32_t kind, const char *name,
                     uint32_t pos, const void *symbol, int32_t storage,
                     uint32_t end) {
  OrvelIndex &x = *C->index;
  OrvelDecl d{};
  d.kind = kind;
  d.name = name; /* the tree's text until IndexFinish copies it */
  d.scope = x.scope;
  d.storage = storage;
  d.where = raw(pos);
  d.end = raw(end);
  x.decls.push_back(d);
  x.declSymbol.push_back(symbol);
  // An offset, since `types` may still move as it grows. An external's parameters must all be
  // added before the next external's, or its run would not be contiguous.
  x.typesFrom.push_back(static_cast<uint32_t>(x.types.size()));
  return static_cast<int32_t>(x.decls.size()) - 1;
}

void IndexExternal(Compiler *C, int32_t decl, const char *library,
                   int32_t result, int32_t convention) {
  OrvelDecl &d = C->index->decls[decl];
  d.library = library;
  d.result = result;
  d.convention = convention;
}

void IndexParameter(Compiler *C, int32_t decl, int32_t type) {
  C->index->types.push_back(type);
  C->index->decls[decl].formals++;
}

void IndexScope(Compiler *C, int32_t decl) { C->index->scope = decl; }

void IndexUse(Compiler *C, int32_t kind, uint32_t pos, uint32_t length,
              const void *symbol) {
  OrvelIndex &x = *C->index;
  if (x.mute) return;
  x.uses.push_back({kind, raw(pos), static_cast<int32_t>(length), -1});
  x.useSymbol.push_back(symbol);
}

void IndexMember(Compiler *C, uint32_t pos, const char *name) {
  OrvelIndex &x = *C->index;
  if (x.mute) return;
  // uses.size() is the number that the use pushed by IndexUse will get, so this must come first.
  // The mute test above keeps a name from being recorded without its use.
  x.members.emplace_back(x.uses.size(), name);
  IndexUse(C, ORVEL_USE_MEMBER, pos, static_cast<uint32_t>(std::strlen(name)),
           nullptr);
}

void IndexMute(Compiler *C, bool mute) { C->index->mute = mute; }

namespace {

/* Raw positions to locations, with one copy of each file name. */
struct Locator {
  OrvelIndex &x;
  const SourceMap *m;
  SourceCursor at;
  std::vector<const char *> names; /* by input number */
  std::unordered_map<std::string, const char *> kept;

  OrvelLocation operator()(uint32_t pos) { return (*this)(pos, at); }
  /* With a cursor of the caller's: ends run ahead of the names. */
  OrvelLocation operator()(uint32_t pos, SourceCursor &near) {
    SourceLocation l = LocateNear(m, pos, near);
    return {name(l.line == 0 ? 0 : near.source), l.line, l.column, nullptr};
  }

  const char *name(uint32_t source) {
    // Two caches: by input number here, by text in intern. A file included twice under one name,
    // say as inputs 1 and 3, fills two slots with the same pointer.
    if (source >= names.size()) names.resize(source + 1, nullptr);
    if (!names[source]) names[source] = intern(SourceName(m, source));
    return names[source];
  }

  const char *intern(const char *file) {
    auto it = kept.find(file);
    if (it == kept.end()) it = kept.emplace(file, x.keep(file)).first;
    return it->second;
  }
};

/* Members name the script's method by its name; a string literal that
** names one (o["m"](...)) is no name as written, and goes. While the
** tokens' offsets are raw positions. */
void finishMembers(OrvelIndex &x) {
  if (x.members.empty()) return;
  std::unordered_set<uint32_t> identifiers;
  for (const OrvelToken &t : x.tokens)
    if (t.kind == ORVEL_TOKEN_IDENTIFIER) identifiers.insert(t.offset);
  std::unordered_map<std::string, int32_t> methods;
  for (size_t i = 0; i < x.decls.size(); i++)
    if (x.decls[i].kind == ORVEL_DECL_METHOD && x.declSymbol[i])
      methods.emplace(x.decls[i].name, static_cast<int32_t>(i));
  std::vector<bool> drop(x.uses.size(), false);
  for (const auto &[use, name] : x.members) {
    OrvelUse &u = x.uses[use];
    drop[use] = !identifiers.count(rawPos(u.where));
    auto it = methods.find(name);
    u.decl = it != methods.end() ? it->second : -1;
  }
  // Closes the gaps in place, moving uses and useSymbol together since they are read by the same
  // number later. With use 1 of 0, 1, 2 dropped, use 2 moves to slot 1; the numbers in `members`
  // no longer hold after this.
  size_t kept = 0;
  for (size_t i = 0; i < x.uses.size(); i++)
    if (!drop[i]) {
      x.uses[kept] = x.uses[i];
      x.useSymbol[kept++] = x.useSymbol[i];
    }
  x.uses.resize(kept);
  x.useSymbol.resize(kept);
}

void finishDecls(OrvelIndex &x, Locator &locate) {
  // Must run before the loops below: it matches raw positions, which the loop over uses replaces.
  finishMembers(x);
  /* An event's name is its string literal: the token there has its length. */
  std::unordered_map<uint32_t, int32_t> literals;
  // One event is enough to build the table, as it covers every string token; scripts without
  // events skip the cost.
  for (const OrvelDecl &d : x.decls)
    if (d.kind == ORVEL_DECL_EVENT) {
      for (const OrvelToken &t : x.tokens)
        if (t.kind == ORVEL_TOKEN_STRING) literals.emplace(t.offset, t.length);
      break;
    }
  std::unordered_map<const void *, int32_t> bySymbol;
  bySymbol.reserve(x.decls.size());
  SourceCursor ends;
  for (size_t i = 0; i < x.decls.size(); i++) {
    OrvelDecl &d = x.decls[i];
    uint32_t pos = rawPos(d.where);
    const void *symbol = x.declSymbol[i];
    /* A host name listed twice keeps its first record. */
    if (symbol && !bySymbol.emplace(symbol, static_cast<int32_t>(i)).second)
      symbol = nullptr;
    // The symbol is null here when the declaration came without one or an earlier record already
    // holds it. Events are exempt, as null is normal for them.
    d.duplicate = symbol == nullptr && d.kind != ORVEL_DECL_EVENT;
    bool host = d.kind == ORVEL_DECL_HOST_VARIABLE ||
                d.kind == ORVEL_DECL_HOST_FUNCTION;
    d.length = host ? 0 : static_cast<int32_t>(std::strlen(d.name));
    if (d.kind == ORVEL_DECL_EVENT) {
      auto it = literals.find(pos);
      d.length = it != literals.end() ? it->second : 0;
    }
    d.where = locate(host ? NOPOS : pos);
    d.end = locate(host ? NOPOS : rawPos(d.end), ends);
    d.name = x.keep(d.name);
    if (d.library) d.library = x.keep(d.library);
    // A script declaration's parameter count comes from its formals; an external's was already
    // counted by IndexParameter.
    if (d.kind == ORVEL_DECL_FORMAL && d.scope >= 0) x.decls[d.scope].formals++;
    // `types` grows no more by now, so the pointer holds until the index is cleared or freed.
    if (d.kind == ORVEL_DECL_EXTERNAL) d.types = x.types.data() + x.typesFrom[i];
  }
  for (size_t i = 0; i < x.uses.size(); i++) {
    OrvelUse &u = x.uses[i];
    u.where = locate(rawPos(u.where));
    if (u.kind == ORVEL_USE_MEMBER) continue;
    auto it = bySymbol.find(x.useSymbol[i]);
    // A null symbol is never in the map, so a failed lookup comes out as -1.
    u.decl = it != bySymbol.end() ? it->second : -1;
  }
}

}  // namespace

void IndexFinish(Compiler *C) {
  OrvelIndex *x = C->index;
  if (!x) return;
  // Detached before the filling test, so the request ends here either way and a second call finds
  // nothing to do.
  IndexAttach(C, nullptr);
  /* A cleanup with no compile before it (a host's FinalCleanup) leaves
  ** what the last compile found. */
  if (!x->filling) return;
  x->filling = false;
  Locator locate{*x, &C->sources, {}, {}, {}};
  finishDecls(*x, locate);
  /* Last: until here a token's offset is its raw position. */
  const char *file = nullptr;
  SourceCursor &at = locate.at;
  for (OrvelToken &t : x->tokens) {
    // A token in the same input as the last needs only a subtraction: with base 100 and end 151,
    // position 120 becomes offset 20. The test of `file` sends the first token through OffsetNear,
    // which sets base and end.
    if (file && t.offset >= at.base && t.offset < at.end) {
      t.offset -= at.base;
    } else {
      t.offset = OffsetNear(&C->sources, t.offset, at);
      file = locate.name(at.source);
    }
    t.file = file;
  }
  for (OrvelInclude &i : x->includes) {
    i.where = locate(rawPos(i.where));
    i.file = locate.intern(i.file);
  }
}

int32_t OrvelIndexResolved(const OrvelIndex *index) { return index->resolved; }

// An empty list gives null and a count of 0; `count` itself may be null. The pointer is into the
// index's own storage, good until the next compile clears it or it is freed.
template <typename T>
static const T *records(const std::vector<T> &v, int32_t *count) {
  if (count) *count = static_cast<int32_t>(v.size());
  return v.empty() ? nullptr : v.data();
}

const OrvelDecl *OrvelIndexDecls(const OrvelIndex *index, int32_t *count) {
  return records(index->decls, count);
}
const OrvelUse *OrvelIndexUses(const OrvelIndex *index, int32_t *count) {
  return records(index->uses, count);
}
const OrvelToken *OrvelIndexTokens(const OrvelIndex *index, int32_t *count) {
  return records(index->tokens, count);
}
const OrvelInclude *OrvelIndexIncludes(const OrvelIndex *index,
                                       int32_t *count) {
  return records(index->includes, count);
}
