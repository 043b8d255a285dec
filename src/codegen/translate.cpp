/* translate.cpp: translation of statements, expressions, functions, event
** handlers and external declarations into instructions. Sequence chains
** and left operand chains go through walkSpine. */
#include "codegen/translate.h"

#include "codegen/emit.h"
#include "format/instructions.h"
#include "parser/walk.h"
#include "semantic/symtab.h"
#include "support/memory.h"

static void opcodeDROP(Compiler *C, EXP *e);

// The operand is the index AddSymbol returns for the name, so the instruction carries a number and
// not the text.
static void putSym(Compiler *C, int32_t line, int32_t opcode,
                   const char *name) {
  PutInst(C, line, opcode);
  PutDWORD(C, static_cast<uint32_t>(AddSymbol(C, name)));
}

// Operands are written as unsigned words, so a negative value goes in as its 32-bit pattern. The
// same helper writes constants, variable indexes and backward jump targets.
static void putInt(Compiler *C, int32_t line, int32_t opcode, int32_t value) {
  PutInst(C, line, opcode);
  PutDWORD(C, static_cast<uint32_t>(value));
}

/* A jump whose operand is patched later: returns the operand's offset. */
static int32_t putJump(Compiler *C, int32_t line, int32_t opcode) {
  PutInst(C, line, opcode);
  // Read only after PutInst, so that it names the operand and not the opcode. patchHere overwrites
  // exactly these four bytes.
  int32_t at = C->code->curr_ip;
  PutDWORD(C, 0);
  return at;
}

// Sends an earlier forward jump to whatever is emitted next, so call it just before emitting the
// target. Targets are offsets in the code buffer, not distances from the jump.
static void patchHere(Compiler *C, int32_t at) {
  PutDWORDAt(C, at, static_cast<uint32_t>(C->code->curr_ip));
}

/* ---- loops and switches ---- */

struct Loop {
  // nest is a number no other loop in the image shares, level is the depth, and outer is the nest
  // to return to. Two loops side by side get nest 1 and 2, both at level 1; a loop inside the
  // first would get nest 2, level 2, outer 1.
  int32_t nest, level, outer;
};

static Loop enterLoop(Compiler *C) {
  // Braced initialisers run left to right, and loop_curr is saved here before the next line
  // replaces it.
  Loop l = {++C->code->loop_nest, ++C->code->loop_level, C->code->loop_curr};
  C->code->loop_curr = l.nest;
  return l;
}

// The current offset is recorded as the place where break lands, so call this once the loop's last
// instruction is out. loop_nest is not lowered, which keeps the numbers unique.
static void leaveLoop(Compiler *C, const Loop &l, int32_t continue_target) {
  AddLoopPos(C, l.nest, l.level, continue_target, C->code->curr_ip);
  C->code->loop_level--;
  C->code->loop_curr = l.outer;
}

static void opcodeWHILE(Compiler *C, STM *s, int in_event) {
  Loop l = enterLoop(C);
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, s->val.whileS.condition, 1);
  int32_t exit = putJump(C, -1, JUMP_IF_FALSE); /* never gets a LINE */
  opcodeSTM(C, s->val.whileS.body, in_event);
  // The backward jump goes out before exit is patched, so a false condition lands behind it. A
  // continue goes to start and tests the condition again.
  putInt(C, s->lineno, JUMP, start);
  patchHere(C, exit);
  leaveLoop(C, l, start);
}

static void opcodeFOR(Compiler *C, STM *s, int in_event) {
  Loop l = enterLoop(C);
  opcodeFORINIT(C, s->val.forS.inits);
  // Taken after the initialisers, so they run once and each further round begins at the condition.
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, s->val.forS.condition, 1);
  int32_t exit = putJump(C, -1, JUMP_IF_FALSE);
  opcodeSTM(C, s->val.forS.body, in_event);
  // The target of continue: it must still run the updates before the jump back to the condition.
  int32_t step = C->code->curr_ip;
  for (EXP *u = s->val.forS.updates; u; u = u->next) opcodeDROP(C, u);
  putInt(C, s->lineno, JUMP, start);
  patchHere(C, exit);
  leaveLoop(C, l, step);
}

