/*
** kinds.h: every kind of every tree node and its fields, declared once.
**
** In a list below, X(RECORD, name, value) declares the kind RECORD_name
** with its value inside its record's kinds, and each F(RECORD, name, TYPE,
** field, WHERE) behind it one field of that kind: a NODE (a child), a LIST
** of children, a STMT (a statement: an STM, or an EXP or a DECL standing
** as one) or STMS (a list of them), a NAME (an interned text), a VALUE, or
** VALUES (a list of numbers). WHERE is the node's operand A or B, or X0..X4, the words of
** the extra array that operand B points at. A declaration's `end` is the
** source position just past it, for tools. The walker (walk.h) visits
** the NODE and LIST fields in the order they stand here. From these lists
** come the kind enumerations, kindName, the field accessors
** (STM_while_body) and the walker's table: a new kind is one entry here,
** and -Wswitch then names every pass that must handle it.
*/
#ifndef ORVEL_KINDS_H
#define ORVEL_KINDS_H

#include <cstdint>

/* The top-level items: one node each, with the fields of what it holds. */
#define TOPLEVEL_KINDS(X, F) \
  X(TOPLEVEL, function, 0) \
    F(TOPLEVEL, function, NAME, name, A) \
    F(TOPLEVEL, function, LIST, formals, X0) \
    F(TOPLEVEL, function, STMS, body, X1) \
    F(TOPLEVEL, function, VALUE, method, X2) \
    F(TOPLEVEL, function, VALUE, table, X3) \
    F(TOPLEVEL, function, VALUE, end, X4) \
  X(TOPLEVEL, stms, 1) F(TOPLEVEL, stms, STMS, stms, A) \
  X(TOPLEVEL, event, 2) \
    F(TOPLEVEL, event, NAME, name, A) \
    F(TOPLEVEL, event, STMT, body, X0) \
    F(TOPLEVEL, event, VALUE, table, X1) \
    F(TOPLEVEL, event, VALUE, end, X2) \
  X(TOPLEVEL, external, 3) \
    F(TOPLEVEL, external, NAME, name, A) \
    F(TOPLEVEL, external, NAME, library, X0) \
    F(TOPLEVEL, external, VALUE, calltype, X1) \
    F(TOPLEVEL, external, VALUE, returntype, X2) \
    F(TOPLEVEL, external, VALUES, params, X3) \
    F(TOPLEVEL, external, VALUE, end, X4)

#define SCRIPTCOLLECTION_KINDS(X, F) \
  X(SCRIPTCOLLECTION, root, 0) F(SCRIPTCOLLECTION, root, LIST, toplevels, A)


/* A formal and a simplevar are local, with the line of their own node. */
#define DECL_KINDS(X, F) \
  X(DECL, formal, 0) \
    F(DECL, formal, NAME, name, A) F(DECL, formal, VALUE, end, B) \
  X(DECL, variable, 1) \
    F(DECL, variable, VALUE, type, A) \
    F(DECL, variable, NODE, initialization, X0) \
    F(DECL, variable, LIST, identifiers, X1) \
    F(DECL, variable, VALUE, end, X2) \
    F(DECL, variable, VALUE, typeline, X3) \
  X(DECL, simplevar, 2) \
    F(DECL, simplevar, NAME, name, A) \
    F(DECL, simplevar, NODE, initialization, X0) \
    F(DECL, simplevar, VALUE, end, X1)

#define IDENTIFIER_KINDS(X, F) \
  X(IDENTIFIER, name, 0) F(IDENTIFIER, name, NAME, name, A)

#define CASE_KINDS(X, F) \
  X(CASE, normal, 0) \
    F(CASE, normal, NODE, exp, A) F(CASE, normal, STMS, body, B) \
  X(CASE, default, 1) F(CASE, default, STMS, body, B)

/* Values 1, 2, 8, 10 and 11 are unused: an expression or a declaration
** standing as a statement is its EXP or DECL node itself, as a for's
** initialisers are. The bodies of if, else and for are scopes of their
** own, held as their statements: the list of one, which may itself be a
** scope. */
#define STM_KINDS(X, F) \
  X(STM, skip, 0) \
  X(STM, return, 3) F(STM, return, NODE, exp, A) \
  X(STM, if, 4) \
    F(STM, if, NODE, condition, A) F(STM, if, STMS, body, B) \
  X(STM, ifelse, 5) \
    F(STM, ifelse, NODE, condition, A) \
    F(STM, ifelse, STMS, thenpart, X0) \
    F(STM, ifelse, STMS, elsepart, X1) \
  X(STM, while, 6) \
    F(STM, while, NODE, condition, A) F(STM, while, STMT, body, B) \
  X(STM, for, 7) \
    F(STM, for, LIST, inits, X0) \
    F(STM, for, NODE, condition, A) \
    F(STM, for, LIST, updates, X1) \
    F(STM, for, STMS, body, X2) \
  X(STM, scope, 9) F(STM, scope, STMS, body, A) \
  X(STM, break, 12) \
  X(STM, continue, 13) \
  X(STM, switch, 14) \
    F(STM, switch, NODE, exp, A) F(STM, switch, LIST, cases, B)

/* The two-operand kinds: one contiguous run, in the order of the tables
** indexed by kind - EXP_equals. */
#define EXP_BINARY(X, F, kind, value) \
  X(EXP, kind, value) \
    F(EXP, kind, NODE, left, A) F(EXP, kind, NODE, right, B)
