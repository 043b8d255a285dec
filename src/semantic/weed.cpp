/* weed.cpp: weeding. Reports misplaced break, continue and event handler
** return values and assignments whose value would be used, splits
** multi-name declarations and removes directly nested scopes. The three
** context flags go down by value, so a nested construct never changes its
** caller's flags. Formals hold nothing to weed. */
#include "semantic/weed.h"

#include "parser/walk.h"
#include "support/error.h"
#include "support/memory.h"

static void weedTOPLEVEL(Compiler *C, TOPLEVEL *t);
static void weedFUNCTION(Compiler *C, FUNCTION *f);
static void weedEVENT(Compiler *C, EVENT *e);
static void weedSTM(Compiler *C, STM *s, int inLoop, int inEvent, int inSwitch);
static void weedCASE(Compiler *C, CASE *c, int inLoop, int inEvent, int inSwitch);
static void weedDECL(Compiler *C, DECL *d);
static void weedEXP(Compiler *C, EXP *e);
static void weedOneEXP(Compiler *C, EXP *e, int wanted);

void weedSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  if (s->toplevels) weedTOPLEVEL(C, s->toplevels);
}

static void weedTOPLEVEL(Compiler *C, TOPLEVEL *t) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: weedFUNCTION(C, t->val.function); break;
      case TOPLEVEL_stms: weedSTM(C, t->val.stms, 0, 0, 0); break;
      case TOPLEVEL_event: weedEVENT(C, t->val.event); break;
      case TOPLEVEL_external: break;
    }
  }
}

/* Formals hold nothing to weed. */
static void weedFUNCTION(Compiler *C, FUNCTION *f) { weedSTM(C, f->body, 0, 0, 0); }

static void weedEVENT(Compiler *C, EVENT *e) { weedSTM(C, e->body, 0, 1, 0); }

/* Initialisers and updates drop their values; the condition is used. */
static void weedFOR(Compiler *C, STM *s, int inEvent, int inSwitch) {
  for (FORINIT *f = s->val.forS.inits; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      weedDECL(C, f->val.decl);
    else
      weedOneEXP(C, f->val.exp, 0);
  }
  weedEXP(C, s->val.forS.condition);
  for (EXP *u = s->val.forS.updates; u; u = u->next) weedOneEXP(C, u, 0);
  weedSTM(C, s->val.forS.body, 1, inEvent, inSwitch);
}

static void weedSEQUENCE(Compiler *C, STM *s, int inLoop, int inEvent, int inSwitch) {
  walkSpine(C, 
      s, [=](STM *first) { weedSTM(C, first, inLoop, inEvent, inSwitch); },
      [=](STM *seq) {
        weedSTM(C, seq->val.sequence.second, inLoop, inEvent, inSwitch);
      });
}

static void weedSTM(Compiler *C, STM *s, int inLoop, int inEvent, int inSwitch) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip: break;
    case STM_exp: weedOneEXP(C, s->val.exp, 0); break;
    case STM_decl: weedDECL(C, s->val.decl); break;
    case STM_return:
      if (s->val.exp && inEvent)
        reportErrorAt(C, posOf(s), s->lineno,
                      "Event handler cannot return a value");
      else
        weedEXP(C, s->val.exp);
      break;
    case STM_if:
      weedEXP(C, s->val.ifS.condition);
      weedSTM(C, s->val.ifS.body, inLoop, inEvent, inSwitch);
      break;
    case STM_ifelse:
      weedEXP(C, s->val.ifelseS.condition);
      weedSTM(C, s->val.ifelseS.thenpart, inLoop, inEvent, inSwitch);
      weedSTM(C, s->val.ifelseS.elsepart, inLoop, inEvent, inSwitch);
      break;
    case STM_while:
      weedEXP(C, s->val.whileS.condition);
      weedSTM(C, s->val.whileS.body, 1, inEvent, inSwitch);
      break;
    case STM_for: weedFOR(C, s, inEvent, inSwitch); break;
    case STM_sequence: weedSEQUENCE(C, s, inLoop, inEvent, inSwitch); break;
    case STM_scope: {
      /* Drop one directly nested level; the detached record goes at once,
      ** its body now belongs to this one. */
      STM *inner = s->val.scope;
      if (inner == nullptr) break;
      if (inner->kind == STM_scope) {
        s->val.scope = inner->val.scope;
        Free(&C->arena, inner);
      }
      weedSTM(C, s->val.scope, inLoop, inEvent, inSwitch);
      break;
    }
    case STM_break:
      if (!inLoop && !inSwitch)
        reportErrorAt(C, posOf(s), s->lineno, "Invalid break");
      break;
    case STM_continue:
      if (!inLoop) reportErrorAt(C, posOf(s), s->lineno, "Invalid continue");
      break;
    case STM_switch:
      weedEXP(C, s->val.switchS.exp);
      if (s->val.switchS.cases)
        weedCASE(C, s->val.switchS.cases, inLoop, inEvent, 1);
      break;
  }
}

static void weedCASE(Compiler *C, CASE *c, int inLoop, int inEvent, int inSwitch) {
  for (; c; c = c->next) {
    weedEXP(C, c->exp);
    weedSTM(C, c->body, inLoop, inEvent, inSwitch);
  }
}

/* "var a, b = e;" becomes one record per name. The records split off
** share the first one's TYPE and initialiser. */
static void splitDECL(Compiler *C, DECL *d) {
  IDENTIFIER *rest = d->identifiers->next;
  DECL *n = makeDECLvariable(C, d->type, rest, d->initialization);
  n->lineno = d->lineno;
  n->pos = d->pos;
  n->end = d->end;
  n->next = d->next;
  d->next = n;
  d->identifiers->next = nullptr;
}

/* The records of one split share their initialiser: it is weeded once. */
static void weedDECL(Compiler *C, DECL *d) {
  for (EXP *seen = nullptr; d; d = d->next) {
    if (d->kind == DECL_variable && d->identifiers->next) splitDECL(C, d);
    if (d->initialization != seen) weedEXP(C, d->initialization);
    seen = d->initialization;
  }
}

/* ---- expressions ---- */

/* An assignment leaves no value, so it may stand only where the value is
** dropped: `wanted` is 0 there, and a cast passes it on. */
static void weedOneEXP(Compiler *C, EXP *e, int wanted) {
  switch (e->kind) {
    case EXP_null:
    case EXP_intconst:
    case EXP_boolconst:
    case EXP_floatconst:
    case EXP_stringconst: break;
    case EXP_uminus:
    case EXP_not: weedEXP(C, e->val.exp); break;
    case EXP_lvalue: weedEXP(C, e->val.lvalue->index); break;
    case EXP_assignment:
      if (wanted)
        reportErrorAt(C, posOf(e), e->lineno,
                      "Assignment cannot be used as a value");
      weedEXP(C, e->val.assignment.right);
      weedEXP(C, e->val.assignment.lvalue->index);
      break;
    case EXP_invoke:
    case EXP_new: weedEXP(C, e->val.invoke.args); break;
    case EXP_invokemethod:
      weedEXP(C, e->val.invokemethod.args);
      weedEXP(C, e->val.invokemethod.method);
      break;
    case EXP_cast: weedOneEXP(C, e->val.cast.exp, wanted); break;
    CASE_BINARY_EXP
      walkSpine(
          C, e, [C](EXP *left) { weedEXP(C, left); },
          [C](EXP *op) { weedEXP(C, op->val.binary.right); });
      break;
  }
}

/* An expression whose value is used, and every one chained behind it. */
static void weedEXP(Compiler *C, EXP *e) {
  for (; e; e = e->next) weedOneEXP(C, e, 1);
}
