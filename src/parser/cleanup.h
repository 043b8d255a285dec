/* cleanup.h: release of pieces of the syntax tree that the parser drops. */
#ifndef ORVEL_CLEANUP_H
#define ORVEL_CLEANUP_H

#include "parser/tree.h"

/* Frees dropped tree records into C->arena along with the names and subtrees they own. Types with
   a next link go as a whole list; only the TYPE, FUNCTION, EVENT, EXTERNAL, STM and LVALUE calls
   take a single record. */
void cleanupTOPLEVEL(Compiler *C, TOPLEVEL *t);
void cleanupFUNCTION(Compiler *C, FUNCTION *f);
void cleanupEVENT(Compiler *C, EVENT *e);
void cleanupEXTERNAL(Compiler *C, EXTERNAL *e);
void cleanupEXT_TYPE(Compiler *C, EXT_TYPE *t);
void cleanupTYPE(Compiler *C, TYPE *t);
void cleanupDECL(Compiler *C, DECL *d);
void cleanupFORINIT(Compiler *C, FORINIT *f);
void cleanupCASE(Compiler *C, CASE *c);
void cleanupSTM(Compiler *C, STM *s);
void cleanupIDENTIFIER(Compiler *C, IDENTIFIER *i);
void cleanupEXP(Compiler *C, EXP *e);
void cleanupLVALUE(Compiler *C, LVALUE *l);

#endif
