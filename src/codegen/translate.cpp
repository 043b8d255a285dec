/* translate.cpp: translation of statements, expressions, functions, event
** handlers and external declarations into instructions. Left operand
** chains go through walkSpine. */
#include "codegen/translate.h"

#include "codegen/emit.h"
#include "format/instructions.h"
#include "parser/walk.h"
#include "semantic/symtab.h"
#include "support/memory.h"

/* With a debug map, each statement, declaration and expression marks
** where its code starts and, when it ends, where its parent's resumes.
** translate_mapped.cpp builds this file a second time with the marks;
** here they are nothing, so a compile without a map pays nothing. */
#ifdef ORVEL_TRANSLATE_MAPPED
#define MAP_NODE(n) MapScope mapScope_(C->code, C->tree->pos[n])
// Drops the previous position that MapAt returns, so the mark holds until the next one. MAP_NODE,
// by contrast, puts the parent's position back when its scope ends.
#define MAP_AT(pos) MapAt(C->code, pos)
// Variadic because the brace list has commas. The arguments fill MapFunction in field order: name,
// kind, entry, end, pos.
#define MAP_FUNCTION(...) C->code->map->functions.push_back({__VA_ARGS__})
#else
#define MAP_NODE(n)
#define MAP_AT(pos)
#define MAP_FUNCTION(...)
// Declared for the unmapped build alone, which forwards to it. In the mapped build the rename
// macro gives this file's own opcodeSCRIPTCOLLECTION that name.
unsigned char *mapped_opcodeSCRIPTCOLLECTION(Compiler *C, NodeId root,
                                             const char *name, uint32_t *size);
#endif

static void opcodeDROP(Compiler *C, NodeId e);

// The operand is the name's index in the symbol table, not its text. AddSymbol enters a name on
// first use, so the order of emission also decides the order of the table.
static void putSym(Compiler *C, int32_t line, int32_t opcode, uint32_t name) {
  PutInst(C, line, opcode);
  PutDWORD(C, static_cast<uint32_t>(AddSymbol(C, name)));
}

static void putInt(Compiler *C, int32_t line, int32_t opcode, int32_t value) {
  PutInst(C, line, opcode);
  PutDWORD(C, static_cast<uint32_t>(value));
}

/* A jump whose operand is patched later: returns the operand's offset. */
static int32_t putJump(Compiler *C, int32_t line, int32_t opcode) {
  PutInst(C, line, opcode);
  // Read after PutInst, which may have written a LINE pair first. A JUMP word at offset 40 has its
  // operand at 44, so 44 is returned and the code behind it starts at 48.
  int32_t at = C->code->curr_ip;
  PutDWORD(C, 0);
  return at;
}

// Makes the jump land on the next word to be written, as an absolute offset. With the operand at
// 44 and 12 bytes of code after it, 60 goes into offset 44. Nothing may be emitted between the end
// of the skipped code and this call.
static void patchHere(Compiler *C, int32_t at) {
  PutDWORDAt(C, at, static_cast<uint32_t>(C->code->curr_ip));
}

/* ---- loops and switches ---- */

struct Loop {
  int32_t nest, level, outer;
};

// `nest` is an identity that is never reused within an image, while `level` is only the depth. Two
// loops in a row get nests 1 and 2, both at level 1; a loop inside the first would get nest 2,
// level 2. Each call needs one leaveLoop, which restores the outer identity.
static Loop enterLoop(Compiler *C) {
  Loop l = {++C->code->loop_nest, ++C->code->loop_level, C->code->loop_curr};
  C->code->loop_curr = l.nest;
  return l;
}

static void leaveLoop(Compiler *C, const Loop &l, int32_t continue_target) {
  // The current offset becomes the break target, so callers come here only after the loop's last
  // instruction is out.
  AddLoopPos(C, l.nest, l.level, continue_target, C->code->curr_ip);
  C->code->loop_level--;
  C->code->loop_curr = l.outer;
}