/* Failed tests jump to the next test; the end of each body jumps past the
** next test into the next body: cases fall through until a break. */
static void opcodeSWITCH(Compiler *C, STM *s, int in_event) {
  // A switch registers as a loop, so a break inside it leaves the switch and not the loop around
  // it.
  Loop l = enterLoop(C);
  int32_t start = C->code->curr_ip;
  opcodeEXP(C, s->val.switchS.exp, 1);
  PutInst(C, s->lineno, SWITCH_HOLD);
  // The operand offset of the last body's closing jump, or -1 when none is waiting for a target.
  int32_t fall = -1;
  for (CASE *c = s->val.switchS.cases; c; c = c->next) {
    if (c->kind == CASE_normal) {
      opcodeEXP(C, c->exp, 1);
      // The switch expression is emitted once and held; each test recalls it for comparison with
      // its own case value.
      PutInst(C, c->lineno, SWITCH_RECALL);
      PutInst(C, c->lineno, EQ);
      int32_t next = putJump(C, c->lineno, JUMP_IF_FALSE);
      // Patched only now, behind the test. With cases A and B and then a default D, the end of A
      // jumps to B's body, a failed test of A goes to B's test, and both the end of B and its
      // failed test arrive at D.
      if (fall >= 0) patchHere(C, fall);
      opcodeSTM(C, c->body, in_event);
      fall = putJump(C, c->lineno, JUMP);
      patchHere(C, next);
    } else {
      // A default has no test, so the preceding failed test and the preceding body both arrive
      // here. Its own body needs no closing jump, hence the reset to -1.
      if (fall >= 0) patchHere(C, fall);
      fall = -1;
      opcodeSTM(C, c->body, in_event);
    }
  }
  leaveLoop(C, l, start);
  // Nothing is emitted after leaveLoop, so the last body's jump lands at the same offset as a
  // break.
  if (fall >= 0) patchHere(C, fall);
}

static void opcodeLOOPJUMP(Compiler *C, STM *s, int32_t is_break) {
  PutInst(C, s->lineno, JUMP);
  // The target is not known yet, so the operand's offset is noted with the innermost loop, and
  // ResolveLoops fills it in at the end. This has to stand between the opcode and its placeholder,
  // while curr_ip is the operand's offset.
  AddLoopReq(C, is_break, C->code->loop_curr, C->code->loop_level,
             C->code->curr_ip);
  PutDWORD(C, 0);
}

/* ---- statements ---- */

static void opcodeSEQUENCE(Compiler *C, STM *s, int in_event) {
  walkSpine(
      C, s, [=](STM *first) { opcodeSTM(C, first, in_event); },
      [=](STM *seq) { opcodeSTM(C, seq->val.sequence.second, in_event); });
}

static void opcodeRETURN(Compiler *C, STM *s, int in_event) {
  // A handler gives no result: a return there becomes EVENT_EXIT and an expression on it is not
  // translated. Elsewhere a bare return pushes null, so that RETURN finds a value either way.
  if (in_event) {
    PutInst(C, s->lineno, EVENT_EXIT);
    return;
  }
  if (s->val.exp)
    opcodeEXP(C, s->val.exp, 1);
  else
    PutInst(C, s->lineno, PUSH_NULL);
  PutInst(C, s->lineno, RETURN);
}

