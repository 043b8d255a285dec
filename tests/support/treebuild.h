/* treebuild.h: small builders for tests that make trees by hand, the way
** the parser makes them (lists in source order, left-leaning sequences). */
#ifndef ORVEL_TEST_TREEBUILD_H
#define ORVEL_TEST_TREEBUILD_H

#include <initializer_list>

#include "parser/tree.h"

#include "support/host.h"

/* A text the tree owns. */
char *S(const char *text);
EXP *var(const char *name);
LVALUE *lv(const char *name);
EXP *list(std::initializer_list<EXP *> items);
STM *seq(std::initializer_list<STM *> stms);
TOPLEVEL *items(std::initializer_list<TOPLEVEL *> tops);

#endif
