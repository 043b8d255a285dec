/* records.h: how code inside the process (the tests, the fuzzer, the
** formatter) reaches the compile records. Internal: not part of the host
** interface. */
#ifndef ORVEL_RECORDS_H
#define ORVEL_RECORDS_H

#include "support/compiler.h"

/* The record behind the host globals, with the globals read into it. */
Compiler *DefaultCompiler();
/* FinalCleanup for any record. */
void CompilerCleanup(Compiler *C);

/* An option bit beside orvel.h's: the compile stops after the parse and
** returns no image. Errors reported then are the scanner's and the
** parser's. */
#define ORVEL_PARSE_ONLY 0x80000000u

#endif
