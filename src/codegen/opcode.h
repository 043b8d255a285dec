/* opcode.h: code generation, from the checked tree to the image. */
#ifndef ORVEL_OPCODE_H
#define ORVEL_OPCODE_H

#include <cstdint>

#include "parser/tree.h"

extern int32_t buffer_size;

/* Build the image (malloc'ed, the caller's) and store its size. */
unsigned char *opcodeSCRIPTCOLLECTION(SCRIPTCOLLECTION *s, const char *name,
                                      uint32_t *size);

#endif
