/* symtab.h: scoped symbol tables: an index from interned name to record,
** with a link to the enclosing scope. */
#ifndef ORVEL_SYMTAB_H
#define ORVEL_SYMTAB_H

#include <cstdint>

#include "support/compiler.h"

enum { SYMBOL_function = 0, SYMBOL_variable = 1 };

struct SYMBOL {
  const char *name; /* the interned text */
  int32_t kind;
  int32_t external;
  uint32_t pos; /* of its declaration, for notes; NOPOS for a host name */
  bool read;    /* for the warnings: a use reads the variable */
};

/* Open addressing on the name's id keeps a lookup short however many
** names a table holds. Tables and records live in the compile's arena
** until FinalCleanup. */
struct SymbolSlot {
  uint32_t name; /* 0 in an empty slot */
  SYMBOL *symbol;
};
struct SymbolTable {
  SymbolTable *parent;
  SymbolSlot *slots; /* capacity slots, a power of two; null while empty */
  uint32_t capacity, count;
};

SymbolTable *initSymbolTable(Compiler *C);
SymbolTable *scopeSymbolTable(Compiler *C, SymbolTable *parent);
/* Enter a script's own name, or one whose code lies outside the script
** (a host name, an external function); a name already there keeps its
** record. */
SYMBOL *putSymbol(Compiler *C, SymbolTable *t, uint32_t name, int32_t kind);
SYMBOL *putExternalSymbol(Compiler *C, SymbolTable *t, uint32_t name,
                          int32_t kind);
/* The record of the name in the table or the ones around it; null when
** none holds it, and for no table. */
SYMBOL *getSymbol(const SymbolTable *t, uint32_t name);
int defSymbol(const SymbolTable *t, uint32_t name);
/* Calls f(name id, record) for every name of the table itself. */
template <typename F> void eachSymbol(const SymbolTable *t, F f) {
  for (uint32_t i = 0; i < t->capacity; i++)
    if (t->slots[i].name) f(t->slots[i].name, t->slots[i].symbol);
}

#endif
