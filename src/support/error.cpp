#include "error.h"

#include <cstdarg>
#include <cstdio>

#include "orvel/orvel.h"
#include "support/location.h"
#include "support/warning.h"

int32_t lineno = 0;
int32_t errors = 0;
bool errorsMuted = false;

void reportErrorAs(uint32_t pos, int32_t line, const char *message,
                   const char *detail) {
  if (errorsMuted) return;
  if (callbacks.ErrorAt) {
    OrvelLocation where = LocateSource(pos);
    callbacks.ErrorAt(ExtData, &where, line, detail);
  } else if (callbacks.Error) {
    callbacks.Error(ExtData, line, message);
  }
  errors++;
}

/* vsnprintf cuts a longer message at 255 bytes: names in messages have no
** length limit. */
static void report(uint32_t pos, int32_t line, const char *format,
                   va_list args) {
  char buffer[256];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  reportErrorAs(pos, line, buffer, buffer);
}

void reportErrorAt(uint32_t pos, int32_t line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(pos, line, format, args);
  va_end(args);
}

void reportError(int32_t line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(NOPOS, line, format, args);
  va_end(args);
}

int errorCheck() { return errors != 0; }

void reportWarningAt(uint32_t pos, int kind, const char *format, ...) {
  if (callbacks.Warning == nullptr) return;
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  OrvelLocation where = LocateSource(pos);
  callbacks.Warning(ExtData, &where, kWarnings[kind].name, buffer);
}
