/* weed.cpp: weeding. Reports misplaced break, continue and event handler
** return values and assignments whose value would be used, splits
** multi-name declarations and removes directly nested scopes. The three
** context flags go down by value, so a nested construct never changes its
** caller's flags. Formals hold nothing to weed. */
#include "semantic/weed.h"

#include "parser/walk.h"
#include "support/error.h"
#include "support/memory.h"

static void weedTOPLEVEL(TOPLEVEL *t);
static void weedFUNCTION(FUNCTION *f);
static void weedEVENT(EVENT *e);
static void weedSTM(STM *s, int inLoop, int inEvent, int inSwitch);
static void weedCASE(CASE *c, int inLoop, int inEvent, int inSwitch);
static void weedDECL(DECL *d);
static void weedEXP(EXP *e);
static void weedEXP1(EXP *e, int wanted);

void weedSCRIPTCOLLECTION(SCRIPTCOLLECTION *s) {
  if (s->toplevels) weedTOPLEVEL(s->toplevels);
}

static void weedTOPLEVEL(TOPLEVEL *t) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: weedFUNCTION(t->val.function); break;
      case TOPLEVEL_stms: weedSTM(t->val.stms, 0, 0, 0); break;
      case TOPLEVEL_event: weedEVENT(t->val.event); break;
      case TOPLEVEL_external: break;
    }
  }
}

/* Formals hold nothing to weed. */
static void weedFUNCTION(FUNCTION *f) { weedSTM(f->body, 0, 0, 0); }

static void weedEVENT(EVENT *e) { weedSTM(e->body, 0, 1, 0); }

/* Initialisers and updates drop their values; the condition is used. */
static void weedFOR(STM *s, int inEvent, int inSwitch) {
  for (FORINIT *f = s->val.forS.inits; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      weedDECL(f->val.decl);
    else
      weedEXP1(f->val.exp, 0);
  }
  weedEXP(s->val.forS.condition);
  for (EXP *u = s->val.forS.updates; u; u = u->next) weedEXP1(u, 0);
  weedSTM(s->val.forS.body, 1, inEvent, inSwitch);
}

static void weedSEQUENCE(STM *s, int inLoop, int inEvent, int inSwitch) {
  walkSpine(
      s, [=](STM *first) { weedSTM(first, inLoop, inEvent, inSwitch); },
      [=](STM *seq) {
        weedSTM(seq->val.sequence.second, inLoop, inEvent, inSwitch);
      });
}

static void weedSTM(STM *s, int inLoop, int inEvent, int inSwitch) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip: break;
    case STM_exp: weedEXP1(s->val.exp, 0); break;
    case STM_decl: weedDECL(s->val.decl); break;
    case STM_return:
      if (s->val.exp && inEvent)
        reportErrorAt(posOf(s), s->lineno,
                      "Event handler cannot return a value");
      else
        weedEXP(s->val.exp);
      break;
    case STM_if:
      weedEXP(s->val.ifS.condition);
      weedSTM(s->val.ifS.body, inLoop, inEvent, inSwitch);
      break;
    case STM_ifelse:
      weedEXP(s->val.ifelseS.condition);
      weedSTM(s->val.ifelseS.thenpart, inLoop, inEvent, inSwitch);
      weedSTM(s->val.ifelseS.elsepart, inLoop, inEvent, inSwitch);
      break;
    case STM_while:
      weedEXP(s->val.whileS.condition);
      weedSTM(s->val.whileS.body, 1, inEvent, inSwitch);
      break;
    case STM_for: weedFOR(s, inEvent, inSwitch); break;
    case STM_sequence: weedSEQUENCE(s, inLoop, inEvent, inSwitch); break;
    case STM_scope: {
      /* Drop one directly nested level; the detached record goes at once,
      ** its body now belongs to this one. */
      STM *inner = s->val.scope;
      if (inner == nullptr) break;
      if (inner->kind == STM_scope) {
        s->val.scope = inner->val.scope;
        Free(inner);
      }
      weedSTM(s->val.scope, inLoop, inEvent, inSwitch);
      break;
    }
    case STM_break:
      if (!inLoop && !inSwitch)
        reportErrorAt(posOf(s), s->lineno, "Invalid break");
      break;
    case STM_continue:
      if (!inLoop) reportErrorAt(posOf(s), s->lineno, "Invalid continue");
      break;
    case STM_switch:
      weedEXP(s->val.switchS.exp);
      if (s->val.switchS.cases)
        weedCASE(s->val.switchS.cases, inLoop, inEvent, 1);
      break;
  }
}

static void weedCASE(CASE *c, int inLoop, int inEvent, int inSwitch) {
  for (; c; c = c->next) {
    weedEXP(c->exp);
    weedSTM(c->body, inLoop, inEvent, inSwitch);
  }
}

/* "var a, b = e;" becomes one record per name. The records split off
** share the first one's TYPE and initialiser. */
static void splitDECL(DECL *d) {
  IDENTIFIER *rest = d->identifiers->next;
  DECL *n = makeDECLvariable(d->type, rest, d->initialization);
  n->lineno = d->lineno;
  n->pos = d->pos;
  n->next = d->next;
  d->next = n;
  d->identifiers->next = nullptr;
}

/* The records of one split share their initialiser: it is weeded once. */
static void weedDECL(DECL *d) {
  for (EXP *seen = nullptr; d; d = d->next) {
    if (d->kind == DECL_variable && d->identifiers->next) splitDECL(d);
    if (d->initialization != seen) weedEXP(d->initialization);
    seen = d->initialization;
  }
}

/* ---- expressions ---- */

/* An assignment leaves no value, so it may stand only where the value is
** dropped: `wanted` is 0 there, and a cast passes it on. */
static void weedEXP1(EXP *e, int wanted) {
  switch (e->kind) {
    case EXP_null:
    case EXP_intconst:
    case EXP_boolconst:
    case EXP_floatconst:
    case EXP_stringconst: break;
    case EXP_uminus:
    case EXP_not: weedEXP(e->val.exp); break;
    case EXP_lvalue: weedEXP(e->val.lvalue->index); break;
    case EXP_assignment:
      if (wanted)
        reportErrorAt(posOf(e), e->lineno,
                      "Assignment cannot be used as a value");
      weedEXP(e->val.assignment.right);
      weedEXP(e->val.assignment.lvalue->index);
      break;
    case EXP_invoke:
    case EXP_new: weedEXP(e->val.invoke.args); break;
    case EXP_invokemethod:
      weedEXP(e->val.invokemethod.args);
      weedEXP(e->val.invokemethod.method);
      break;
    case EXP_cast: weedEXP1(e->val.cast.exp, wanted); break;
    default:
      if (isBinaryEXP(e->kind))
        walkSpine(
            e, [](EXP *left) { weedEXP(left); },
            [](EXP *op) { weedEXP(op->val.binary.right); });
      break;
  }
}

/* An expression whose value is used, and every one chained behind it. */
static void weedEXP(EXP *e) {
  for (; e; e = e->next) weedEXP1(e, 1);
}
