/* scanner.h: the scanner's interface to the pipeline; the parser's is
** the token header (parser/parse.hpp). */
#ifndef ORVEL_SCANNER_H
#define ORVEL_SCANNER_H

#include <cstdint>

#include "support/compiler.h"

/* Scan `length` bytes as the main input, named `name` in source
** locations: from a private copy, or in place when `inPlace` says that the
** block may be written and has two bytes more after them. `loadsInPlace`
** says the same of every block that LoadFile returns. */
void ScannerBegin(Compiler *C, const unsigned char *data, int32_t length,
                  const char *name, bool inPlace = false,
                  bool loadsInPlace = false);
/* Put back the byte that the scanner has over-written in the current
** input for the token being read, before the host may read that input.
** ScannerEnd does it itself. */
void ScannerShowInput(Compiler *C);
/* Release the main input and any include level still open. */
void ScannerEnd(Compiler *C);

#endif
