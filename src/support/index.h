/* index.h: the index a host asked of this compile (orvel/index.h). The
** scanner and the symbol passes call in here behind a test of the record's
** `index`, so that a compile that asked for none pays that test and
** nothing else.
** Records keep raw source positions while the compile runs; IndexFinish
** turns them into locations before the position tables go. */
#ifndef ORVEL_SUPPORT_INDEX_H
#define ORVEL_SUPPORT_INDEX_H

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "orvel/index.h"
#include "support/compiler.h"

struct OrvelIndex {
  std::vector<OrvelDecl> decls;
  std::vector<OrvelUse> uses;
  std::vector<OrvelToken> tokens;
  std::vector<OrvelInclude> includes;
  std::vector<int32_t> types; /* every external's parameters, in order */
  std::deque<std::string> texts;

  /* While the compile runs, a record's `where.line` (a declaration's
  ** `end.line`, a token's `offset`) holds its raw position; the symbols
  ** that declarations hold and that uses found, each declaration's first
  ** parameter type, and the names that member uses call, wait beside
  ** them. */
  std::vector<const void *> declSymbol, useSymbol;
  std::vector<std::pair<size_t, const char *>> members; /* use, name */
  std::vector<uint32_t> typesFrom;
  int32_t scope = -1;
  bool mute = false;
  int32_t resolved = 0;
  Compiler *owner = nullptr; /* the record it is attached to */
  bool filling = false;      /* a compile began it: its positions are raw */

  /* The vectors keep their room: the next compile of an editor's script
  ** is about as large. */
  void clear() {
    decls.clear();
    uses.clear();
    tokens.clear();
    includes.clear();
    types.clear();
    texts.clear();
    declSymbol.clear();
    useSymbol.clear();
    members.clear();
    typesFrom.clear();
    scope = -1;
    mute = false;
    resolved = 0;
  }
  const char *keep(const char *text) {
    texts.emplace_back(text ? text : "");
    return texts.back().c_str();
  }
};

/* Hand `index` (null: none) to the next compile on C, detaching any other
** index C held. */
void IndexAttach(Compiler *C, OrvelIndex *index);
/* Start the requested index afresh: the compile calls it first. */
void IndexBegin(Compiler *C);
/* Locate every record and resolve every use, and end the request: for
** the cleanup, while the positions still mean something. */
void IndexFinish(Compiler *C);

/* Both symbol passes have run. */
void IndexResolved(Compiler *C);

/* Inline: a scan makes one per token. */
inline void IndexToken(Compiler *C, int32_t kind, uint32_t pos,
                       uint32_t length) {
  C->index->tokens.push_back(
      {kind, nullptr, pos, static_cast<int32_t>(length)});
}
/* `opened` is the name of the file it opened, null when none. */
void IndexInclude(Compiler *C, uint32_t pos, uint32_t length, const char *name,
                  const char *opened);

/* A declaration of the name at `pos`, ending just before `end`;
** `symbol` is the record its table holds for it, null for a duplicate
** and for an event (which declares no name). Returns its number. */
int32_t IndexDeclare(Compiler *C, int32_t kind, const char *name, uint32_t pos,
                     const void *symbol, int32_t storage = 0,
                     uint32_t end = NOPOS);
void IndexExternal(Compiler *C, int32_t decl, const char *library, int32_t result,
                   int32_t convention);
void IndexParameter(Compiler *C, int32_t decl, int32_t type);
/* Declarations and uses from here on are inside `decl` (-1: global). */
void IndexScope(Compiler *C, int32_t decl);
/* A use of the `length`-byte name at `pos`, and what the lookup found
** (null: nothing). */
void IndexUse(Compiler *C, int32_t kind, uint32_t pos, uint32_t length,
              const void *symbol);
/* A call's method named by the string `name` at `pos`: the member of
** o.m(...), or a literal in o["m"](...), which IndexFinish drops (it is
** no name as written). */
void IndexMember(Compiler *C, uint32_t pos, const char *name);
/* While muted, uses are not recorded: an initialiser that weeding's split
** records share is walked once per record. */
void IndexMute(Compiler *C, bool mute);

#endif
