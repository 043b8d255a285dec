/* records.h: how code inside the process (the tests, the fuzzer) reaches
** the compile records. Internal: not part of the host interface. */
#ifndef ORVEL_RECORDS_H
#define ORVEL_RECORDS_H

#include "support/compiler.h"

/* The record behind the host globals, with the globals read into it. */
Compiler *DefaultCompiler();
/* FinalCleanup for any record. */
void CompilerCleanup(Compiler *C);

#endif