static void opcodeSTMS(Compiler *C, List stms, int in_event) {
  for (NodeId s : stms) opcodeSTM(C, s, in_event);
}

static void opcodeWHILE(Compiler *C, NodeId s, int in_event) {
  const Tree &T = *C->tree;
  Loop l = enterLoop(C);
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, STM_while_condition(T, s), 1);
  int32_t exit = putJump(C, -1, JUMP_IF_FALSE); /* never gets a LINE */
  opcodeSTM(C, STM_while_body(T, s), in_event);
  // Goes back to before the condition, so it is evaluated again on each round. The jump carries
  // the statement's line, so a LINE precedes it when the body ended on another line.
  putInt(C, T.line[s], JUMP, start);
  patchHere(C, exit);
  leaveLoop(C, l, start);
}

static void opcodeFOR(Compiler *C, NodeId s, int in_event) {
  const Tree &T = *C->tree;
  Loop l = enterLoop(C);
  opcodeFORINIT(C, STM_for_inits(T, s));
  // Taken after the initialisers, which therefore run once, although they are emitted with the
  // loop already entered.
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, STM_for_condition(T, s), 1);
  int32_t exit = putJump(C, -1, JUMP_IF_FALSE);
  opcodeSTMS(C, STM_for_body(T, s), in_event);
  // The continue target: a continue still runs the updates before the condition is tested again.
  int32_t step = C->code->curr_ip;
  for (NodeId u : STM_for_updates(T, s)) opcodeDROP(C, u);
  putInt(C, T.line[s], JUMP, start);
  patchHere(C, exit);
  leaveLoop(C, l, step);
}

/* Failed tests jump to the next test; the end of each body jumps past the
** next test into the next body: cases fall through until a break. */
static void opcodeSWITCH(Compiler *C, NodeId s, int in_event) {
  const Tree &T = *C->tree;
  Loop l = enterLoop(C);
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, STM_switch_exp(T, s), 1);
  PutInst(C, T.line[s], SWITCH_HOLD);
  // The operand of the last body's closing jump, or -1 when no such jump is waiting for its
  // target.
  int32_t fall = -1;
  for (NodeId c : STM_switch_cases(T, s)) {
    int32_t line = T.line[c];
    switch (kindOf<CASEKind>(T, c)) {
      case CASE_normal: {
        opcodeEXP(C, CASE_normal_exp(T, c), 1);
        PutInst(C, line, SWITCH_RECALL);
        PutInst(C, line, EQ);
        // Example without LINE words: a test of an integer constant at 100 takes 24 bytes, with
        // this operand at 120 and the body at 124. If the body takes 16 bytes, its closing JUMP is
        // at 140 with its operand at 144, and the next test starts at 148. So 120 receives 148,
        // and 144 later receives 172, the start of the next body.
        int32_t next = putJump(C, line, JUMP_IF_FALSE);
        if (fall >= 0) patchHere(C, fall);
        opcodeSTMS(C, CASE_normal_body(T, c), in_event);
        fall = putJump(C, line, JUMP);
        patchHere(C, next);
        break;
      }
      case CASE_default:
        // The failed test before and the fall-through jump both arrive here, since nothing is
        // emitted between the two patches.
        if (fall >= 0) patchHere(C, fall);
        fall = -1;
        opcodeSTMS(C, CASE_default_body(T, c), in_event);
        break;
    }
  }
  leaveLoop(C, l, start);
  // Still the same offset as the break target, because leaveLoop emits nothing.
  if (fall >= 0) patchHere(C, fall);
}

static void opcodeLOOPJUMP(Compiler *C, NodeId s, int32_t is_break) {
  PutInst(C, C->tree->line[s], JUMP);
  // Recorded before the placeholder is written, while curr_ip is still the operand's offset. The
  // target is unknown until the loop is left, so ResolveLoops fills it in at the end.
  AddLoopReq(C, is_break, C->code->loop_curr, C->code->loop_level,
             C->code->curr_ip);
  PutDWORD(C, 0);
}

