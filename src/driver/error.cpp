#include "error.h"

#include <cstdarg>
#include <cstdio>

#include "orvel/orvel.h"

int32_t lineno = 0;
int32_t errors = 0;

void reportError(int32_t line, const char *format, ...) {
  /* vsnprintf cuts a longer message at 255 bytes: names in messages have
  ** no length limit. */
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (callbacks.Error) callbacks.Error(ExtData, line, buffer);
  errors++;
}

int errorCheck() { return errors != 0; }

void yyerror(const char *) { reportError(lineno, "syntax error"); }
