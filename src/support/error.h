/* error.h: error reporting, shared by every pass. */
#ifndef ORVEL_ERROR_H
#define ORVEL_ERROR_H

#include <cstdint>

#include "support/compiler.h"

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
** (in its place when set) also where `pos` is (support/location.h). */
void reportErrorAt(Compiler *C, uint32_t pos, int32_t line, const char *format,
                   ...) ORVEL_PRINTF_FORMAT(4);
/* An error with no place in the source. */
void reportError(Compiler *C, int32_t line, const char *format, ...)
    ORVEL_PRINTF_FORMAT(3);
/* An error that ErrorAt shows with a text of its own. */
void reportErrorAs(Compiler *C, uint32_t pos, int32_t line, const char *message,
                   const char *detail);
int errorCheck(const Compiler *C);
/* What belongs to the error or warning just shown, when its host hears
** notes: `kind` "note" (a message at `pos`), "fix-it" (the text to insert
** at `pos`) or "replace" (the text for the name at `pos`). */
void reportNote(Compiler *C, uint32_t pos, const char *kind,
                const char *format, ...) ORVEL_PRINTF_FORMAT(4);
/* Whether a note now would reach the host: what costs to find is looked
** for only then. */
bool notesWanted(const Compiler *C);
/* Show a warning at `pos`, when the host takes warnings; never counted,
** and it changes nothing else of the compile. `kind` is a WarningKind. */
void reportWarningAt(Compiler *C, uint32_t pos, int kind, const char *format,
                     ...) ORVEL_PRINTF_FORMAT(4);

#endif
