/* cleanup.h: release of the syntax tree and the tables hung on it. */
#ifndef ORVEL_CLEANUP_H
#define ORVEL_CLEANUP_H

#include "parser/tree.h"

void cleanupSCRIPTCOLLECTION(SCRIPTCOLLECTION *s);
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