/* ---- statements ---- */

static void opcodeRETURN(Compiler *C, NodeId s, int in_event) {
  int32_t line = C->tree->line[s];
  // A handler has no result: an expression on its return would not be translated at all.
  if (in_event) {
    PutInst(C, line, EVENT_EXIT);
    return;
  }
  if (NodeId e = STM_return_exp(*C->tree, s))
    opcodeEXP(C, e, 1);
  else
    PutInst(C, line, PUSH_NULL);
  PutInst(C, line, RETURN);
}

/* An expression or a declaration may stand as a statement. */
void opcodeSTM(Compiler *C, NodeId s, int in_event) {
  MAP_NODE(s);
  const Tree &T = *C->tree;
  // Which record the node belongs to must be settled first, because kindOf<STMKind> below has a
  // meaning only for statement nodes.
  if (recordOf(T, s) == RECORD_EXP) return opcodeDROP(C, s);
  if (recordOf(T, s) == RECORD_DECL) return opcodeDECL(C, s);
  switch (kindOf<STMKind>(T, s)) {
  case STM_skip:
    break;
  case STM_return: opcodeRETURN(C, s, in_event); break;
  case STM_if: {
    opcodeEXP(C, STM_if_condition(T, s), 1);
    int32_t skip = putJump(C, T.line[s], JUMP_IF_FALSE);
    opcodeSTMS(C, STM_if_body(T, s), in_event);
    patchHere(C, skip);
    break;
  }
  case STM_ifelse: {
    opcodeEXP(C, STM_ifelse_condition(T, s), 1);
    int32_t other = putJump(C, T.line[s], JUMP_IF_FALSE);
    opcodeSTMS(C, STM_ifelse_thenpart(T, s), in_event);
    int32_t end = putJump(C, T.line[s], JUMP);
    patchHere(C, other);
    opcodeSTMS(C, STM_ifelse_elsepart(T, s), in_event);
    patchHere(C, end);
    break;
  }
  case STM_while: opcodeWHILE(C, s, in_event); break;
  case STM_for: opcodeFOR(C, s, in_event); break;
  case STM_scope: opcodeSTMS(C, STM_scope_body(T, s), in_event); break;
  case STM_break: opcodeLOOPJUMP(C, s, 1); break;
  case STM_continue: opcodeLOOPJUMP(C, s, 0); break;
  case STM_switch: opcodeSWITCH(C, s, in_event); break;
  }
}

/* ---- declarations ---- */

void opcodeTYPE(Compiler *C, TYPEKind t, int32_t line) {
  // Writes the opcode alone; declare must follow it at once with the symbol index as its operand.
  switch (t) {
    case TYPE_local: PutInst(C, line, DECLARE_LOCAL); break;
    case TYPE_global: PutInst(C, line, DECLARE_GLOBAL); break;
    case TYPE_const: PutInst(C, line, DECLARE_CONST); break;
  }
}

/* The declared name takes its index before its initialiser is seen. */
static int32_t declare(Compiler *C, NodeId d, uint32_t name) {
  const Tree &T = *C->tree;
  opcodeTYPE(C, declType(T, d), declTypeLine(T, d));
  int32_t index = AddSymbol(C, name);
  PutDWORD(C, static_cast<uint32_t>(index));
  return index;
}

static void declareInit(Compiler *C, NodeId d, uint32_t name, NodeId init) {
  int32_t index = declare(C, d, name);
  // Without an initialiser the declaration stands alone and no store is emitted.
  if (init == 0) return;
  opcodeEXP(C, init, 1);
  putInt(C, C->tree->line[d], STORE_VAR, index);
}

