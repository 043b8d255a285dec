/*
** tree.h: the syntax tree, as arrays owned by the compile record.
**
** A node is a 32-bit id into parallel arrays: its kind byte (kinds.h), its
** line stamp (the line counter when its rule was reduced), its source
** position (support/location.h: its first token, or the name it declares
** or uses) and two operands, A and B. An operand is a child, a value, a
** name id, or an index into `extra`, which holds the fields of kinds with
** more than two and every list: [count, item...]. Id 0 is no node, and
** extra[0] = 0 is the empty list. Names and string literals are interned:
** each distinct text has one id and one copy. Freeing the arrays frees the
** tree.
*/
#ifndef ORVEL_TREE_H
#define ORVEL_TREE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "kinds.h"
#include "support/compiler.h"
#include "support/names.h"

struct SymbolTable;

using NodeId = uint32_t;

struct Tree {
  std::vector<uint8_t> kind;
  std::vector<int32_t> line;
  std::vector<uint32_t> pos;
  std::vector<uint32_t> a, b;
  std::vector<uint32_t> extra;
  /* The lists the parser has open, innermost last: see listOpen. */
  std::vector<uint32_t> scratch;
  const Names *names; /* the compile's: support/names.h */
  /* The symbol tables of functions and handlers, by their `table` field
  ** less one. */
  std::vector<SymbolTable *> tables;
  NodeId root;
};

/* Ready for an input of about `bytes` bytes; ReleaseTree gives all back. */
void InitTree(Tree *T, const Names *names, uint32_t bytes);
void ReleaseTree(Tree *T);
/* Translation reads no positions and no lists being built: their memory
** goes before the image grows. */
void ReleaseParseOnly(Tree *T);

inline const char *nameText(const Tree &T, uint32_t id) { return T.names->text[id]; }
inline uint32_t nameLength(const Tree &T, uint32_t id) {
  return T.names->length[id];
}

/* ---- fields ---- */

/* The children of a LIST field. */
struct List {
  const uint32_t *items;
  uint32_t count;
  const uint32_t *begin() const { return items; }
  const uint32_t *end() const { return items + count; }
  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
};

inline Record recordOf(const Tree &T, NodeId n) {
  return static_cast<Record>(T.kind[n] >> 5);
}
/* The kind of a node of the record whose kinds K enumerates. */
template <typename K> K kindOf(const Tree &T, NodeId n) {
  return static_cast<K>(T.kind[n] & 31);
}
inline bool is(const Tree &T, NodeId n, uint8_t kind) {
  return n != 0 && T.kind[n] == kind;
}

enum FieldWhere : uint8_t {
  WHERE_A, WHERE_B, WHERE_X0, WHERE_X1, WHERE_X2, WHERE_X3, WHERE_X4
};

inline uint32_t &fieldWord(Tree &T, NodeId n, FieldWhere w) {
  switch (w) {
    case WHERE_A: return T.a[n];
    case WHERE_B: return T.b[n];
    default: return T.extra[T.b[n] + (w - WHERE_X0)];
  }
}
inline uint32_t fieldWord(const Tree &T, NodeId n, FieldWhere w) {
  return fieldWord(const_cast<Tree &>(T), n, w);
}
inline List listAt(const Tree &T, uint32_t at) {
  return {T.extra.data() + at + 1, T.extra[at]};
}

#define FIELD_RET_NODE NodeId
#define FIELD_RET_LIST List
#define FIELD_RET_STMT NodeId
#define FIELD_RET_STMS List
#define FIELD_RET_NAME uint32_t
#define FIELD_RET_VALUE uint32_t
#define FIELD_RET_VALUES List
#define FIELD_GET_NODE(T, w) (w)
#define FIELD_GET_LIST(T, w) listAt(T, w)
#define FIELD_GET_STMT(T, w) (w)
#define FIELD_GET_STMS(T, w) listAt(T, w)
#define FIELD_GET_NAME(T, w) (w)
#define FIELD_GET_VALUE(T, w) (w)
#define FIELD_GET_VALUES(T, w) listAt(T, w)
#define FIELD_ACCESSOR(R, name, TYPE, field, WHERE)                        \
  inline FIELD_RET_##TYPE R##_##name##_##field(const Tree &T, NodeId n) { \
    return FIELD_GET_##TYPE(T, fieldWord(T, n, WHERE_##WHERE));          \
  }
#define ALL_NODE_KINDS(X, F) \
  SCRIPTCOLLECTION_KINDS(X, F) TOPLEVEL_KINDS(X, F) \
  DECL_KINDS(X, F) IDENTIFIER_KINDS(X, F) CASE_KINDS(X, F) STM_KINDS(X, F) \
  EXP_KINDS(X, F)
