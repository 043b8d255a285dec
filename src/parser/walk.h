/*
** walk.h: the one walk over the tree, made from the children kinds.h
** declares. A visitor's enter(n) runs before a node's children and
** returns whether to visit them (false: skipped, or taken over by the
** visitor, which may walk them itself); leave(n) runs after them, for
** every node entered with true. Statement lists are loops, and operator
** chains, which lean left as deep as they are long, keep their spine on
** the compile record's stack, not the machine's. Nested walks share that
** stack, each popping down to the height it found, so a walk allocates
** nothing once the stack has grown.
*/
#ifndef ORVEL_WALK_H
#define ORVEL_WALK_H

#include <cstddef>
#include <vector>

#include "parser/tree.h"

/* A million-long chain should not keep the stack's memory past a compile. */
void ReleaseWalkStack(Compiler *C);

template <typename V> void walk(Compiler *C, NodeId top, V &v);

#define WALK_NODE(w) \
  if (NodeId c = (w)) walk(C, c, v);
#define WALK_LIST(w) \
  for (NodeId c : listAt(T, w)) walk(C, c, v);
#define WALK_NAME(w)
#define WALK_VALUE(w)
#define WALK_VALUES(w)
#define WALK_CASE(R, name, value) \
  break;                          \
  case NODE_KIND(R, name):
#define WALK_FIELD(R, name, TYPE, field, WHERE) \
  WALK_##TYPE(fieldWord(T, n, WHERE_##WHERE))

/* The walk's hot path, inlined into each pass's walk: enter, leave and
** walkOne. What a pass does at a node goes apart (WALK_APART), out of the
** walk's frame, which every level of nesting takes again. */
#define WALK_INLINE __attribute__((always_inline)) inline
#define WALK_APART __attribute__((noinline))

/* One node that is not an operator, its children in the order kinds.h
** gives them. */
template <typename V>
WALK_INLINE void walkOne(Compiler *C, const Tree &T, NodeId n, V &v) {
  if (!v.enter(n)) return;
  switch (T.kind[n]) {
    default:
      break;
      ALL_NODE_KINDS(WALK_CASE, WALK_FIELD)
      break;
  }
  v.leave(n);
}

/* An operator chain leans left, as deep as it is long: its spine waits on
** the compile record's stack, and only the other children recurse, as
** deep as the parser's own stack let them nest. */
template <typename V>
__attribute__((noinline)) void walkChain(Compiler *C, NodeId top, V &v) {
  const Tree &T = *C->tree;
  std::vector<uint32_t> &stack = C->walkStack;
  const std::size_t base = stack.size();
  NodeId n = top;
  for (; isBinary(T, n); n = T.a[n]) {
    if (!v.enter(n)) {
      n = 0;
      break;
    }
    stack.push_back(n);
  }
  if (n) walkOne(C, T, n, v);
  while (stack.size() > base) {
    NodeId op = stack.back();
    stack.pop_back();
    walk(C, T.b[op], v);
    v.leave(op);
  }
}

template <typename V> void walk(Compiler *C, NodeId n, V &v) {
  if (n == 0) return;
  const Tree &T = *C->tree;
  if (isBinary(T, n))
    walkChain(C, n, v);
  else
    walkOne(C, T, n, v);
}

template <typename V> void walkList(Compiler *C, List list, V &v) {
  for (NodeId n : list) walk(C, n, v);
}

/* The left spine of an operator chain, for the passes that keep their own
** switches: enter each operator top-down, then the bottom operand, then
** leave each operator bottom-up. */
struct NoEnter {
  void operator()(NodeId) const {}
};

template <typename Bottom, typename Leave, typename Enter = NoEnter>
void walkSpine(Compiler *C, NodeId top, Bottom bottom, Leave leave,
               Enter enter = Enter()) {
  const Tree &T = *C->tree;
  std::vector<uint32_t> &stack = C->walkStack;
  std::size_t base = stack.size();
  NodeId x = top;
  for (; isBinary(T, x); x = T.a[x]) {
    enter(x);
    stack.push_back(x);
  }
  bottom(x);
  while (stack.size() > base) {
    NodeId op = stack.back();
    stack.pop_back();
    leave(op);
  }
}

#endif
