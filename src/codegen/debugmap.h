/* debugmap.h: the debug map that translation's MapRecord turns into, in
** the format of include/orvel/debugmap.h. */
#ifndef ORVEL_CODEGEN_DEBUGMAP_H
#define ORVEL_CODEGEN_DEBUGMAP_H

#include <cstdint>

#include "support/compiler.h"

/* Ask the next translation on C to note what a debug map needs. */
void BeginDebugMap(Compiler *C);
/* The map of `image` from what translation noted, into C->code->mapBytes
** (malloc'd); call before the sources are reset. Ends the record. */
void FinishDebugMap(Compiler *C, const unsigned char *image,
                    uint32_t image_size);
/* Drop a record that is not needed any more (after a failed compile). */
void EndDebugMap(Compiler *C);

#endif
