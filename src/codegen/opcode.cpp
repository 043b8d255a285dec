/* opcode.cpp: translation of statements, expressions, functions, event
** handlers and external declarations into instructions. Sequence chains
** and left operand chains go through walkSpine. */
#include "codegen/opcode.h"

#include "codegen/buffer.h"
#include "format/instructions.h"
#include "parser/walk.h"
#include "semantic/symtab.h"
#include "support/memory.h"

/* Identity of the innermost loop or switch being translated; 0 outside. */
static int32_t loop_curr = 0;

static void opcodeDROP(EXP *e);

// A name gets its symbol index at its first mention, so the numbering follows the order of
// emission.
static void putSym(int32_t line, int32_t opcode, const char *name) {
  PutInst(line, opcode);
  PutDWORD(static_cast<uint32_t>(AddSymbol(name)));
}

static void putInt(int32_t line, int32_t opcode, int32_t value) {
  PutInst(line, opcode);
  PutDWORD(static_cast<uint32_t>(value));
}

/* A jump whose operand is patched later: returns the operand's offset. */
static int32_t putJump(int32_t line, int32_t opcode) {
  PutInst(line, opcode);
  // Read after PutInst because a LINE pair may have gone first. From offset 100 on a new line,
  // LINE is at 100, its number at 104, the opcode at 108, and the result is 112.
  int32_t at = curr_ip;
  PutDWORD(0);
  return at;
}

// Jump targets are absolute offsets, so the jump lands on whatever is emitted next.
static void patchHere(int32_t at) {
  PutDWORDAt(at, static_cast<uint32_t>(curr_ip));
}

/* ---- loops and switches ---- */

struct Loop {
  // nest is unique to each loop or switch, level is its depth, and outer is the identity to
  // restore on leaving.
  int32_t nest, level, outer;
};

static Loop enterLoop() {
  // Two loops in a row get nest 1 and 2, both at level 1; one inside the other gets nest 2 at
  // level 2. nest only counts up, so a request cannot match a later loop at the same depth.
  Loop l = {++loop_nest, ++loop_level, loop_curr};
  loop_curr = l.nest;
  return l;
}

// The break target is curr_ip at this moment, so call it where the code after the loop begins,
// once the backward jump is out.
static void leaveLoop(const Loop &l, int32_t continue_target) {
  AddLoopPos(l.nest, l.level, continue_target, curr_ip);
  loop_level--;
  loop_curr = l.outer;
}

static void opcodeWHILE(STM *s, int in_event) {
  Loop l = enterLoop();
  // Taken before the condition, so both the backward jump and a continue test it again.
  int32_t start = curr_ip;
  opcodeEXP(s->val.whileS.condition, 1);
  int32_t exit = putJump(-1, JUMP_IF_FALSE); /* never gets a LINE */
  opcodeSTM(s->val.whileS.body, in_event);
  putInt(s->lineno, JUMP, start);
  // leaveLoop emits nothing, so a false condition and a break end at the same offset.
  patchHere(exit);
  leaveLoop(l, start);
}

static void opcodeFOR(STM *s, int in_event) {
  Loop l = enterLoop();
  // The initialisers lie before start and so run once.
  opcodeFORINIT(s->val.forS.inits);
  int32_t start = curr_ip;
  opcodeEXP(s->val.forS.condition, 1);
  int32_t exit = putJump(-1, JUMP_IF_FALSE);
  opcodeSTM(s->val.forS.body, in_event);
  // A continue lands here, so the updates still run before the condition is tested again.
  int32_t step = curr_ip;
  for (EXP *u = s->val.forS.updates; u; u = u->next) opcodeDROP(u);
  putInt(s->lineno, JUMP, start);
  patchHere(exit);
  leaveLoop(l, step);
}