/* A declaration of several names declares each with the whole initialiser,
** from that name's place. */
void opcodeDECL(Compiler *C, NodeId d) {
  MAP_NODE(d);
  const Tree &T = *C->tree;
  switch (kindOf<DECLKind>(T, d)) {
  case DECL_variable:
    for (NodeId i : DECL_variable_identifiers(T, d)) {
      MAP_AT(T.pos[i]);
      // The initialiser's code is repeated, not its value shared: with two names and a call as
      // initialiser, the function is called twice.
      declareInit(C, d, IDENTIFIER_name_name(T, i),
                  DECL_variable_initialization(T, d));
    }
    break;
  case DECL_formal: /* takes its argument off the stack */
    // declare runs while the arguments of putInt are evaluated, so the DECLARE instruction and its
    // index are in the image before STORE_VAR.
    putInt(C, T.line[d], STORE_VAR, declare(C, d, DECL_formal_name(T, d)));
    break;
  case DECL_simplevar:
    declareInit(C, d, DECL_simplevar_name(T, d),
                DECL_simplevar_initialization(T, d));
    break;
  }
}

/* A for's initialisers: simplevar declarations and expressions. */
void opcodeFORINIT(Compiler *C, List inits) {
  for (NodeId f : inits) {
    if (recordOf(*C->tree, f) == RECORD_DECL)
      opcodeDECL(C, f);
    else
      opcodeDROP(C, f);
  }
}

/* ---- expressions ---- */

/* Indexed by kind - EXP_equals. */
static constexpr BinaryKindEntry<int32_t> binaryOpcode[] = {
    {EXP_equals, EQ},      {EXP_nequals, NE}, {EXP_strictequals, STRICT_EQ},
    {EXP_strictnequals, STRICT_NE},           {EXP_less, LT},
    {EXP_greater, GT},     {EXP_lequals, LE}, {EXP_gequals, GE},
    {EXP_plus, ADD},       {EXP_minus, SUB},  {EXP_mult, MUL},
    {EXP_div, DIV},        {EXP_modulo, MOD}, {EXP_and, AND},
    {EXP_or, OR}};
// opcodeBINARY finds its entry by subtraction, so a kind added or moved without its row here would
// select another operator's opcode.
static_assert(inBinaryKindOrder(binaryOpcode),
              "one opcode per two-operand kind, in the kinds' order");

/* Left chains first: leftmost operand, then each right operand and its
** operator from the bottom up. */
static void opcodeBINARY(Compiler *C, NodeId e) {
  const Tree &T = *C->tree;
  walkSpine(
      C, e, [C](NodeId left) { opcodeEXP(C, left, 1); },
      [C, &T](NodeId op) {
        // For a + b - c the order is a, b, ADD, c, SUB. AND and OR are no exception: there is no
        // jump around the right operand, so it is evaluated whatever the left one gave.
        opcodeEXP(C, T.b[op], 1);
        PutInst(C, T.line[op], binaryOpcode[kindOf<EXPKind>(T, op) - EXP_equals].value);
      });
}

static void opcodeLIST(Compiler *C, List exps) {
  for (NodeId e : exps) opcodeEXP(C, e, 1);
}

/* Arguments (stored last first), their count, and the call itself. */
static void opcodeCALL(Compiler *C, NodeId e) {
  const Tree &T = *C->tree;
  int32_t line = T.line[e];
  List args = EXP_invoke_args(T, e);
  uint32_t name = EXP_invoke_name(T, e);
  // For f(1, 2) the list holds 2 and then 1, so 1 ends nearest the top, just under the count 2.
  // The callee's first formal is stored first and so matches it.
  opcodeLIST(C, args);
  putInt(C, line, PUSH_INT, static_cast<int32_t>(args.size()));
  if (EXP_invoke_callee(T, e) == CALLEE_external) {
    putSym(C, line, CALL_EXTERNAL, name);
  } else {
    PutInst(C, line, CALL_SCRIPT);
    // The function's entry may not exist yet, as functions are translated after the top-level
    // statements. The request keeps the operand's offset, and ResolveFuncCalls patches it by name.
    AddFuncReq(C, C->code->curr_ip, nameText(T, name));
    PutDWORD(C, 0);
  }
}

