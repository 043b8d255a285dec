/* scanner.h: the scanner's interface to the pipeline and the parser. */
#ifndef ORVEL_SCANNER_H
#define ORVEL_SCANNER_H

#include <cstdint>

extern int32_t commentDepth;
extern int32_t include_stack_ptr;
extern uint32_t BufferSize;

/* Scan a private copy of `length` bytes as the main input. */
void ScannerBegin(const unsigned char *data, int32_t length);
/* Release the main input and any include level still open. */
void ScannerEnd();

int yylex();

#endif