/* Failed tests jump to the next test; the end of each body jumps past the
** next test into the next body: cases fall through until a break. */
static void opcodeSWITCH(STM *s, int in_event) {
  Loop l = enterLoop();
  int32_t start = curr_ip;
  opcodeEXP(s->val.switchS.exp, 1);
  PutInst(s->lineno, SWITCH_HOLD);
  // Offset of the pending jump from the end of the previous body; -1 when there is none.
  int32_t fall = -1;
  for (CASE *c = s->val.switchS.cases; c; c = c->next) {
    if (c->kind == CASE_normal) {
      opcodeEXP(c->exp, 1);
      PutInst(c->lineno, SWITCH_RECALL);
      PutInst(c->lineno, EQ);
      int32_t next = putJump(c->lineno, JUMP_IF_FALSE);
      // Patched only after this case's test is out, so falling through lands on the body and skips
      // the test. With cases 1 and 2, body 1 jumps over test 2 into body 2, while a failed test 1
      // goes to test 2.
      if (fall >= 0) patchHere(fall);
      opcodeSTM(c->body, in_event);
      fall = putJump(c->lineno, JUMP);
      patchHere(next);
    } else {
      // There is no test here, so the previous case's failed test and its fall-through both arrive
      // at this body.
      if (fall >= 0) patchHere(fall);
      fall = -1;
      opcodeSTM(c->body, in_event);
    }
  }
  leaveLoop(l, start);
  // The last body's jump has no next body to enter, so it ends after the switch, where a break
  // also goes.
  if (fall >= 0) patchHere(fall);
}

static void opcodeLOOPJUMP(STM *s, int32_t is_break) {
  PutInst(s->lineno, JUMP);
  // Called between opcode and operand, so curr_ip is the operand's offset. The target of a break
  // is not known yet; ResolveLoops fills in either kind from the loop's LoopPos entry.
  AddLoopReq(is_break, loop_curr, loop_level, curr_ip);
  PutDWORD(0);
}

/* ---- statements ---- */

static void opcodeSEQUENCE(STM *s, int in_event) {
  // The leftmost statement is translated first, then each second part on the way back up, which is
  // source order without one level of recursion per statement in the chain.
  walkSpine(
      s, [=](STM *first) { opcodeSTM(first, in_event); },
      [=](STM *seq) { opcodeSTM(seq->val.sequence.second, in_event); });
}

static void opcodeRETURN(STM *s, int in_event) {
  // A handler has no result, so an expression after return is not translated here.
  if (in_event) {
    PutInst(s->lineno, EVENT_EXIT);
    return;
  }
  // RETURN is emitted with a value in front of it in either case, so a call can count on a result.
  if (s->val.exp)
    opcodeEXP(s->val.exp, 1);
  else
    PutInst(s->lineno, PUSH_NULL);
  PutInst(s->lineno, RETURN);
}

void opcodeSTM(STM *s, int in_event) {
  // A null statement is an empty body and emits nothing.
  if (s == nullptr) return;
  switch (s->kind) {
  case STM_skip:
    break;
  case STM_exp:
    opcodeDROP(s->val.exp);
    break;
  case STM_decl:
    opcodeDECL(s->val.decl);
    break;
  case STM_return:
    opcodeRETURN(s, in_event);
    break;
  case STM_if: {
    opcodeEXP(s->val.ifS.condition, 1);
    int32_t skip = putJump(s->lineno, JUMP_IF_FALSE);
    opcodeSTM(s->val.ifS.body, in_event);
    patchHere(skip);
    break;
  }
  case STM_ifelse: {
    opcodeEXP(s->val.ifelseS.condition, 1);
    int32_t other = putJump(s->lineno, JUMP_IF_FALSE);
    opcodeSTM(s->val.ifelseS.thenpart, in_event);
    int32_t end = putJump(s->lineno, JUMP);
    // Patched after the JUMP that ends the then part, so a false condition lands on the else part.
    // Patched before it, the condition would reach that JUMP and skip both parts.
    patchHere(other);
    opcodeSTM(s->val.ifelseS.elsepart, in_event);
    patchHere(end);
    break;
  }
  case STM_while:
    opcodeWHILE(s, in_event);
    break;
  case STM_for:
    opcodeFOR(s, in_event);
    break;
  case STM_sequence:
    opcodeSEQUENCE(s, in_event);
    break;
  case STM_scope:
    opcodeSTM(s->val.scope, in_event);
    break;
  case STM_break:
    opcodeLOOPJUMP(s, 1);
    break;
  case STM_continue:
    opcodeLOOPJUMP(s, 0);
    break;
  case STM_switch:
    opcodeSWITCH(s, in_event);
    break;
  }
}

/* ---- declarations ---- */