// in_event is handed down unchanged through every nested statement, because only a return at the
// bottom needs it. A null statement, such as an empty body, emits nothing.
void opcodeSTM(Compiler *C, STM *s, int in_event) {
  if (s == nullptr) return;
  switch (s->kind) {
  case STM_skip:
    break;
  case STM_exp: opcodeDROP(C, s->val.exp); break;
  case STM_decl: opcodeDECL(C, s->val.decl); break;
  case STM_return: opcodeRETURN(C, s, in_event); break;
  case STM_if: {
    opcodeEXP(C, s->val.ifS.condition, 1);
    int32_t skip = putJump(C, s->lineno, JUMP_IF_FALSE);
    opcodeSTM(C, s->val.ifS.body, in_event);
    patchHere(C, skip);
    break;
  }
  case STM_ifelse: {
    opcodeEXP(C, s->val.ifelseS.condition, 1);
    int32_t other = putJump(C, s->lineno, JUMP_IF_FALSE);
    opcodeSTM(C, s->val.ifelseS.thenpart, in_event);
    // This jump must precede the patch of other: a false condition then lands behind it, at the
    // else part, while the then part skips the else part.
    int32_t end = putJump(C, s->lineno, JUMP);
    patchHere(C, other);
    opcodeSTM(C, s->val.ifelseS.elsepart, in_event);
    patchHere(C, end);
    break;
  }
  case STM_while: opcodeWHILE(C, s, in_event); break;
  case STM_for: opcodeFOR(C, s, in_event); break;
  case STM_sequence: opcodeSEQUENCE(C, s, in_event); break;
  case STM_scope: opcodeSTM(C, s->val.scope, in_event); break;
  case STM_break: opcodeLOOPJUMP(C, s, 1); break;
  case STM_continue: opcodeLOOPJUMP(C, s, 0); break;
  case STM_switch: opcodeSWITCH(C, s, in_event); break;
  }
}

/* ---- declarations ---- */

void opcodeTYPE(Compiler *C, TYPE *t) {
  // Emits only the opcode; declare adds the name's index as its operand, so the two calls must
  // stay together.
  switch (t->kind) {
    case TYPE_global: PutInst(C, t->lineno, DECLARE_GLOBAL); break;
    case TYPE_const: PutInst(C, t->lineno, DECLARE_CONST); break;
    default: PutInst(C, t->lineno, DECLARE_LOCAL); break;
  }
}

/* The declared name takes its index before its initialiser is seen. */
static int32_t declare(Compiler *C, DECL *d, const char *name) {
  opcodeTYPE(C, d->type);
  int32_t index = AddSymbol(C, name);
  PutDWORD(C, static_cast<uint32_t>(index));
  return index;
}

static void declareInit(Compiler *C, DECL *d, const char *name, EXP *init) {
  int32_t index = declare(C, d, name);
  if (init == nullptr) return;
  opcodeEXP(C, init, 1);
  putInt(C, d->lineno, STORE_VAR, index);
}

void opcodeDECL(Compiler *C, DECL *d) {
  for (; d; d = d->next) {
    switch (d->kind) {
    case DECL_variable:
      // Every name gets its own copy of the initialiser's code, so an initialiser containing a
      // call runs once for each name.
      for (IDENTIFIER *i = d->identifiers; i; i = i->next)
        declareInit(C, d, i->name, d->initialization);
      break;
    case DECL_formal: /* takes its argument off the stack */
      // declare runs while the arguments of putInt are evaluated, so the declaration is emitted
      // before the STORE_VAR that uses its index.
      putInt(C, d->lineno, STORE_VAR, declare(C, d, d->name));
      break;
    default: declareInit(C, d, d->name, d->initialization); break;
    }
  }
}

void opcodeFORINIT(Compiler *C, FORINIT *f) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      opcodeDECL(C, f->val.decl);
    else
      opcodeDROP(C, f->val.exp);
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
// opcodeBINARY looks up by position: EXP_plus is 8 past EXP_equals and must find ADD in slot 8. A
// kind inserted without its row would shift every later operator.
static_assert(inBinaryKindOrder(binaryOpcode),
              "one opcode per two-operand kind, in the kinds' order");

