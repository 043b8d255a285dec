/* treedump.h: a compact one-line text of a syntax tree, for tests.
**
** Each record is its kind, then "@line" when lines are asked for, then
** ":value" for names and constants, then its children in parentheses; a
** list is "[a b c]" in the order of its next links, and a null child "-".
** FUNCTION is "function:name[formals](body)" ("method:" for methods),
** EVENT "on:name(body)", EXTERNAL "external:name:library(calltype result
** [params])", LVALUE "lv:name" or "lv:name(index)", strings are quoted.
*/
#ifndef ORVEL_TEST_TREEDUMP_H
#define ORVEL_TEST_TREEDUMP_H

#include <string>

#include "parser/tree.h"

std::string dumpTree(const SCRIPTCOLLECTION *root, bool lines = false);

#endif
