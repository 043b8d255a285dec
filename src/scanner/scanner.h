/* scanner.h: the scanner's interface to the pipeline; the parser's is
** the token header (parser/parse.hpp). */
#ifndef ORVEL_SCANNER_H
#define ORVEL_SCANNER_H

#include <cstdint>

#include "support/compiler.h"

/* Scan a private copy of `length` bytes as the main input, named `name`
** in source locations. */
void ScannerBegin(Compiler *C, const unsigned char *data, int32_t length,
                  const char *name);
/* Release the main input and any include level still open. */
void ScannerEnd(Compiler *C);

#endif
