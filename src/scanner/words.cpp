/* words.cpp: the language's reserved words for hosts (orvel/index.h). The
** scanner's rules in lex.l spell the same list; a test holds the two
** together. */
#include "format/types.h"
#include "orvel/index.h"

namespace {
const char *const keywords[] = {
    "if",     "else",   "while",    "for",       "switch",   "case",
    "default", "return", "break;",  "continue;", "function", "method",
    "on",     "external", "var",    "global",    "const",    "new",
    "null",   "true",   "false",    "bool",      "int",      "long",
    "short",  "byte",   "string",   "float",     "double",   "membuffer",
    "stdcall", "cdecl", "thiscall"};
}

const char *OrvelTypeName(int32_t type) {
  return type >= 0 && type < 8 ? typeName[type] : nullptr;
}

const char *const *OrvelKeywords(int32_t *count) {
  if (count) *count = static_cast<int32_t>(sizeof keywords / sizeof *keywords);
  return keywords;
}