void opcodeTYPE(TYPE *t) {
  switch (t->kind) {
  case TYPE_global: PutInst(t->lineno, DECLARE_GLOBAL); break;
  case TYPE_const: PutInst(t->lineno, DECLARE_CONST); break;
  default: PutInst(t->lineno, DECLARE_LOCAL); break;
  }
}

/* The declared name takes its index before its initialiser is seen. */
static int32_t declare(DECL *d, const char *name) {
  opcodeTYPE(d->type);
  int32_t index = AddSymbol(name);
  PutDWORD(static_cast<uint32_t>(index));
  return index;
}

// With several names in one declaration the initialiser is translated once for each, so a call in
// it runs once per name: declare a, value, store a, declare b, value, store b.
static void declareInit(DECL *d, const char *name, EXP *init) {
  int32_t index = declare(d, name);
  if (init == nullptr) return;
  opcodeEXP(init, 1);
  putInt(d->lineno, STORE_VAR, index);
}

void opcodeDECL(DECL *d) {
  for (; d; d = d->next) {
    switch (d->kind) {
    case DECL_variable:
      for (IDENTIFIER *i = d->identifiers; i; i = i->next)
        declareInit(d, i->name, d->initialization);
      break;
    case DECL_formal: /* takes its argument off the stack */
      // declare runs while the arguments are evaluated, so its instruction is already out when
      // STORE_VAR is emitted.
      putInt(d->lineno, STORE_VAR, declare(d, d->name));
      break;
    default:
      declareInit(d, d->name, d->initialization);
      break;
    }
  }
}

void opcodeFORINIT(FORINIT *f) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      opcodeDECL(f->val.decl);
    else
      opcodeDROP(f->val.exp);
  }
}

/* ---- expressions ---- */

static const int32_t binaryOpcode[] = {
    EQ,  NE,  STRICT_EQ, STRICT_NE, LT,  GT,  LE, GE,
    ADD, SUB, MUL,       DIV,       MOD, AND, OR};

/* Left chains first: leftmost operand, then each right operand and its
** operator from the bottom up. */
static void opcodeBINARY(EXP *e) {
  // For a - b - c this gives a, b, SUB, c, SUB.
  walkSpine(
      e, [](EXP *left) { opcodeEXP(left, 1); },
      [](EXP *op) {
        // The right operand is evaluated for AND and OR too; no jump skips it.
        opcodeEXP(op->val.binary.right, 1);
        // The table is indexed by distance from EXP_equals, so its order must match that of the
        // binary kinds in the enum.
        PutInst(op->lineno, binaryOpcode[op->kind - EXP_equals]);
      });
}

static int32_t countEXP(EXP *e) {
  int32_t n = 0;
  for (; e; e = e->next) n++;
  return n;
}

/* Arguments (stored last first), their count, and the call itself. */
static void opcodeCALL(EXP *e) {
  int32_t line = e->lineno;
  opcodeEXP(e->val.invoke.args, 1);
  // The count goes on top of the arguments: f(1, 2) pushes 2, then 1, then the count 2.
  putInt(line, PUSH_INT, countEXP(e->val.invoke.args));
  SYMBOL *s = e->val.invoke.symbol;
  // A name without a symbol is treated as a script function and left to ResolveFuncCalls; an
  // external is called by its symbol index and needs no patch.
  if (s && s->external) {
    putSym(line, CALL_EXTERNAL, e->val.invoke.name);
  } else {
    PutInst(line, CALL_SCRIPT);
    AddFuncReq(curr_ip, e->val.invoke.name);
    PutDWORD(0);
  }
}

static void opcodeINVOKEMETHOD(EXP *e, int want_value) {
  int32_t line = e->lineno;
  const char *object = e->val.invokemethod.name;
  putSym(line, THIS_FROM_VAR, object);
  opcodeEXP(e->val.invokemethod.args, 1);
  putInt(line, PUSH_INT, countEXP(e->val.invokemethod.args));
  // The object is loaded again because CALL_MEMBER needs it and the method expression on the
  // stack, above the arguments and their count.
  putSym(line, LOAD_VAR, object);
  opcodeEXP(e->val.invokemethod.method, 1);
  PutInst(line, CALL_MEMBER);
  // The result is dropped inside the call's own code, so opcodeDROP need not do it.
  if (!want_value) PutInst(line, DISCARD);
  PutInst(line, THIS_RESTORE);
}

