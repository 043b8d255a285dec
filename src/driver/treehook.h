/* treehook.h: how a tool inside the process (the language server, the
** tests) sees the tree of a compile and reaches the compile records.
** Internal: not part of the host interface. */
#ifndef ORVEL_TREEHOOK_H
#define ORVEL_TREEHOOK_H

#include "orvel/orvel.h"
#include "support/compiler.h"

struct SCRIPTCOLLECTION;

/* When set, a compile on `h` calls `hook` once per compile whose parse
** built a tree, with the compile record, after the last pass that ran (success
*or not: a later
** pass may not have run) and before the cleanup releases the tree. The
** tree, its texts and its positions are valid only during the call; the
** hook must not change the tree nor start a compile on `h`. */
void OrvelSetTreeHook(OrvelCompiler *h,
                      void (*hook)(void *data, Compiler *C,
                                   SCRIPTCOLLECTION *root),
                      void *data);

/* The record behind the host globals, with the globals read into it. */
Compiler *DefaultCompiler();
/* FinalCleanup for any record. */
void CompilerCleanup(Compiler *C);

#endif
