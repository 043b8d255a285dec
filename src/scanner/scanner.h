/* scanner.h: the scanner's interface to the pipeline and the parser. */
#ifndef ORVEL_SCANNER_H
#define ORVEL_SCANNER_H

#include <cstdint>
#include <string>

extern int32_t commentDepth;
extern int32_t include_stack_ptr;
extern uint32_t BufferSize;

/* Scan a private copy of `length` bytes as the main input, named `name`
** in source locations. */
void ScannerBegin(const unsigned char *data, int32_t length,
                  const char *name);
/* Release the main input and any include level still open. */
void ScannerEnd();

int yylex();
/* The last token's text as written, when its input is still being read
** (a syntax error names it); empty otherwise and at the end of input. */
std::string TokenText();

#endif
