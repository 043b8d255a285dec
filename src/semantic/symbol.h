/* symbol.h: the declaration and resolution passes. */
#ifndef ORVEL_SYMBOL_H
#define ORVEL_SYMBOL_H

#include "parser/tree.h"

void symSCRIPTCOLLECTION(Compiler *C, NodeId root);
/* The table the declaration pass gave a function or handler: null for a
** duplicate function. */
SymbolTable *tableOf(const Tree &T, NodeId n);

#endif
