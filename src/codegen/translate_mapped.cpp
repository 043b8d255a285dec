/* translate_mapped.cpp: translation built a second time, noting for a
** debug map where each node's code starts. Only a compile that asks for a
** map runs it. Its functions of translate.h take other names here, so
** that both builds link into one program. */
#define ORVEL_TRANSLATE_MAPPED
#define opcodeSCRIPTCOLLECTION mapped_opcodeSCRIPTCOLLECTION
#define opcodeFUNCTION mapped_opcodeFUNCTION
#define opcodeEVENT mapped_opcodeEVENT
#define opcodeEXTERNAL mapped_opcodeEXTERNAL
#define GetExternalType mapped_GetExternalType
#define GetCallType mapped_GetCallType
#define opcodeSTM mapped_opcodeSTM
#define opcodeDECL mapped_opcodeDECL
#define opcodeTYPE mapped_opcodeTYPE
#define opcodeFORINIT mapped_opcodeFORINIT
#define opcodeEXP mapped_opcodeEXP
#define opcodeLVALUE mapped_opcodeLVALUE
#include "codegen/translate.cpp"