ALL_NODE_KINDS(KINDS_NONE, FIELD_ACCESSOR)

/* ---- values ---- */

/* How resolution found the name of a call or new. */
enum Callee : uint32_t { CALLEE_none = 0, CALLEE_script = 1, CALLEE_external = 2 };

inline double floatValue(const Tree &T, NodeId n) {
  uint64_t bits = uint64_t(EXP_floatconst_high(T, n)) << 32 | EXP_floatconst_low(T, n);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

/* The TYPE of a declaration: a variable's own node, a formal's and a
** simplevar's implied local, stamped as the declaration is. */
inline TYPEKind declType(const Tree &T, NodeId d) {
  return kindOf<DECLKind>(T, d) == DECL_variable
             ? static_cast<TYPEKind>(DECL_variable_type(T, d))
             : TYPE_local;
}
inline int32_t declTypeLine(const Tree &T, NodeId d) {
  return kindOf<DECLKind>(T, d) == DECL_variable
             ? static_cast<int32_t>(DECL_variable_typeline(T, d))
             : T.line[d];
}

inline bool isBinaryEXP(EXPKind kind) {
  return kind >= EXP_equals && kind <= EXP_or;
}

/* isBinaryEXP and the tables below take the two-operand kinds for one run
** from equals to or. */
#define KIND_VALUE(R, name, value) R##_##name,
constexpr EXPKind binaryKinds[] = {EXP_BINARY_KINDS(KIND_VALUE, KINDS_NONE)};
#undef KIND_VALUE

constexpr bool binaryKindsRun() {
  for (std::size_t i = 0; i < std::size(binaryKinds); i++)
    if (binaryKinds[i] != EXP_equals + static_cast<int32_t>(i)) return false;
  return binaryKinds[std::size(binaryKinds) - 1] == EXP_or;
}
static_assert(binaryKindsRun(), "the two-operand kinds are one run");

/* A table indexed by kind - EXP_equals names the kind of each entry, so
** that inBinaryKindOrder can check it at compile time. */
template <typename V> struct BinaryKindEntry {
  EXPKind kind;
  V value;
};

template <typename V, std::size_t N>
constexpr bool inBinaryKindOrder(const BinaryKindEntry<V> (&table)[N]) {
  if (N != std::size(binaryKinds)) return false;
  for (std::size_t i = 0; i < N; i++)
    if (table[i].kind != binaryKinds[i]) return false;
  return true;
}

inline bool isBinary(const Tree &T, NodeId n) {
  return recordOf(T, n) == RECORD_EXP && isBinaryEXP(kindOf<EXPKind>(T, n));
}

/* Whether an expression translated with its value unused still leaves
** one: everything but the calls, which drop their result, and an
** assignment, which leaves none, also under casts. */
inline bool leavesValue(const Tree &T, NodeId e) {
  while (kindOf<EXPKind>(T, e) == EXP_cast) e = EXP_cast_exp(T, e);
  EXPKind k = kindOf<EXPKind>(T, e);
  return k != EXP_invoke && k != EXP_invokemethod && k != EXP_new &&
         k != EXP_assignment;
}

/* ---- building, for the parser ---- */

/* A node stamped with C->lineno and C->treepos, which the parser sets to
** the first token of each rule it reduces. Always inline: the parser
** makes one for nearly every token, and left to itself the compiler
** inlines fewer of its calls as the parser grows. */
[[gnu::always_inline]] inline NodeId addNode(Compiler *C, uint8_t kind,
                                          uint32_t a = 0, uint32_t b = 0) {
  Tree &T = *C->tree;
  NodeId n = static_cast<NodeId>(T.kind.size());
  T.kind.push_back(kind);
  T.line.push_back(C->lineno);
  T.pos.push_back(C->treepos);
  T.a.push_back(a);
  T.b.push_back(b);
  return n;
}
/* A node whose operand B points at its words X0... in extra. */
NodeId addNodeX(Compiler *C, uint8_t kind, uint32_t a,
                std::initializer_list<uint32_t> words);
inline void setPos(Compiler *C, NodeId n, uint32_t pos) { C->tree->pos[n] = pos; }

/* Lists grow on the scratch stack while the parser reads them; a list
** opened later is always closed first. listOpen gives where one starts,
** listClose moves it into extra (reversed: it was read from the right)
** and gives its index there. */
inline uint32_t listOpen(Compiler *C) {
  return static_cast<uint32_t>(C->tree->scratch.size());
}
inline void listPush(Compiler *C, uint32_t item) { C->tree->scratch.push_back(item); }
uint32_t listClose(Compiler *C, uint32_t start, bool reversed = false);

#endif
