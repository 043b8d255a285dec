/*
 * Sends errors, notes and warnings to the host through the callbacks in the compile record. The
 * error calls format their text and meet in one function that shows and counts; errorCheck reads
 * only that count. Notes and warnings go through callbacks of their own and leave the count alone.
 */
#include "error.h"

#include <cstdarg>
#include <cstdio>

#include "support/warning.h"

void reportErrorAs(Compiler *C, uint32_t pos, int32_t line, const char *message,
                   const char *detail) {
  // Muting returns before the count too, so a muted pass cannot make errorCheck true. With no
  // showError set, the error still counts.
  if (C->errorsMuted) return;
  if (C->showError) C->showError(C, pos, line, message, detail);
  C->errors++;
}

/* vsnprintf cuts a longer message at 255 bytes: names in messages have no
** length limit. */
static void report(Compiler *C, uint32_t pos, int32_t line, const char *format,
                   va_list args) {
  char buffer[256];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  reportErrorAs(C, pos, line, buffer, buffer);
}

void reportErrorAt(Compiler *C, uint32_t pos, int32_t line, const char *format,
                   ...) {
  va_list args;
  va_start(args, format);
  report(C, pos, line, format, args);
  va_end(args);
}

void reportError(Compiler *C, int32_t line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(C, NOPOS, line, format, args);
  va_end(args);
}

int errorCheck(const Compiler *C) { return C->errors != 0; }

bool notesWanted(const Compiler *C) {
  return !C->errorsMuted && C->notesFollow && C->showNote != nullptr;
}

void reportNote(Compiler *C, uint32_t pos, const char *kind,
                const char *format, ...) {
  if (!notesWanted(C)) return;
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  C->showNote(C, pos, kind, buffer);
}

void reportWarningAt(Compiler *C, uint32_t pos, int kind, const char *format,
                     ...) {
  if (C->showWarning == nullptr) return;
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // `kind` indexes the table unchecked, so it must be a valid entry number.
  C->showWarning(C, pos, kWarnings[kind].name, buffer);
}
