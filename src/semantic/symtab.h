/* symtab.h: scoped symbol tables, fixed-size chained hash tables with a
** link to the enclosing scope. */
#ifndef ORVEL_SYMTAB_H
#define ORVEL_SYMTAB_H

#include <cstdint>

#include "driver/nameindex.h"

#define HashSize 317

enum { SYMBOL_function = 0, SYMBOL_variable = 1 };

struct SYMBOL {
  char *name; /* borrowed from the tree or a host list entry */
  int32_t kind;
  int32_t external;
  SYMBOL *next;
};

/* Beside the chains, an open-addressed index from name to record: with
** 317 chains for any number of names, a chain scan alone makes a table of
** many names cost a long scan per lookup. */
struct SymbolTable {
  SYMBOL *buckets[HashSize];
  SymbolTable *parent;
  NameIndex<SYMBOL *> index;
};

int Hash(const char *name);
SymbolTable *initSymbolTable();
SymbolTable *scopeSymbolTable(SymbolTable *parent);
SYMBOL *putSymbol(SymbolTable *t, char *name, int32_t kind);
SYMBOL *putSymbol2(SymbolTable *t, char *name, int32_t kind);
SYMBOL *getSymbol(SymbolTable *t, const char *name);
int defSymbol(SymbolTable *t, const char *name);
void cleanupSymbolTable(SymbolTable *t);

#endif
