/*
** walk.h: the one iteration over the tree's long chains. Statement
** sequences lean left on `first` and operator chains on `left`, and either
** can be a million records deep, far deeper than the machine stack. Every
** pass walks them here, in source order: enter each spine record top-down,
** then the bottom record (the first one off the spine, possibly null),
** then leave each spine record bottom-up. The spine waits on the compile
** record's one stack, which nested walks share (each pops down to the
** height it found), so a walk allocates nothing once the stack has grown.
*/
#ifndef ORVEL_WALK_H
#define ORVEL_WALK_H

#include <cstddef>
#include <vector>

#include "parser/tree.h"

template <typename T> bool onSpine(const T *r) { return spineKind(r, r->kind); }
inline STM *spineNext(const STM *s) { return s->val.sequence.first; }
inline EXP *spineNext(const EXP *e) { return e->val.binary.left; }

/* A million-long chain should not keep the stack's memory past a compile. */
void ReleaseSpineStack(Compiler *C);

struct NoEnter {
  template <typename T> void operator()(T *) const {}
};

template <typename T, typename Bottom, typename Leave, typename Enter = NoEnter>
void walkSpine(Compiler *C, T *top, Bottom bottom, Leave leave,
               Enter enter = Enter()) {
  std::vector<void *> &spineStack = C->spineStack;
  std::size_t base = spineStack.size();
  T *x = top;
  for (; x && onSpine(x); x = spineNext(x)) {
    enter(x);
    spineStack.push_back(x);
  }
  bottom(x);
  while (spineStack.size() > base) {
    T *r = static_cast<T *>(spineStack.back());
    spineStack.pop_back();
    leave(r);
  }
}

#endif
