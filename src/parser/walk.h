/*
** walk.h: the one walk over the tree, made from the children kinds.h
** declares. A visitor's enter<K>(n) runs before the children of node n of
** kind K and returns whether to visit them (false: skipped, or taken over
** by the visitor, which may walk them itself); leave<K>(n) runs after
** them, for every node entered with true; statement(n) runs before the
** walk of each node that stands as a statement (an STM, or an EXP or a
** DECL in a statement's place), before its enter. The kind is a template
** argument, so that a visitor's switch on it folds away: a pass pays
** only for the kinds it handles (and its switch keeps a default, which
** the constant matches for every other kind). Statement lists are loops, and operator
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

/* The walk's hot path, inlined into each pass's walk: enter, leave and
** the children of each kind. What a pass does at a node goes apart
** (WALK_APART), out of the walk's frame, which every level of nesting
** takes again. */
#define WALK_INLINE __attribute__((always_inline)) inline
#define WALK_APART __attribute__((noinline))

template <typename V> void walk(Compiler *C, NodeId top, V &v);


/* walkFields_R_name: the children of one kind, in order. */
#define WALK_NODE(w) \
  if (NodeId c = (w)) walk(C, c, v);
#define WALK_LIST(w) \
  for (NodeId c : listAt(T, w)) walk(C, c, v);
#define WALK_STMT(w)   \
  if (NodeId c = (w)) { \
    v.statement(c);     \
    walk(C, c, v);      \
  }
#define WALK_STMS(w)                  \
  for (NodeId c : listAt(T, w)) { \
    v.statement(c);                   \
    walk(C, c, v);                    \
  }
#define WALK_NAME(w)
#define WALK_VALUE(w)
#define WALK_VALUES(w)
#define WALK_FIELDS(R, name, value)                                    \
  }                                                                    \
  template <typename V>                                                \
  WALK_INLINE void walkFields_##R##_##name(Compiler *C, const Tree &T, \
                                           NodeId n, V &v) {           \
    (void)C, (void)T, (void)n, (void)v;
#define WALK_FIELD(R, name, TYPE, field, WHERE) \
  WALK_##TYPE(fieldWord(T, n, WHERE_##WHERE))
inline void walkFieldsBegin() {
  ALL_NODE_KINDS(WALK_FIELDS, WALK_FIELD)
}

#define WALK_KIND(R, name, value)                         \
  case NODE_KIND(R, name):                                \
    if (v.template enter<NODE_KIND(R, name)>(n)) {        \
      walkFields_##R##_##name(C, T, n, v);                \
      v.template leave<NODE_KIND(R, name)>(n);            \
    }                                                     \
    return;
#define WALK_ENTER(R, name, value) \
  case NODE_KIND(R, name): return v.template enter<NODE_KIND(R, name)>(n);
#define WALK_LEAVE(R, name, value) \
  case NODE_KIND(R, name): return v.template leave<NODE_KIND(R, name)>(n);

/* One node that is not an operator. */
template <typename V>
WALK_INLINE void walkOne(Compiler *C, const Tree &T, NodeId n, V &v) {
  switch (T.kind[n]) {
    ALL_NODE_KINDS(WALK_KIND, KINDS_NONE)
  }
}

template <typename V> WALK_INLINE bool enterOperator(const Tree &T, NodeId n, V &v) {
  switch (T.kind[n]) {
    EXP_BINARY_KINDS(WALK_ENTER, KINDS_NONE)
  }
  return false;
}

template <typename V> WALK_INLINE void leaveOperator(const Tree &T, NodeId n, V &v) {
  switch (T.kind[n]) {
    EXP_BINARY_KINDS(WALK_LEAVE, KINDS_NONE)
  }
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
    if (!enterOperator(T, n, v)) {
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
    leaveOperator(T, op, v);
  }
}

/* Most operators are not chains: one whose left operand is none goes
** without the stack. */
template <typename V> void walk(Compiler *C, NodeId n, V &v) {
  if (n == 0) return;
  const Tree &T = *C->tree;
  if (!isBinary(T, n)) {
    walkOne(C, T, n, v);
  } else if (isBinary(T, T.a[n])) {
    walkChain(C, n, v);
  } else if (enterOperator(T, n, v)) {
    walk(C, T.a[n], v);
    walk(C, T.b[n], v);
    leaveOperator(T, n, v);
  }
}

template <typename V> void walkList(Compiler *C, List list, V &v) {
  for (NodeId n : list) walk(C, n, v);
}

/* A list of statements, as a STMS field is walked. */
template <typename V> void walkStatements(Compiler *C, List list, V &v) {
  for (NodeId n : list) {
    v.statement(n);
    walk(C, n, v);
  }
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
