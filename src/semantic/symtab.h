/* symtab.h: scoped symbol tables: an index from name to record, with a
** link to the enclosing scope. */
#ifndef ORVEL_SYMTAB_H
#define ORVEL_SYMTAB_H

#include <cstdint>

#include "support/compiler.h"
#include "support/nameindex.h"

enum { SYMBOL_function = 0, SYMBOL_variable = 1 };

struct SYMBOL {
  char *name; /* borrowed from the tree or a host list entry */
  int32_t kind;
  int32_t external;
};

/* Open addressing keeps a lookup short however many names a table holds.
** Tables and records live in the compile's arena until FinalCleanup. */
struct SymbolTable {
  SymbolTable *parent;
  NameIndex<SYMBOL *> index;
};

SymbolTable *initSymbolTable(Compiler *C);
SymbolTable *scopeSymbolTable(Compiler *C, SymbolTable *parent);
/* Enter a script's own name, or one whose code lies outside the script
** (a host name, an external function); a name already there keeps its
** record. */
SYMBOL *putSymbol(Compiler *C, SymbolTable *t, char *name, int32_t kind);
SYMBOL *putExternalSymbol(Compiler *C, SymbolTable *t, char *name,
                          int32_t kind);
SYMBOL *getSymbol(SymbolTable *t, const char *name);
int defSymbol(SymbolTable *t, const char *name);

#endif