static void opcodeINVOKEMETHOD(Compiler *C, NodeId e, int want_value) {
  const Tree &T = *C->tree;
  int32_t line = T.line[e];
  uint32_t object = EXP_invokemethod_name(T, e);
  List args = EXP_invokemethod_args(T, e);
  // The object is named twice: here to become `this`, and again after the arguments to look up the
  // method. THIS_RESTORE at the end pairs with this instruction.
  putSym(C, line, THIS_FROM_VAR, object);
  opcodeLIST(C, args);
  putInt(C, line, PUSH_INT, static_cast<int32_t>(args.size()));
  putSym(C, line, LOAD_VAR, object);
  opcodeEXP(C, EXP_invokemethod_method(T, e), 1);
  PutInst(C, line, CALL_MEMBER);
  if (!want_value) PutInst(C, line, DISCARD);
  PutInst(C, line, THIS_RESTORE);
}

static void opcodeNEW(Compiler *C, NodeId e, int want_value) {
  int32_t line = C->tree->line[e];
  PutInst(C, line, MAKE_OBJECT);
  PutInst(C, line, THIS_FROM_TOP);
  // Reads the node through the EXP_invoke accessors, so an EXP_new node must keep its name,
  // arguments and callee where an EXP_invoke node has them.
  opcodeCALL(C, e);
  PutInst(C, line, THIS_RESTORE);
  PutInst(C, line, DISCARD); /* the constructor's result */
  // The constructor's result is gone by now and the new object is on top; this removes it too when
  // nobody wants it.
  if (!want_value) PutInst(C, line, DISCARD);
}

/* A variable, or an element of one: `index` is 0 for the variable. */
static void opcodeLOAD(Compiler *C, int32_t line, uint32_t name, NodeId index) {
  if (index == 0) {
    putSym(C, line, LOAD_VAR, name);
    return;
  }
  putSym(C, line, LOAD_OBJECT_VAR, name);
  opcodeEXP(C, index, 1);
  PutInst(C, line, GET_MEMBER);
}

// A `want_value` of 0 is acted on only by calls, method calls and new, and passed through by
// casts. Other kinds emit the same code either way and leave any value to opcodeDROP, so a new
// kind must agree with leavesValue on who discards.
void opcodeEXP(Compiler *C, NodeId e, int want_value) {
  MAP_NODE(e);
  const Tree &T = *C->tree;
  int32_t line = T.line[e];
  switch (kindOf<EXPKind>(T, e)) {
    case EXP_null: PutInst(C, line, PUSH_NULL); break;
    case EXP_intconst:
      putInt(C, line, PUSH_INT, static_cast<int32_t>(EXP_intconst_value(T, e)));
      break;
    case EXP_boolconst:
      putInt(C, line, PUSH_BOOL, EXP_boolconst_value(T, e) == 1);
      break;
    case EXP_floatconst:
      PutInst(C, line, PUSH_DOUBLE);
      PutFLOAT(C, floatValue(T, e));
      break;
    case EXP_stringconst:
      PutInst(C, line, PUSH_STRING);
      PutString(C, nameText(T, EXP_stringconst_text(T, e)));
      break;
    case EXP_uminus: /* 0 - operand, whatever its type */
      // The zero goes first because SUB takes its left operand first: -5 becomes PUSH_INT 0,
      // PUSH_INT 5, SUB.
      putInt(C, line, PUSH_INT, 0);
      opcodeEXP(C, EXP_uminus_exp(T, e), 1);
      PutInst(C, line, SUB);
      break;
    case EXP_not:
      opcodeEXP(C, EXP_not_exp(T, e), 1);
      PutInst(C, line, NOT);
      break;
    case EXP_lvalue:
      opcodeLOAD(C, line, EXP_lvalue_name(T, e), EXP_lvalue_index(T, e));
      break;
    case EXP_assignment:
      // The right side comes before the target's index, so in a[i()] = f() the call of f runs
      // first.
      opcodeEXP(C, EXP_assignment_right(T, e), 1);
      opcodeLVALUE(C, e);
      break;
    case EXP_invoke:
      opcodeCALL(C, e);
      if (!want_value) PutInst(C, line, DISCARD);
      break;
    case EXP_invokemethod: opcodeINVOKEMETHOD(C, e, want_value); break;
    case EXP_new: opcodeNEW(C, e, want_value); break;
    case EXP_cast: /* no conversion instruction: the operand's own code */
      opcodeEXP(C, EXP_cast_exp(T, e), want_value);
      break;
    CASE_BINARY_EXP opcodeBINARY(C, e); break;
  }
}

