/* translate.h: translation of the tree into instructions. */
#ifndef ORVEL_TRANSLATE_H
#define ORVEL_TRANSLATE_H

#include <cstdint>

#include "parser/tree.h"

/* The whole image, its size in *size. */
unsigned char *opcodeSCRIPTCOLLECTION(Compiler *C, NodeId root,
                                      const char *name, uint32_t *size);
void opcodeFUNCTION(Compiler *C, NodeId f);
void opcodeEVENT(Compiler *C, NodeId e);
void opcodeEXTERNAL(Compiler *C, NodeId e);
/* An external's type and convention as the image has them. */
int32_t GetExternalType(uint32_t t);
int32_t GetCallType(uint32_t t);
void opcodeSTM(Compiler *C, NodeId s, int in_event);
void opcodeDECL(Compiler *C, NodeId d);
void opcodeTYPE(Compiler *C, TYPEKind t, int32_t line);
void opcodeFORINIT(Compiler *C, List inits);
void opcodeEXP(Compiler *C, NodeId e, int want_value);
void opcodeLVALUE(Compiler *C, NodeId assignment);

#endif
