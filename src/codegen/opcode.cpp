/* opcode.cpp: code generation. (stub) */
#include "codegen/opcode.h"

int32_t buffer_size = 0;

unsigned char *opcodeSCRIPTCOLLECTION(SCRIPTCOLLECTION *, const char *,
                                      uint32_t *size) {
  if (size) *size = 0;
  return nullptr;
}
