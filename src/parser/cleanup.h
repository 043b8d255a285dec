/* cleanup.h: release of pieces of the syntax tree that the parser drops. */
#ifndef ORVEL_CLEANUP_H
#define ORVEL_CLEANUP_H

#include "parser/tree.h"

void cleanupTOPLEVEL(TOPLEVEL *t);
void cleanupFUNCTION(FUNCTION *f);
void cleanupEVENT(EVENT *e);
void cleanupEXTERNAL(EXTERNAL *e);
void cleanupEXT_TYPE(EXT_TYPE *t);
void cleanupTYPE(TYPE *t);
void cleanupDECL(DECL *d);
void cleanupFORINIT(FORINIT *f);
void cleanupCASE(CASE *c);
void cleanupSTM(STM *s);
void cleanupIDENTIFIER(IDENTIFIER *i);
void cleanupEXP(EXP *e);
void cleanupLVALUE(LVALUE *l);

#endif