/* Left chains first: leftmost operand, then each right operand and its
** operator from the bottom up. */
static void opcodeBINARY(Compiler *C, EXP *e) {
  // For a - b - c this emits a, b, SUB, c, SUB. AND and OR take the same path with no jump between
  // the operands, so the right one is evaluated whatever the left one gives.
  walkSpine(
      C, e, [C](EXP *left) { opcodeEXP(C, left, 1); },
      [C](EXP *op) {
        opcodeEXP(C, op->val.binary.right, 1);
        PutInst(C, op->lineno, binaryOpcode[op->kind - EXP_equals].value);
      });
}

static int32_t countEXP(EXP *e) {
  int32_t n = 0;
  for (; e; e = e->next) n++;
  return n;
}

/* Arguments (stored last first), their count, and the call itself. */
static void opcodeCALL(Compiler *C, EXP *e) {
  int32_t line = e->lineno;
  // The list runs from last to first, so the first argument ends nearest the top, just under the
  // count: f(7, 8) pushes 8, 7, then the count 2. An empty list emits nothing and the count is 0.
  opcodeEXP(C, e->val.invoke.args, 1);
  putInt(C, line, PUSH_INT, countEXP(e->val.invoke.args));
  SYMBOL *s = e->val.invoke.symbol;
  if (s && s->external) {
    putSym(C, line, CALL_EXTERNAL, e->val.invoke.name);
  } else {
    PutInst(C, line, CALL_SCRIPT);
    // The function's position may not be known yet, since function bodies follow the top-level
    // statements. The operand's offset is noted before the placeholder is written, and
    // ResolveFuncCalls supplies the target. A name without a symbol also takes this branch.
    AddFuncReq(C, C->code->curr_ip, e->val.invoke.name);
    PutDWORD(C, 0);
  }
}

static void opcodeINVOKEMETHOD(Compiler *C, EXP *e, int want_value) {
  int32_t line = e->lineno;
  const char *object = e->val.invokemethod.name;
  // The object becomes "this" before the arguments are evaluated and stays so until THIS_RESTORE.
  // It is loaded a second time above the argument count, with the method expression on top, for
  // CALL_MEMBER.
  putSym(C, line, THIS_FROM_VAR, object);
  opcodeEXP(C, e->val.invokemethod.args, 1);
  putInt(C, line, PUSH_INT, countEXP(e->val.invokemethod.args));
  putSym(C, line, LOAD_VAR, object);
  opcodeEXP(C, e->val.invokemethod.method, 1);
  PutInst(C, line, CALL_MEMBER);
  if (!want_value) PutInst(C, line, DISCARD);
  PutInst(C, line, THIS_RESTORE);
}

static void opcodeNEW(Compiler *C, EXP *e, int want_value) {
  int32_t line = e->lineno;
  PutInst(C, line, MAKE_OBJECT);
  PutInst(C, line, THIS_FROM_TOP);
  // opcodeCALL reads the invoke part of the node, so a new expression must keep its name,
  // arguments and symbol there. The object lies beneath the arguments and is what remains as the
  // value once the constructor's result is discarded.
  opcodeCALL(C, e);
  PutInst(C, line, THIS_RESTORE);
  PutInst(C, line, DISCARD); /* the constructor's result */
  if (!want_value) PutInst(C, line, DISCARD);
}

static void opcodeLOAD(Compiler *C, EXP *e) {
  LVALUE *l = e->val.lvalue;
  if (l->index == nullptr) {
    putSym(C, e->lineno, LOAD_VAR, l->name);
    return;
  }
  putSym(C, e->lineno, LOAD_OBJECT_VAR, l->name);
  opcodeEXP(C, l->index, 1);
  PutInst(C, e->lineno, GET_MEMBER);
}

