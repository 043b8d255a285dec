/*
** kinds.h: every kind of every tree record, declared once. An entry
** X(RECORD, name, value) gives the enumerator RECORD_name; STM and EXP
** entries add the bytes of `val` their variant holds (see valBytes), which
** are evaluated only where the records are complete. From these lists
** come the kind enumerations, kindName and valBytes: a new kind is one
** entry here, and -Wswitch then names every pass that must handle it.
*/
#ifndef ORVEL_KINDS_H
#define ORVEL_KINDS_H

#include <cstdint>

#define VAL_BYTES(R, member) sizeof(R::val.member)

#define TOPLEVEL_KINDS(X) \
  X(TOPLEVEL, function, 0) X(TOPLEVEL, stms, 1) X(TOPLEVEL, event, 2) \
  X(TOPLEVEL, external, 3)

#define TYPE_KINDS(X) X(TYPE, local, 0) X(TYPE, global, 1) X(TYPE, const, 2)

#define EXT_TYPE_KINDS(X) \
  X(EXT_TYPE, void, 0) X(EXT_TYPE, bool, 1) X(EXT_TYPE, long, 2) \
  X(EXT_TYPE, byte, 3) X(EXT_TYPE, string, 4) X(EXT_TYPE, float, 5) \
  X(EXT_TYPE, double, 6) X(EXT_TYPE, membuffer, 7)

#define CALL_TYPE_KINDS(X) \
  X(CALL_TYPE, stdcall, 0) X(CALL_TYPE, cdecl, 1) X(CALL_TYPE, thiscall, 2)

#define DECL_KINDS(X) \
  X(DECL, formal, 0) X(DECL, variable, 1) X(DECL, simplevar, 2)

#define FORINIT_KINDS(X) X(FORINIT, decl, 0) X(FORINIT, exp, 1)

#define CASE_KINDS(X) X(CASE, normal, 0) X(CASE, default, 1)

/* Values 10 and 11 are unused. */
#define STM_KINDS(X) \
  X(STM, skip, 0, 0) \
  X(STM, exp, 1, VAL_BYTES(STM, exp)) \
  X(STM, decl, 2, VAL_BYTES(STM, decl)) \
  X(STM, return, 3, VAL_BYTES(STM, exp)) \
  X(STM, if, 4, VAL_BYTES(STM, ifS)) \
  X(STM, ifelse, 5, VAL_BYTES(STM, ifelseS)) \
  X(STM, while, 6, VAL_BYTES(STM, whileS)) \
  X(STM, for, 7, VAL_BYTES(STM, forS)) \
  X(STM, sequence, 8, VAL_BYTES(STM, sequence)) \
  X(STM, scope, 9, VAL_BYTES(STM, scope)) \
  X(STM, break, 12, 0) \
  X(STM, continue, 13, 0) \
  X(STM, switch, 14, VAL_BYTES(STM, switchS))

/* The two-operand kinds: one contiguous run, in the order of the tables
** indexed by kind - EXP_equals. */
#define EXP_BINARY_KINDS(X) \
  X(EXP, equals, 11, VAL_BYTES(EXP, binary)) \
  X(EXP, nequals, 12, VAL_BYTES(EXP, binary)) \
  X(EXP, strictequals, 13, VAL_BYTES(EXP, binary)) \
  X(EXP, strictnequals, 14, VAL_BYTES(EXP, binary)) \
  X(EXP, less, 15, VAL_BYTES(EXP, binary)) \
  X(EXP, greater, 16, VAL_BYTES(EXP, binary)) \
  X(EXP, lequals, 17, VAL_BYTES(EXP, binary)) \
  X(EXP, gequals, 18, VAL_BYTES(EXP, binary)) \
  X(EXP, plus, 19, VAL_BYTES(EXP, binary)) \
  X(EXP, minus, 20, VAL_BYTES(EXP, binary)) \
  X(EXP, mult, 21, VAL_BYTES(EXP, binary)) \
  X(EXP, div, 22, VAL_BYTES(EXP, binary)) \
  X(EXP, modulo, 23, VAL_BYTES(EXP, binary)) \
  X(EXP, and, 24, VAL_BYTES(EXP, binary)) \
  X(EXP, or, 25, VAL_BYTES(EXP, binary))

/* Values 7 and 8 are unused. */
#define EXP_KINDS(X) \
  X(EXP, null, 0, 0) \
  X(EXP, intconst, 1, VAL_BYTES(EXP, intconst)) \
  X(EXP, boolconst, 2, VAL_BYTES(EXP, boolconst)) \
  X(EXP, floatconst, 3, VAL_BYTES(EXP, floatconst)) \
  X(EXP, stringconst, 4, VAL_BYTES(EXP, stringconst)) \
  X(EXP, uminus, 5, VAL_BYTES(EXP, exp)) \
  X(EXP, not, 6, VAL_BYTES(EXP, exp)) \
  X(EXP, lvalue, 9, VAL_BYTES(EXP, lvalue)) \
  X(EXP, assignment, 10, VAL_BYTES(EXP, assignment)) \
  EXP_BINARY_KINDS(X) \
  X(EXP, invoke, 26, VAL_BYTES(EXP, invoke)) \
  X(EXP, invokemethod, 27, VAL_BYTES(EXP, invokemethod)) \
  X(EXP, cast, 28, VAL_BYTES(EXP, cast)) \
  X(EXP, new, 29, VAL_BYTES(EXP, invoke))

#define KIND_ENUMERATOR(R, name, value, ...) R##_##name = value,
#define KIND_NAME_CASE(R, name, ...) case R##_##name: return #name;
#define KIND_CASE(R, name, ...) case R##_##name:

/* The kinds are 32 bits, as the records' layout has them. A value no
** entry gives has no name. */
#define DECLARE_KINDS(R) \
  enum R##Kind : int32_t { R##_KINDS(KIND_ENUMERATOR) }; \
  inline const char *kindName(R##Kind kind) { \
    switch (kind) { R##_KINDS(KIND_NAME_CASE) } \
    return "?"; \
  }

DECLARE_KINDS(TOPLEVEL)
DECLARE_KINDS(TYPE)
DECLARE_KINDS(EXT_TYPE)
DECLARE_KINDS(CALL_TYPE)
DECLARE_KINDS(DECL)
DECLARE_KINDS(FORINIT)
DECLARE_KINDS(CASE)
DECLARE_KINDS(STM)
DECLARE_KINDS(EXP)

/* The case labels of the two-operand kinds, for passes that walk them
** all alike. */
#define CASE_BINARY_EXP EXP_BINARY_KINDS(KIND_CASE)

#endif