static void opcodeNEW(EXP *e, int want_value) {
  int32_t line = e->lineno;
  PutInst(line, MAKE_OBJECT);
  // Must come before opcodeCALL, so that the constructor runs with the new object as this.
  PutInst(line, THIS_FROM_TOP);
  opcodeCALL(e);
  PutInst(line, THIS_RESTORE);
  PutInst(line, DISCARD); /* the constructor's result */
  // With the constructor's result gone the object itself is on top; this drops it when nobody
  // wants it.
  if (!want_value) PutInst(line, DISCARD);
}

static void opcodeLOAD(EXP *e) {
  LVALUE *l = e->val.lvalue;
  if (l->index == nullptr) {
    putSym(e->lineno, LOAD_VAR, l->name);
    return;
  }
  putSym(e->lineno, LOAD_OBJECT_VAR, l->name);
  opcodeEXP(l->index, 1);
  PutInst(e->lineno, GET_MEMBER);
}

// Translates this node alone and ignores its next link. want_value matters only to calls, new and
// casts; other kinds emit the same code either way.
static void opcodeEXP1(EXP *e, int want_value) {
  int32_t line = e->lineno;
  switch (e->kind) {
  case EXP_null:
    PutInst(line, PUSH_NULL);
    break;
  case EXP_intconst:
    putInt(line, PUSH_INT, e->val.intconst);
    break;
  case EXP_boolconst:
    putInt(line, PUSH_BOOL, e->val.boolconst == 1);
    break;
  case EXP_floatconst:
    PutInst(line, PUSH_DOUBLE);
    PutFLOAT(e->val.floatconst);
    break;
  case EXP_stringconst:
    PutInst(line, PUSH_STRING);
    PutString(e->val.stringconst);
    break;
  case EXP_uminus: /* 0 - operand, whatever its type */
    putInt(line, PUSH_INT, 0);
    opcodeEXP(e->val.exp, 1);
    PutInst(line, SUB);
    break;
  case EXP_not:
    opcodeEXP(e->val.exp, 1);
    PutInst(line, NOT);
    break;
  case EXP_lvalue:
    opcodeLOAD(e);
    break;
  case EXP_assignment:
    // The value goes first because opcodeLVALUE expects to find it on the stack.
    opcodeEXP(e->val.assignment.right, 1);
    opcodeLVALUE(e->val.assignment.lvalue);
    break;
  case EXP_invoke:
    opcodeCALL(e);
    if (!want_value) PutInst(line, DISCARD);
    break;
  case EXP_invokemethod:
    opcodeINVOKEMETHOD(e, want_value);
    break;
  case EXP_new:
    opcodeNEW(e, want_value);
    break;
  case EXP_cast: /* no conversion instruction: the operand's own code */
    opcodeEXP(e->val.cast.exp, want_value);
    break;
  default:
    if (isBinaryEXP(e->kind)) opcodeBINARY(e);
    break;
  }
}

void opcodeEXP(EXP *e, int want_value) {
  // want_value applies to the first expression only; the rest of a list is translated for its
  // values. A null list emits nothing.
  for (; e; e = e->next, want_value = 1) opcodeEXP1(e, want_value);
}

/* One expression whose value nobody takes: the stack stays as it was. */
static void opcodeDROP(EXP *e) {
  // Uses opcodeEXP1 because callers walk the list themselves; opcodeEXP would translate the
  // following expressions again. Calls asked for no value have already dropped theirs, so
  // leavesValue keeps a second DISCARD away.
  opcodeEXP1(e, 0);
  if (leavesValue(e)) PutInst(e->lineno, DISCARD);
}

/* The value to store is already on the stack. */
void opcodeLVALUE(LVALUE *l) {
  if (l->index == nullptr) {
    putSym(l->lineno, STORE_VAR, l->name);
    return;
  }
  // SET_MEMBER finds the value lowest, then the object, then the index.
  putSym(l->lineno, LOAD_OBJECT_VAR, l->name);
  opcodeEXP(l->index, 1);
  PutInst(l->lineno, SET_MEMBER);
}

/* ---- functions, handlers, externals ---- */

