/* tree.cpp: the tree's arrays, the interned names and the builders the
** parser calls. */
#include "tree.h"

#include <cstring>

#include "support/memory.h"

template <typename V> static void drop(std::vector<V> &v) { std::vector<V>().swap(v); }

/* A node per token is more than a script makes, and untouched reserved
** memory costs nothing; growing a full array costs a copy. */
void InitTree(Tree *T, const Names *names, uint32_t bytes) {
  T->names = names;
  size_t nodes = bytes / 2 + 64;
  T->kind.reserve(nodes);
  T->line.reserve(nodes);
  T->pos.reserve(nodes);
  T->a.reserve(nodes);
  T->b.reserve(nodes);
  T->extra.reserve(bytes / 4 + 64);
  /* Node 0 is no node, extra[0] the empty list, name 0 the empty text. */
  T->kind.assign(1, 0);
  T->line.assign(1, 0);
  T->pos.assign(1, NOPOS);
  T->a.assign(1, 0);
  T->b.assign(1, 0);
  T->extra.assign(1, 0);
  T->root = 0;
}

void ReleaseParseOnly(Tree *T) {
  drop(T->pos);
  drop(T->scratch);
}

void ReleaseTree(Tree *T) {
  drop(T->kind);
  drop(T->line);
  drop(T->pos);
  drop(T->a);
  drop(T->b);
  drop(T->extra);
  drop(T->scratch);
  drop(T->tables);
  T->root = 0;
}

NodeId addNodeX(Compiler *C, uint8_t kind, uint32_t a,
                std::initializer_list<uint32_t> words) {
  std::vector<uint32_t> &extra = C->tree->extra;
  uint32_t at = static_cast<uint32_t>(extra.size());
  extra.insert(extra.end(), words);
  return addNode(C, kind, a, at);
}

uint32_t listClose(Compiler *C, uint32_t start, bool reversed) {
  Tree &T = *C->tree;
  uint32_t count = static_cast<uint32_t>(T.scratch.size() - start);
  if (count == 0) return 0;
  uint32_t at = static_cast<uint32_t>(T.extra.size());
  T.extra.push_back(count);
  if (count == 1)
    T.extra.push_back(T.scratch.back());
  else if (reversed)
    T.extra.insert(T.extra.end(), T.scratch.rbegin(),
                   T.scratch.rbegin() + count);
  else
    T.extra.insert(T.extra.end(), T.scratch.begin() + start, T.scratch.end());
  T.scratch.resize(start);
  return at;
}
