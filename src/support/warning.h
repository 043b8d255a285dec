/* warning.h: the warnings a compile can report, by name. A host decides
** which of them to show; the compile reports them all. */
#ifndef ORVEL_WARNING_H
#define ORVEL_WARNING_H

#include <cstring>

enum WarningKind {
  WARN_unused_value,
  WARN_argument_count,
  WARN_unreachable_code,
  WARN_overflow,
  WARN_string_nul,
  WARN_unused_variable,
  WARN_COUNT
};

struct WarningInfo {
  const char *name;
  bool byDefault; /* shown without -Wall */
};

constexpr WarningInfo kWarnings[WARN_COUNT] = {
    {"unused-value", true},  {"argument-count", true},
    {"unreachable-code", true}, {"overflow", true},
    {"string-nul", true},    {"unused-variable", false},
};

/* The kind named `name`, or WARN_COUNT. */
inline int WarningByName(const char *name) {
  int k = 0;
  while (k < WARN_COUNT && std::strcmp(kWarnings[k].name, name) != 0) k++;
  return k;
}

#endif