void opcodeFUNCTION(FUNCTION *f) {
  int32_t line = f->lineno;
  // Functions sit in line with the top-level code, so a jump carries the running script past the
  // body.
  int32_t skip = putJump(line, JUMP);
  // The entry is ENTER itself: the jump has just used the same line, so no LINE comes between.
  AddFuncPos(curr_ip, f->name, f->method);
  PutInst(line, ENTER);
  int32_t formals = 0;
  for (DECL *d = f->formals; d; d = d->next) formals++;
  putInt(line, FORMAL_COUNT, formals);
  opcodeDECL(f->formals);
  opcodeSTM(f->body, 0);
  // Emitted even when the body already ends in a return.
  PutInst(line, PUSH_NULL); /* running off the end returns null */
  PutInst(line, RETURN);
  patchHere(skip);
}

void opcodeEVENT(EVENT *e) {
  int32_t line = e->lineno;
  int32_t skip = putJump(line, JUMP);
  AddEventPos(curr_ip, e->name);
  PutInst(line, ENTER);
  // The flag travels down through nested statements, so a return at any depth becomes EVENT_EXIT.
  opcodeSTM(e->body, 1);
  PutInst(line, EVENT_EXIT);
  patchHere(skip);
}

int32_t GetExternalType(EXT_TYPE *t) {
  // The range test relies on the kinds from bool to membuffer being consecutive in the enum;
  // anything outside becomes 0.
  return t->kind >= EXT_TYPE_bool && t->kind <= EXT_TYPE_membuffer ? t->kind
                                                                    : 0;
}

int32_t GetCallType(CALL_TYPE *t) {
  return t->kind == CALL_TYPE_cdecl || t->kind == CALL_TYPE_thiscall
             ? t->kind
             : 0;
}

// Emits no instruction: an external exists only as a table entry, which keeps the types array.
void opcodeEXTERNAL(EXTERNAL *e) {
  int32_t return_type = GetExternalType(e->returntype);
  int32_t call_type = GetCallType(e->calltype);
  int32_t n = 0;
  for (EXT_TYPE *p = e->params; p; p = p->next) n++;
  int32_t *types = nullptr;
  if (n > 0) {
    types = static_cast<int32_t *>(
        Malloc(static_cast<uint32_t>(n) * sizeof(int32_t)));
    int32_t i = 0;
    for (EXT_TYPE *p = e->params; p; p = p->next) types[i++] = GetExternalType(p);
  }
  AddDllEntry(e->library, e->name, call_type, return_type, n, types);
}

/* ---- top level ---- */

void opcodeTOPLEVELstms(TOPLEVEL *t) {
  // Four such passes run over the same list, each picking one kind, so source order holds within a
  // group but not between groups.
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_stms) opcodeSTM(t->val.stms, 0);
}

void opcodeTOPLEVELfuncs(TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_function) opcodeFUNCTION(t->val.function);
}

void opcodeTOPLEVELevents(TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_event) opcodeEVENT(t->val.event);
}

void opcodeTOPLEVELexternals(TOPLEVEL *t) {
  for (; t; t = t->next)
    if (t->kind == TOPLEVEL_external) opcodeEXTERNAL(t->val.external);
}

/* The image: top-level statements first, then functions, handlers and
** externals, each group behind its own skipping jumps, a final RETURN, the
** patched calls and loop exits, and the tables. */
unsigned char *opcodeSCRIPTCOLLECTION(SCRIPTCOLLECTION *s, const char *name,
                                      uint32_t *size) {
  PutHeader(name);
  // Identities must start again at 1 for each image because they index the loop entries.
  loop_nest = 0;
  loop_level = 0;
  // No real line equals -1, so the first instruction with a positive line gets its LINE.
  curr_line = -1;
  if (s->toplevels) {
    opcodeTOPLEVELstms(s->toplevels);
    opcodeTOPLEVELfuncs(s->toplevels);
    opcodeTOPLEVELevents(s->toplevels);
    opcodeTOPLEVELexternals(s->toplevels);
  }
  // Ends the top-level code; the jump over the last function or handler lands here.
  PutInst(s->lineno, RETURN);
  // Both resolvers must run after all code is out and before TakeImage empties the lists they
  // read.
  ResolveFuncCalls();
  ResolveLoops();
  PutTables();
  return TakeImage(size);
}