/* One expression whose value nobody takes: the stack stays as it was. */
static void opcodeDROP(Compiler *C, NodeId e) {
  opcodeEXP(C, e, 0);
  if (leavesValue(*C->tree, e)) PutInst(C, C->tree->line[e], DISCARD);
}

/* An assignment's store, on the line of its target; the value to store is
** already on the stack. */
void opcodeLVALUE(Compiler *C, NodeId e) {
  const Tree &T = *C->tree;
  int32_t line = static_cast<int32_t>(EXP_assignment_targetline(T, e));
  uint32_t name = EXP_assignment_name(T, e);
  NodeId index = EXP_assignment_index(T, e);
  if (index == 0) {
    putSym(C, line, STORE_VAR, name);
    return;
  }
  // SET_MEMBER finds three things on the stack, from the bottom: the value, the object, the index.
  putSym(C, line, LOAD_OBJECT_VAR, name);
  opcodeEXP(C, index, 1);
  PutInst(C, line, SET_MEMBER);
}

/* ---- functions, handlers, externals ---- */

void opcodeFUNCTION(Compiler *C, NodeId f) {
  const Tree &T = *C->tree;
  int32_t line = T.line[f];
  MAP_AT(T.pos[f]);
  // Code running through the image from the top must step over the body; only calls reach `entry`.
  int32_t skip = putJump(C, line, JUMP);
  int32_t entry = C->code->curr_ip;
  AddFuncPos(C, entry, nameText(T, TOPLEVEL_function_name(T, f)),
             static_cast<int32_t>(TOPLEVEL_function_method(T, f)));
  // The skipping jump has already set this line, so no LINE comes between and ENTER is the very
  // word at `entry`.
  PutInst(C, line, ENTER);
  List formals = TOPLEVEL_function_formals(T, f);
  putInt(C, line, FORMAL_COUNT, static_cast<int32_t>(formals.size()));
  for (NodeId d : formals) opcodeDECL(C, d);
  opcodeSTMS(C, TOPLEVEL_function_body(T, f), 0);
  // Emitted even when the body ends in a return of its own; it is then simply not reached.
  PutInst(C, line, PUSH_NULL); /* running off the end returns null */
  PutInst(C, line, RETURN);
  // Noted after the last RETURN, so `end` is the offset just past the function's code.
  MAP_FUNCTION(nameText(T, TOPLEVEL_function_name(T, f)),
               TOPLEVEL_function_method(T, f) ? 1u : 0u, entry,
               C->code->curr_ip, T.pos[f]);
  patchHere(C, skip);
}

void opcodeEVENT(Compiler *C, NodeId e) {
  const Tree &T = *C->tree;
  int32_t line = T.line[e];
  MAP_AT(T.pos[e]);
  int32_t skip = putJump(C, line, JUMP);
  int32_t entry = C->code->curr_ip;
  AddEventPos(C, entry, nameText(T, TOPLEVEL_event_name(T, e)));
  PutInst(C, line, ENTER);
  // The 1 travels down through nested statements and turns each return in the handler into
  // EVENT_EXIT.
  opcodeSTM(C, TOPLEVEL_event_body(T, e), 1);
  PutInst(C, line, EVENT_EXIT);
  MAP_FUNCTION(nameText(T, TOPLEVEL_event_name(T, e)), 2u, entry,
               C->code->curr_ip, T.pos[e]);
  patchHere(C, skip);
}

