/*
** tree.h: the syntax tree. Every record starts with lineno (the line
** counter when its constructor ran); records with variants carry kind next
** and keep the variant fields in a union `val`. Lists link through next.
** Records that a host may point at also keep a source position
** (support/location.h) of their first token or of the name they declare or
** use: the field `pos`, or posOf for STM and EXP (see there). Records
** that declare a name keep `end`, the position just past their last token.
*/
#ifndef ORVEL_TREE_H
#define ORVEL_TREE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kinds.h"
#include "support/compiler.h"

struct SymbolTable;
struct SYMBOL;

struct TOPLEVEL;
struct FUNCTION;
struct EVENT;
struct EXTERNAL;
struct TYPE;
struct EXT_TYPE;
struct CALL_TYPE;
struct DECL;
struct FORINIT;
struct STM;
struct CASE;
struct IDENTIFIER;
struct EXP;
struct LVALUE;

struct SCRIPTCOLLECTION {
  int32_t lineno;
  TOPLEVEL *toplevels;
  SymbolTable *symbols;
};

struct TOPLEVEL {
  int32_t lineno;
  TOPLEVELKind kind;
  union {
    FUNCTION *function;
    STM *stms;
    EVENT *event;
    EXTERNAL *external;
  } val;
  TOPLEVEL *next;
};

struct FUNCTION {
  int32_t lineno;
  uint32_t pos; /* the name */
  char *name;
  DECL *formals;
  STM *body;
  SymbolTable *symbols;
  int32_t method;
  uint32_t end; /* past the body's '}' */
};

struct EVENT {
  int32_t lineno;
  uint32_t pos; /* the name */
  char *name;
  STM *body;
  SymbolTable *symbols;
  uint32_t end; /* past the body */
};

struct EXTERNAL {
  int32_t lineno;
  uint32_t pos; /* the name */
  char *name;
  char *library;
  EXT_TYPE *returntype;
  EXT_TYPE *params;
  CALL_TYPE *calltype;
  uint32_t end; /* past its ';' */
};

struct TYPE {
  int32_t lineno;
  TYPEKind kind;
};

struct EXT_TYPE {
  int32_t lineno;
  EXT_TYPEKind kind;
  EXT_TYPE *next;
};

struct CALL_TYPE {
  int32_t lineno;
  CALL_TYPEKind kind;
};

struct DECL {
  int32_t lineno;
  DECLKind kind;
  TYPE *type;
  IDENTIFIER *identifiers; /* variable */
  char *name;              /* formal, simplevar */
  EXP *initialization;     /* variable, simplevar */
  DECL *next;
  uint32_t pos; /* formal, simplevar: the name; variable: its type */
  uint32_t end; /* past the last token: variable, its ';' */
};

struct FORINIT {
  int32_t lineno;
  FORINITKind kind;
  union {
    DECL *decl;
    EXP *exp;
  } val;
  FORINIT *next;
};

struct STM {
  int32_t lineno;
  STMKind kind;
  union {
    EXP *exp;   /* exp, return */
    DECL *decl; /* decl */
    struct { EXP *condition; STM *body; } ifS;
    struct { EXP *condition; STM *thenpart; STM *elsepart; } ifelseS;
    struct { EXP *condition; STM *body; } whileS;
    struct { FORINIT *inits; EXP *condition; EXP *updates; STM *body; } forS;
    struct { STM *first; STM *second; } sequence;
    STM *scope; /* scope: its body */
    struct { EXP *exp; CASE *cases; } switchS;
  } val;
};

struct CASE {
  int32_t lineno;
  CASEKind kind;
  EXP *exp; /* normal */
  STM *body;
  CASE *next;
};

struct IDENTIFIER {
  int32_t lineno;
  uint32_t pos;
  char *name;
  IDENTIFIER *next;
};

inline bool isBinaryEXP(EXPKind kind) {
  return kind >= EXP_equals && kind <= EXP_or;
}

/* isBinaryEXP and the tables below take the two-operand kinds for one run
** from equals to or. */
#define KIND_VALUE(R, name, ...) R##_##name,
constexpr EXPKind binaryKinds[] = {EXP_BINARY_KINDS(KIND_VALUE)};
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

