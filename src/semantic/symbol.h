/* symbol.h: the declaration and resolution passes. */
#ifndef ORVEL_SYMBOL_H
#define ORVEL_SYMBOL_H

#include "parser/tree.h"

void symSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s);

#endif
