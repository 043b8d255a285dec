/* instructions.h: the stack machine's operation codes, their names, the
** kind of operand each one carries and what it does to the value stack.
** Shared by the code generator, the image reader and the verifier. */
#ifndef ORVEL_INSTRUCTIONS_H
#define ORVEL_INSTRUCTIONS_H

#include <cstdint>

enum Opcode : int32_t {
  DECLARE_LOCAL = 0, DECLARE_GLOBAL = 1, RETURN = 2, EVENT_EXIT = 3,
  CALL_SCRIPT = 4, CALL_MEMBER = 5, CALL_EXTERNAL = 6, ENTER = 7,
  FORMAL_COUNT = 8, MAKE_OBJECT = 9, DISCARD = 10, LOAD_VAR = 11,
  LOAD_OBJECT_VAR = 12, STORE_VAR = 13, /* 14 is never emitted */
  PUSH_INT = 15, PUSH_BOOL = 16, PUSH_DOUBLE = 17, PUSH_STRING = 18,
  PUSH_NULL = 19, THIS_FROM_TOP = 20, THIS_FROM_VAR = 21, THIS_RESTORE = 22,
  GET_MEMBER = 23, SET_MEMBER = 24, JUMP = 25, JUMP_IF_FALSE = 26, ADD = 27,
  SUB = 28, MUL = 29, DIV = 30, MOD = 31, NOT = 32, AND = 33, OR = 34,
  EQ = 35, NE = 36, LT = 37, GT = 38, LE = 39, GE = 40, STRICT_EQ = 41,
  STRICT_NE = 42, LINE = 43, SWITCH_HOLD = 44, SWITCH_RECALL = 45,
  DECLARE_CONST = 46
};

enum { OPCODE_COUNT = 47 };

enum OperandKind {
  OPERAND_none,
  OPERAND_symbol,  /* index into the symbol table */
  OPERAND_offset,  /* absolute code offset */
  OPERAND_integer, /* also counts, booleans and lines */
  OPERAND_double,
  OPERAND_string
};

/* How an instruction moves the value stack: it takes `pops` values and
** leaves `pushes`. A call also takes the arguments that the count among its
** pops names; FORMAL_COUNT leaves the callee's stack holding exactly as
** many values as its operand, the arguments its formals take. */
enum StackRule { STACK_fixed, STACK_call, STACK_formals };

struct InstructionInfo {
  const char *name; /* null for the unused code 14 */
  OperandKind operand;
  int8_t pops, pushes;
  StackRule stack;
};

extern const InstructionInfo instructionInfo[OPCODE_COUNT];

#endif