struct EXP {
  int32_t lineno;
  EXPKind kind;
  EXP *next; /* ahead of val, which a record holds only as far as its kind
             ** needs (see posOf) */
  union {
    int32_t intconst;
    int32_t boolconst;
    double floatconst;
    char *stringconst;
    EXP *exp; /* uminus, not */
    LVALUE *lvalue;
    struct { LVALUE *lvalue; EXP *right; } assignment;
    struct { EXP *left; EXP *right; } binary;
    struct { char *name; EXP *args; SYMBOL *symbol; } invoke; /* and new */
    struct { char *name; EXP *method; EXP *args; } invokemethod;
    struct { TYPE *type; EXP *exp; } cast;
  } val;
};

struct LVALUE {
  int32_t lineno;
  uint32_t pos;
  char *name;
  EXP *index;
};

/* Whether an expression translated with its value unused still leaves
** one: everything but the calls, which drop their result, and an
** assignment, which leaves none, also under casts. */
inline bool leavesValue(const EXP *e) {
  while (e->kind == EXP_cast) e = e->val.cast.exp;
  return e->kind != EXP_invoke && e->kind != EXP_invokemethod &&
         e->kind != EXP_new && e->kind != EXP_assignment;
}

/* Sequences lean left on `first`, operator chains on `left`: the spines
** that walkSpine (walk.h) follows. */
inline bool spineKind(const STM *, STMKind kind) {
  return kind == STM_sequence;
}
inline bool spineKind(const EXP *, EXPKind kind) { return isBinaryEXP(kind); }

/* Statements and expressions are the most numerous records, and every
** byte of them counts. A record holds `val` only as far as its kind's
** variant reaches, and its position right behind that: an integer
** constant takes 24 bytes, not 40, a statement of one expression 24, not
** 40. So a field of another variant than the record's kind must never be
** touched, STM and EXP are never copied whole, and such records are made
** only by their constructors; their position is read and written only
** through posOf and setPos. */
uint32_t valBytes(const STM *, STMKind kind);
uint32_t valBytes(const EXP *, EXPKind kind);

template <typename T> uint32_t posOffset(decltype(T::kind) kind) {
  return static_cast<uint32_t>(offsetof(T, val)) +
         valBytes(static_cast<const T *>(nullptr), kind);
}

/* invoke, new: the name; the others: their first token. */
template <typename T> uint32_t posOf(const T *r) {
  uint32_t pos;
  std::memcpy(&pos, reinterpret_cast<const char *>(r) + posOffset<T>(r->kind),
              sizeof pos);
  return pos;
}

template <typename T> void setPos(T *r, uint32_t pos) {
  std::memcpy(reinterpret_cast<char *>(r) + posOffset<T>(r->kind), &pos,
              sizeof pos);
}

/* Constructors stamp each record with C->lineno and, where it keeps one,
** C->treepos, which the parser sets to the first token of each rule it
** reduces. */
SCRIPTCOLLECTION *makeSCRIPTCOLLECTION(Compiler *C, TOPLEVEL *toplevels);

TOPLEVEL *makeTOPLEVELfunction(Compiler *C, FUNCTION *function);
TOPLEVEL *makeTOPLEVELstms(Compiler *C, STM *stms);
TOPLEVEL *makeTOPLEVELevent(Compiler *C, EVENT *event);
TOPLEVEL *makeTOPLEVELexternal(Compiler *C, EXTERNAL *external);

FUNCTION *makeFUNCTION(Compiler *C, char *name, DECL *formals, STM *body,
                       int32_t method);
EVENT *makeEVENT(Compiler *C, char *name, STM *body);
EXTERNAL *makeEXTERNAL(Compiler *C, char *name, char *library,
                       EXT_TYPE *returntype, EXT_TYPE *params,
                       CALL_TYPE *calltype);

TYPE *makeTYPElocal(Compiler *C);
TYPE *makeTYPEglobal(Compiler *C);
TYPE *makeTYPEconst(Compiler *C);