static void opcodeOneEXP(Compiler *C, EXP *e, int want_value) {
  int32_t line = e->lineno;
  switch (e->kind) {
    case EXP_null: PutInst(C, line, PUSH_NULL); break;
    case EXP_intconst: putInt(C, line, PUSH_INT, e->val.intconst); break;
    case EXP_boolconst:
      // Puts out exactly 0 or 1, whatever other number the node might hold.
      putInt(C, line, PUSH_BOOL, e->val.boolconst == 1);
      break;
    case EXP_floatconst:
      PutInst(C, line, PUSH_DOUBLE);
      PutFLOAT(C, e->val.floatconst);
      break;
    case EXP_stringconst:
      PutInst(C, line, PUSH_STRING);
      PutString(C, e->val.stringconst);
      break;
    case EXP_uminus: /* 0 - operand, whatever its type */
      putInt(C, line, PUSH_INT, 0);
      opcodeEXP(C, e->val.exp, 1);
      PutInst(C, line, SUB);
      break;
    case EXP_not:
      opcodeEXP(C, e->val.exp, 1);
      PutInst(C, line, NOT);
      break;
    case EXP_lvalue: opcodeLOAD(C, e); break;
    case EXP_assignment:
      // The right side goes first because opcodeLVALUE expects its value on the stack.
      opcodeEXP(C, e->val.assignment.right, 1);
      opcodeLVALUE(C, e->val.assignment.lvalue);
      break;
    case EXP_invoke:
      opcodeCALL(C, e);
      if (!want_value) PutInst(C, line, DISCARD);
      break;
    case EXP_invokemethod: opcodeINVOKEMETHOD(C, e, want_value); break;
    case EXP_new: opcodeNEW(C, e, want_value); break;
    case EXP_cast: /* no conversion instruction: the operand's own code */
      // want_value is passed on, so a call under a cast still discards its own result when nobody
      // takes it.
      opcodeEXP(C, e->val.cast.exp, want_value);
      break;
    default:
      if (isBinaryEXP(e->kind)) opcodeBINARY(C, e);
      break;
  }
}

void opcodeEXP(Compiler *C, EXP *e, int want_value) {
  // Only the first expression may go without its value; those after it in a list are always
  // wanted, as arguments are. A null list emits nothing.
  for (; e; e = e->next, want_value = 1) opcodeOneEXP(C, e, want_value);
}

/* One expression whose value nobody takes: the stack stays as it was. */
static void opcodeDROP(Compiler *C, EXP *e) {
  opcodeOneEXP(C, e, 0);
  // Calls, method calls and new already discard their result when want_value is 0. leavesValue has
  // to be false for them, or the stack would lose one value too many.
  if (leavesValue(e)) PutInst(C, e->lineno, DISCARD);
}

/* The value to store is already on the stack. */
void opcodeLVALUE(Compiler *C, LVALUE *l) {
  if (l->index == nullptr) {
    putSym(C, l->lineno, STORE_VAR, l->name);
    return;
  }
  // For a[i] = v the stack holds v, then a, then i when SET_MEMBER runs. The plain case above
  // needs only the value.
  putSym(C, l->lineno, LOAD_OBJECT_VAR, l->name);
  opcodeEXP(C, l->index, 1);
  PutInst(C, l->lineno, SET_MEMBER);
}

/* ---- functions, handlers, externals ---- */

void opcodeFUNCTION(Compiler *C, FUNCTION *f) {
  int32_t line = f->lineno;
  // Function code lies in the path of the top-level code, so this jump carries execution over it.
  // The entry offset is taken right behind the jump, where calls must arrive.
  int32_t skip = putJump(C, line, JUMP);
  AddFuncPos(C, C->code->curr_ip, f->name, f->method);
  PutInst(C, line, ENTER);
  int32_t formals = 0;
  for (DECL *d = f->formals; d; d = d->next) formals++;
  putInt(C, line, FORMAL_COUNT, formals);
  // The formals are declared and filled from the stack before any statement of the body can use
  // them.
  opcodeDECL(C, f->formals);
  opcodeSTM(C, f->body, 0);
  PutInst(C, line, PUSH_NULL); /* running off the end returns null */
  PutInst(C, line, RETURN);
  patchHere(C, skip);
}