int32_t GetExternalType(uint32_t t) {
  // A range test, so it relies on the kinds between these two being consecutive. Anything outside
  // becomes 0.
  return t >= EXT_TYPE_bool && t <= EXT_TYPE_membuffer ? static_cast<int32_t>(t) : 0;
}

int32_t GetCallType(uint32_t t) {
  return t == CALL_TYPE_cdecl || t == CALL_TYPE_thiscall ? static_cast<int32_t>(t) : 0;
}

// Emits no instructions; an external exists only as an entry for the table that PutTables writes.
void opcodeEXTERNAL(Compiler *C, NodeId e) {
  const Tree &T = *C->tree;
  int32_t return_type = GetExternalType(TOPLEVEL_external_returntype(T, e));
  int32_t call_type = GetCallType(TOPLEVEL_external_calltype(T, e));
  List params = TOPLEVEL_external_params(T, e);
  int32_t n = static_cast<int32_t>(params.size());
  int32_t *types = nullptr;
  if (n > 0) {
    // Taken from the arena, which CompilerCleanup releases, so it is not freed here. Without
    // parameters the pointer stays null, as DllEntry expects.
    types = static_cast<int32_t *>(
        Malloc(&C->arena, static_cast<uint32_t>(n) * sizeof(int32_t)));
    int32_t i = 0;
    for (uint32_t p : params) types[i++] = GetExternalType(p);
  }
  AddDllEntry(C, nameText(T, TOPLEVEL_external_library(T, e)),
              nameText(T, TOPLEVEL_external_name(T, e)), call_type, return_type,
              n, types);
}

/* ---- top level ---- */

/* The image: top-level statements first, then functions, handlers and
** externals, each group behind its own skipping jumps, a final RETURN, the
** patched calls and loop exits, and the tables. */
unsigned char *opcodeSCRIPTCOLLECTION(Compiler *C, NodeId root,
                                      const char *name, uint32_t *size) {
#ifndef ORVEL_TRANSLATE_MAPPED
  // Left out of the mapped build, where this function is the mapped one and would call itself
  // without end.
  if (C->code->map) return mapped_opcodeSCRIPTCOLLECTION(C, root, name, size);
#endif
  const Tree &T = *C->tree;
  PutHeader(C, name);
  // The record may have served an earlier compile, and CompilerCleanup does not reset these three.
  // A curr_line of -1 differs from every positive line, so the first instruction that has one gets
  // its LINE.
  C->code->loop_nest = 0;
  C->code->loop_level = 0;
  C->code->curr_line = -1;
  List toplevels = SCRIPTCOLLECTION_root_toplevels(T, root);
  for (NodeId t : toplevels)
    if (is(T, t, NODE_KIND(TOPLEVEL, stms)))
      opcodeSTMS(C, TOPLEVEL_stms_stms(T, t), 0);
  for (NodeId t : toplevels)
    if (is(T, t, NODE_KIND(TOPLEVEL, function))) opcodeFUNCTION(C, t);
  for (NodeId t : toplevels)
    if (is(T, t, NODE_KIND(TOPLEVEL, event))) opcodeEVENT(C, t);
  for (NodeId t : toplevels)
    if (is(T, t, NODE_KIND(TOPLEVEL, external))) opcodeEXTERNAL(C, t);
  MAP_AT(NOPOS); /* no token makes the last RETURN */
  PutInst(C, T.line[root], RETURN);
  // Both need the complete code: a call may name a function translated after it. They patch
  // operands in place, so they must finish before TakeImage empties the lists and gives the image
  // away.
  ResolveFuncCalls(C);
  ResolveLoops(C);
  PutTables(C);
  return TakeImage(C, size);
}