EXT_TYPE *makeEXT_TYPEvoid(Compiler *C);
EXT_TYPE *makeEXT_TYPEbool(Compiler *C);
EXT_TYPE *makeEXT_TYPElong(Compiler *C);
EXT_TYPE *makeEXT_TYPEbyte(Compiler *C);
EXT_TYPE *makeEXT_TYPEstring(Compiler *C);
EXT_TYPE *makeEXT_TYPEfloat(Compiler *C);
EXT_TYPE *makeEXT_TYPEdouble(Compiler *C);
EXT_TYPE *makeEXT_TYPEmembuffer(Compiler *C);

CALL_TYPE *makeCALL_TYPEstdcall(Compiler *C);
CALL_TYPE *makeCALL_TYPEcdecl(Compiler *C);
CALL_TYPE *makeCALL_TYPEthiscall(Compiler *C);

DECL *makeDECLformal(Compiler *C, char *name);
DECL *makeDECLvariable(Compiler *C, TYPE *type, IDENTIFIER *identifiers,
                       EXP *initialization);
DECL *makeDECLsimplevar(Compiler *C, char *name, EXP *initialization);

FORINIT *makeFORINITdecl(Compiler *C, DECL *decl);
FORINIT *makeFORINITexp(Compiler *C, EXP *exp);

STM *makeSTMskip(Compiler *C);
STM *makeSTMexp(Compiler *C, EXP *exp);
STM *makeSTMdecl(Compiler *C, DECL *decl);
STM *makeSTMreturn(Compiler *C, EXP *exp);
STM *makeSTMif(Compiler *C, EXP *condition, STM *body);
STM *makeSTMifelse(Compiler *C, EXP *condition, STM *thenpart, STM *elsepart);
STM *makeSTMwhile(Compiler *C, EXP *condition, STM *body);
STM *makeSTMfor(Compiler *C, FORINIT *inits, EXP *condition, EXP *updates,
                STM *body);
STM *makeSTMsequence(Compiler *C, STM *first, STM *second);
STM *makeSTMscope(Compiler *C, STM *body);
STM *makeSTMbreak(Compiler *C);
STM *makeSTMcontinue(Compiler *C);
STM *makeSTMswitch(Compiler *C, EXP *exp, CASE *cases);

CASE *makeCASEnormal(Compiler *C, EXP *exp, STM *body);
CASE *makeCASEdefault(Compiler *C, STM *body);

IDENTIFIER *makeIDENTIFIER(Compiler *C, char *name);

EXP *makeEXPnull(Compiler *C);
EXP *makeEXPintconst(Compiler *C, int32_t intconst);
EXP *makeEXPboolconst(Compiler *C, int32_t boolconst);
EXP *makeEXPfloatconst(Compiler *C, double floatconst);
EXP *makeEXPstringconst(Compiler *C, char *stringconst);
EXP *makeEXPuminus(Compiler *C, EXP *exp);
EXP *makeEXPnot(Compiler *C, EXP *exp);
EXP *makeEXPlvalue(Compiler *C, LVALUE *lvalue);
EXP *makeEXPassignment(Compiler *C, LVALUE *lvalue, EXP *right);
EXP *makeEXPequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPnequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPstrictequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPstrictnequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPless(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPgreater(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPlequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPgequals(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPplus(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPminus(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPmult(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPdiv(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPmodulo(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPand(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPor(Compiler *C, EXP *left, EXP *right);
EXP *makeEXPinvoke(Compiler *C, char *name, EXP *args);
EXP *makeEXPinvokemethod(Compiler *C, char *name, EXP *method, EXP *args);
EXP *makeEXPcast(Compiler *C, TYPE *type, EXP *exp);
EXP *makeEXPnew(Compiler *C, char *name, EXP *args);

LVALUE *makeLVALUEid(Compiler *C, char *name, char *member);
LVALUE *makeLVALUEexp(Compiler *C, char *name, EXP *index);

/* The list in reverse order, relinked in place. */
EXP *reverseArguments(EXP *args);
void addDefaultCase(CASE *cases, CASE *defaultcase);

#endif