#define EXP_BINARY_KINDS(X, F) \
  EXP_BINARY(X, F, equals, 11) \
  EXP_BINARY(X, F, nequals, 12) \
  EXP_BINARY(X, F, strictequals, 13) \
  EXP_BINARY(X, F, strictnequals, 14) \
  EXP_BINARY(X, F, less, 15) \
  EXP_BINARY(X, F, greater, 16) \
  EXP_BINARY(X, F, lequals, 17) \
  EXP_BINARY(X, F, gequals, 18) \
  EXP_BINARY(X, F, plus, 19) \
  EXP_BINARY(X, F, minus, 20) \
  EXP_BINARY(X, F, mult, 21) \
  EXP_BINARY(X, F, div, 22) \
  EXP_BINARY(X, F, modulo, 23) \
  EXP_BINARY(X, F, and, 24) \
  EXP_BINARY(X, F, or, 25)

/* A call and a new: `callee` is how resolution found the name (Callee). */
#define EXP_CALL(X, F, kind, value) \
  X(EXP, kind, value) \
    F(EXP, kind, NAME, name, A) \
    F(EXP, kind, LIST, args, X0) \
    F(EXP, kind, VALUE, callee, X1)

/* Values 7 and 8 are unused. A variable use holds its LVALUE's name and
** index; an assignment also the line of its target, where the store goes.
** A floating constant's 64 bits are A (low) and B (high). */
#define EXP_KINDS(X, F) \
  X(EXP, null, 0) \
  X(EXP, intconst, 1) F(EXP, intconst, VALUE, value, A) \
  X(EXP, boolconst, 2) F(EXP, boolconst, VALUE, value, A) \
  X(EXP, floatconst, 3) \
    F(EXP, floatconst, VALUE, low, A) F(EXP, floatconst, VALUE, high, B) \
  X(EXP, stringconst, 4) F(EXP, stringconst, NAME, text, A) \
  X(EXP, uminus, 5) F(EXP, uminus, NODE, exp, A) \
  X(EXP, not, 6) F(EXP, not, NODE, exp, A) \
  X(EXP, lvalue, 9) \
    F(EXP, lvalue, NAME, name, A) F(EXP, lvalue, NODE, index, B) \
  X(EXP, assignment, 10) \
    F(EXP, assignment, NAME, name, A) \
    F(EXP, assignment, NODE, right, X0) \
    F(EXP, assignment, NODE, index, X1) \
    F(EXP, assignment, VALUE, targetline, X2) \
  EXP_BINARY_KINDS(X, F) \
  EXP_CALL(X, F, invoke, 26) \
  X(EXP, invokemethod, 27) \
    F(EXP, invokemethod, NAME, name, A) \
    F(EXP, invokemethod, LIST, args, X0) \
    F(EXP, invokemethod, NODE, method, X1) \
  X(EXP, cast, 28) \
    F(EXP, cast, NODE, exp, A) F(EXP, cast, VALUE, type, B) \
  EXP_CALL(X, F, new, 29)

/* Kinds without nodes. A type is a value of its declaration or cast (a
** declaration keeps its line too); an external's types and calling
** convention are values of its node, and their numbers are the image
** format's. */
#define TYPE_KINDS(X, F) X(TYPE, local, 0) X(TYPE, global, 1) X(TYPE, const, 2)

#define EXT_TYPE_KINDS(X, F) \
  X(EXT_TYPE, void, 0) X(EXT_TYPE, bool, 1) X(EXT_TYPE, long, 2) \
  X(EXT_TYPE, byte, 3) X(EXT_TYPE, string, 4) X(EXT_TYPE, float, 5) \
  X(EXT_TYPE, double, 6) X(EXT_TYPE, membuffer, 7)

#define CALL_TYPE_KINDS(X, F) \
  X(CALL_TYPE, stdcall, 0) X(CALL_TYPE, cdecl, 1) X(CALL_TYPE, thiscall, 2)

/* The records that have nodes, in the top three bits of a node's kind;
** the kind's value inside its record is the low five. */
#define NODE_RECORDS(R) \
  R(SCRIPTCOLLECTION) R(TOPLEVEL) R(DECL) R(IDENTIFIER) R(CASE) R(STM) \
  R(EXP)

#define KINDS_NONE(...)
#define KIND_ENUMERATOR(R, name, value) R##_##name = value,
#define KIND_NAME_CASE(R, name, value) case R##_##name: return #name;
#define KIND_CASE(R, name, value) case R##_##name:

/* A value no entry gives has no name. */
#define DECLARE_KINDS(R) \
  enum R##Kind : uint8_t { R##_KINDS(KIND_ENUMERATOR, KINDS_NONE) }; \
  inline const char *kindName(R##Kind kind) { \
    switch (kind) { R##_KINDS(KIND_NAME_CASE, KINDS_NONE) } \
    return "?"; \
  }

DECLARE_KINDS(SCRIPTCOLLECTION)
DECLARE_KINDS(TOPLEVEL)
DECLARE_KINDS(TYPE)
DECLARE_KINDS(DECL)
DECLARE_KINDS(IDENTIFIER)
DECLARE_KINDS(CASE)
DECLARE_KINDS(STM)
DECLARE_KINDS(EXP)
DECLARE_KINDS(EXT_TYPE)
DECLARE_KINDS(CALL_TYPE)

#define RECORD_ENUMERATOR(R) RECORD_##R,
enum Record : uint8_t { NODE_RECORDS(RECORD_ENUMERATOR) };
#undef RECORD_ENUMERATOR

/* A node's kind byte: its record and its kind's value in the record. */
constexpr uint8_t nodeKind(Record r, uint8_t value) {
  return static_cast<uint8_t>(r << 5 | value);
}
#define NODE_KIND(R, name) nodeKind(RECORD_##R, R##_##name)

/* The case labels of the two-operand kinds, for passes that treat them
** all alike. */
#define CASE_BINARY_EXP EXP_BINARY_KINDS(KIND_CASE, KINDS_NONE)

#endif
