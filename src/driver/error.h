/* error.h: error reporting and the line counter shared by every pass. */
#ifndef ORVEL_ERROR_H
#define ORVEL_ERROR_H

#include <cstdint>

extern int32_t lineno;
extern int32_t errors;

void reportError(int32_t line, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
int errorCheck();
void yyerror(const char *message);

#endif
