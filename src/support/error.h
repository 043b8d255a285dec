/* error.h: error reporting and the line counter shared by every pass. */
#ifndef ORVEL_ERROR_H
#define ORVEL_ERROR_H

#include <cstdint>

extern int32_t lineno;
extern int32_t errors;
/* While set, errors are neither shown nor counted: a pass that runs only
** to fill the index. */
extern bool errorsMuted;

/* MinGW builds format with its own printf, which the gnu_printf check
** describes. */
#if defined(__MINGW32__)
#define ORVEL_PRINTF_FORMAT(f) __attribute__((format(gnu_printf, f, f + 1)))
#elif defined(__GNUC__)
#define ORVEL_PRINTF_FORMAT(f) __attribute__((format(printf, f, f + 1)))
#else
#define ORVEL_PRINTF_FORMAT(f)
#endif

/* Count an error and show it: Error gets `line` and the message, ErrorAt
** (in its place when set) also where `pos` is (driver/location.h). */
void reportErrorAt(uint32_t pos, int32_t line, const char *format, ...)
    ORVEL_PRINTF_FORMAT(3);
/* An error with no place in the source. */
void reportError(int32_t line, const char *format, ...) ORVEL_PRINTF_FORMAT(2);
/* An error that ErrorAt shows with a text of its own. */
void reportErrorAs(uint32_t pos, int32_t line, const char *message,
                   const char *detail);
int errorCheck();
/* Show a warning through Warning, when set, at `pos`; never counted, and
** it changes nothing else of the compile. `kind` is a WarningKind. */
void reportWarningAt(uint32_t pos, int kind, const char *format, ...)
    ORVEL_PRINTF_FORMAT(3);

#endif