void opcodeEVENT(Compiler *C, EVENT *e) {
  int32_t line = e->lineno;
  int32_t skip = putJump(C, line, JUMP);
  AddEventPos(C, C->code->curr_ip, e->name);
  PutInst(C, line, ENTER);
  // The 1 turns each return in the body into EVENT_EXIT, matching the one below for a handler that
  // runs off its end.
  opcodeSTM(C, e->body, 1);
  PutInst(C, line, EVENT_EXIT);
  patchHere(C, skip);
}

// The enumerator's own number is the result, so reordering the kinds from EXT_TYPE_bool to
// EXT_TYPE_membuffer changes what is recorded. Anything outside that range gives 0.
int32_t GetExternalType(EXT_TYPE *t) {
  return t->kind >= EXT_TYPE_bool && t->kind <= EXT_TYPE_membuffer ? t->kind
                                                                    : 0;
}

int32_t GetCallType(CALL_TYPE *t) {
  return t->kind == CALL_TYPE_cdecl || t->kind == CALL_TYPE_thiscall
             ? t->kind
             : 0;
}

void opcodeEXTERNAL(Compiler *C, EXTERNAL *e) {
  int32_t return_type = GetExternalType(e->returntype);
  int32_t call_type = GetCallType(e->calltype);
  int32_t n = 0;
  for (EXT_TYPE *p = e->params; p; p = p->next) n++;
  // Stays null with a count of 0 when there are no parameters. Otherwise the array belongs to the
  // arena, which the cleanup after the compile releases, so it must not be freed on its own.
  int32_t *types = nullptr;
  if (n > 0) {
    types = static_cast<int32_t *>(
        Malloc(&C->arena, static_cast<uint32_t>(n) * sizeof(int32_t)));
    int32_t i = 0;
    for (EXT_TYPE *p = e->params; p; p = p->next) types[i++] = GetExternalType(p);
  }
  AddDllEntry(C, e->library, e->name, call_type, return_type, n, types);
}

/* ---- top level ---- */

void opcodeTOPLEVELstms(Compiler *C, TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_stms) opcodeSTM(C, t->val.stms, 0);
}

void opcodeTOPLEVELfuncs(Compiler *C, TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_function) opcodeFUNCTION(C, t->val.function);
}

void opcodeTOPLEVELevents(Compiler *C, TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_event) opcodeEVENT(C, t->val.event);
}

void opcodeTOPLEVELexternals(Compiler *C, TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_external) opcodeEXTERNAL(C, t->val.external);
}

/* The image: top-level statements first, then functions, handlers and
** externals, each group behind its own skipping jumps, a final RETURN, the
** patched calls and loop exits, and the tables. */
unsigned char *opcodeSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s,
                                      const char *name, uint32_t *size) {
  PutHeader(C, name);
  // The cleanup between compiles leaves these counters alone, so they are reset here; otherwise
  // loop numbers would run on from the previous compile on the same record.
  C->code->loop_nest = 0;
  C->code->loop_level = 0;
  C->code->curr_line = -1;
  if (s->toplevels) {
    opcodeTOPLEVELstms(C, s->toplevels);
    opcodeTOPLEVELfuncs(C, s->toplevels);
    opcodeTOPLEVELevents(C, s->toplevels);
    opcodeTOPLEVELexternals(C, s->toplevels);
  }
  // Ends the top-level code, which reaches it over the skipping jumps. It is emitted even for an
  // empty script.
  PutInst(C, s->lineno, RETURN);
  // Both resolving steps need every function and loop position, so they wait until all code is
  // out. The caller checks for errors once more afterwards and frees the image if there were any.
  ResolveFuncCalls(C);
  ResolveLoops(C);
  PutTables(C);
  return TakeImage(C, size);
}
