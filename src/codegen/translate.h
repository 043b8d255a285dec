/* translate.h: code generation, from the checked tree to the image. */
#ifndef ORVEL_TRANSLATE_H
#define ORVEL_TRANSLATE_H

#include <cstdint>

#include "parser/tree.h"

/* Build the image (malloc'ed, the caller's) and store its size. */
unsigned char *opcodeSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s,
                                      const char *name, uint32_t *size);

/* The top-level passes, each over the whole list, in this order. */
void opcodeTOPLEVELstms(Compiler *C, TOPLEVEL *t);
void opcodeTOPLEVELfuncs(Compiler *C, TOPLEVEL *t);
void opcodeTOPLEVELevents(Compiler *C, TOPLEVEL *t);
void opcodeTOPLEVELexternals(Compiler *C, TOPLEVEL *t);

void opcodeFUNCTION(Compiler *C, FUNCTION *f);
void opcodeEVENT(Compiler *C, EVENT *e);
void opcodeEXTERNAL(Compiler *C, EXTERNAL *e);
int32_t GetExternalType(EXT_TYPE *t);
int32_t GetCallType(CALL_TYPE *t);

void opcodeSTM(Compiler *C, STM *s, int in_event);
void opcodeDECL(Compiler *C, DECL *d);
void opcodeTYPE(Compiler *C, TYPE *t);
void opcodeFORINIT(Compiler *C, FORINIT *f);
void opcodeEXP(Compiler *C, EXP *e, int want_value);
void opcodeLVALUE(Compiler *C, LVALUE *l);

#endif
