/* treedump.h: a compact one-line text of a syntax tree, for tests.
**
** Each node is its kind, then "@line" when lines are asked for, then
** ":value" for names and constants, then its children in parentheses; a
** list is "[a b c]", a statement list its statements apart by spaces, and
** a missing child or empty statement list "-". A function is
** "function(function:name[formals](body))" ("method:" for methods), a
** handler "event(on:name(body))", an external "external(external:name:
** library(calltype result [params]))", a for's initialisers "fdecl(...)"
** and "fexp(...)", a variable use or target "lv:name" or "lv:name(index)",
** strings quoted.
*/
#ifndef ORVEL_TEST_TREEDUMP_H
#define ORVEL_TEST_TREEDUMP_H

#include <string>

#include "parser/tree.h"

/* The tree of C's last parse; "null" when it has no root. */
std::string dumpTree(const Tree &T, bool lines = false);

#endif
