/* symtab.cpp: scoped symbol tables. A table holds each name at most once,
** in an index from name to record, and a link to its enclosing table. */
#include "semantic/symtab.h"

#include "support/memory.h"

SymbolTable *initSymbolTable(Compiler *C) {
  SymbolTable *t =
      static_cast<SymbolTable *>(Malloc(&C->arena, sizeof(SymbolTable)));
  t->parent = nullptr;
  initNameIndex(&t->index);
  return t;
}

SymbolTable *scopeSymbolTable(Compiler *C, SymbolTable *parent) {
  SymbolTable *t = initSymbolTable(C);
  t->parent = parent;
  return t;
}

static SYMBOL *findSymbol(SymbolTable *t, const char *name, uint32_t h) {
  SYMBOL **s = findName(&t->index, name, h);
  return s ? *s : nullptr;
}

/* An existing record is returned as it is: kind and external stay. */
static SYMBOL *addSymbol(Compiler *C, SymbolTable *t, char *name, int32_t kind,
                         int32_t external) {
  uint32_t h = NameHash(name);
  SYMBOL *s = findSymbol(t, name, h);
  if (s) return s;
  s = static_cast<SYMBOL *>(Malloc(&C->arena, sizeof(SYMBOL)));
  s->name = name;
  s->kind = kind;
  s->external = external;
  addName(&C->arena, &t->index, name, h, s);
  return s;
}

SYMBOL *putSymbol(Compiler *C, SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(C, t, name, kind, 0);
}

SYMBOL *putExternalSymbol(Compiler *C, SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(C, t, name, kind, 1);
}

SYMBOL *getSymbol(SymbolTable *t, const char *name) {
  uint32_t h = NameHash(name);
  for (; t; t = t->parent) {
    SYMBOL *s = findSymbol(t, name, h);
    if (s) return s;
  }
  return nullptr;
}

int defSymbol(SymbolTable *t, const char *name) {
  return findSymbol(t, name, NameHash(name)) != nullptr;
}
