/* treehook.h: how a tool inside the process (the language server) sees the
** tree of a compile. Internal: not part of the host interface. */
#ifndef ORVEL_TREEHOOK_H
#define ORVEL_TREEHOOK_H

struct SCRIPTCOLLECTION;

/* When set, CompileBuffer calls it once per compile whose parse built a
** tree, after the last pass that ran (success or not: a later pass may not
** have run) and before FinalCleanup releases the tree. The tree, its texts
** and its positions are valid only during the call; the hook must not
** change the tree nor start a compile. */
extern void (*TreeReady)(SCRIPTCOLLECTION *root);

#endif
