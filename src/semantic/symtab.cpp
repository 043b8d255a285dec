/* symtab.cpp: scoped symbol tables. A table holds 317 chains, newest
** record first, and a link to its enclosing table. Lookups go through the
** index beside the chains; since a name is at most once in a table, the
** index finds exactly the record that a scan of its chain would. */
#include "semantic/symtab.h"

#include "driver/memory.h"

/* Bytes count as signed: names with bytes from 0x80 up land in the same
** buckets on every build. Unsigned arithmetic gives the wrap-around. */
int Hash(const char *name) {
  uint32_t h = 0;
  for (const char *p = name; *p; p++)
    h = h * 2 + static_cast<uint32_t>(static_cast<int32_t>(
                    static_cast<signed char>(*p)));
  return static_cast<int>(h % HashSize);
}

SymbolTable *initSymbolTable() {
  SymbolTable *t = static_cast<SymbolTable *>(Malloc(sizeof(SymbolTable)));
  for (int i = 0; i < HashSize; i++) t->buckets[i] = nullptr;
  t->parent = nullptr;
  initNameIndex(&t->index);
  return t;
}

SymbolTable *scopeSymbolTable(SymbolTable *parent) {
  SymbolTable *t = initSymbolTable();
  t->parent = parent;
  return t;
}

static SYMBOL *findSymbol(SymbolTable *t, const char *name, uint32_t h) {
  SYMBOL **s = findName(&t->index, name, h);
  return s ? *s : nullptr;
}

/* An existing record is returned as it is: kind and external stay. */
static SYMBOL *addSymbol(SymbolTable *t, char *name, int32_t kind,
                         int32_t external) {
  uint32_t h = NameHash(name);
  SYMBOL *s = findSymbol(t, name, h);
  if (s) return s;
  s = static_cast<SYMBOL *>(Malloc(sizeof(SYMBOL)));
  s->name = name;
  s->kind = kind;
  s->external = external;
  int i = Hash(name);
  s->next = t->buckets[i];
  t->buckets[i] = s;
  addName(&t->index, name, h, s);
  return s;
}

SYMBOL *putSymbol(SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(t, name, kind, 0);
}

SYMBOL *putSymbol2(SymbolTable *t, char *name, int32_t kind) {
  return addSymbol(t, name, kind, 1);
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

/* Names are borrowed and the parent hangs elsewhere: neither is freed. */
void cleanupSymbolTable(SymbolTable *t) {
  if (t == nullptr) return;
  for (int i = 0; i < HashSize; i++) {
    SYMBOL *s = t->buckets[i];
    while (s) {
      SYMBOL *next = s->next;
      Free(s);
      s = next;
    }
  }
  freeNameIndex(&t->index);
  Free(t);
}
