/* opcode.h: code generation, from the checked tree to the image. */
#ifndef ORVEL_OPCODE_H
#define ORVEL_OPCODE_H

#include <cstdint>

#include "parser/tree.h"

/* Build the image (malloc'ed, the caller's) and store its size. */
unsigned char *opcodeSCRIPTCOLLECTION(SCRIPTCOLLECTION *s, const char *name,
                                      uint32_t *size);

/* The top-level passes, each over the whole list, in this order. */
void opcodeTOPLEVELstms(TOPLEVEL *t);
void opcodeTOPLEVELfuncs(TOPLEVEL *t);
void opcodeTOPLEVELevents(TOPLEVEL *t);
void opcodeTOPLEVELexternals(TOPLEVEL *t);

void opcodeFUNCTION(FUNCTION *f);
void opcodeEVENT(EVENT *e);
void opcodeEXTERNAL(EXTERNAL *e);
int32_t GetExternalType(EXT_TYPE *t);
int32_t GetCallType(CALL_TYPE *t);

void opcodeSTM(STM *s, int in_event);
void opcodeDECL(DECL *d);
void opcodeTYPE(TYPE *t);
void opcodeFORINIT(FORINIT *f);
void opcodeEXP(EXP *e, int want_value);
void opcodeLVALUE(LVALUE *l);

#endif
