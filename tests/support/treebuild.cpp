/*
 * Builds tree nodes in the default compiler's arena and links them through their own next fields,
 * so a node can be in one list at a time.
 */
#include "support/treebuild.h"

#include <cstring>

#include "support/memory.h"

char *S(const char *text) {
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(Malloc(&C->arena, static_cast<uint32_t>(n)));
  std::memcpy(copy, text, n);
  return copy;
}

LVALUE *lv(const char *name) { return makeLVALUEid(C, S(name), nullptr); }

EXP *var(const char *name) { return makeEXPlvalue(C, lv(name)); }

EXP *list(std::initializer_list<EXP *> items) {
  EXP *head = nullptr, **tail = &head;
  for (EXP *e : items) {
    *tail = e;
    tail = &e->next;
  }
  return head;
}

// Three statements a, b, c become ((a b) c); a single one is returned unwrapped, and none gives
// null.
STM *seq(std::initializer_list<STM *> stms) {
  STM *s = nullptr;
  for (STM *x : stms) s = s ? makeSTMsequence(C, s, x) : x;
  return s;
}

TOPLEVEL *items(std::initializer_list<TOPLEVEL *> tops) {
  TOPLEVEL *head = nullptr, **tail = &head;
  for (TOPLEVEL *t : tops) {
    *tail = t;
    tail = &t->next;
  }
  return head;
}
