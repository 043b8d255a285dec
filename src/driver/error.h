/* error.h: error reporting and the line counter shared by every pass. */
#ifndef ORVEL_ERROR_H
#define ORVEL_ERROR_H

#include <cstdint>

extern int32_t lineno;
extern int32_t errors;

/* MinGW builds format with its own printf, which the gnu_printf check
** describes. */
#if defined(__MINGW32__)
#define ORVEL_PRINTF_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
#define ORVEL_PRINTF_FORMAT __attribute__((format(printf, 2, 3)))
#else
#define ORVEL_PRINTF_FORMAT
#endif

void reportError(int32_t line, const char *format, ...) ORVEL_PRINTF_FORMAT;
int errorCheck();
void yyerror(const char *message);

#endif
