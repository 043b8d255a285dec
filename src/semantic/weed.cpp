/* weed.cpp: weeding. Reports misplaced break, continue and event handler
** return values, splits multi-name declarations and removes directly
** nested scopes. The three context flags go down by value, so a nested
** construct never changes its caller's flags. Expressions, formals and
** for initialisers hold no statement and no multi-name declaration, so
** the walk does not enter them. */
#include "semantic/weed.h"

#include "parser/walk.h"
#include "support/error.h"
#include "support/memory.h"

static void weedTOPLEVEL(Compiler *C, TOPLEVEL *t);
static void weedFUNCTION(Compiler *C, FUNCTION *f);
static void weedEVENT(Compiler *C, EVENT *e);
static void weedSTM(Compiler *C, STM *s, int inLoop, int inEvent, int inSwitch);
static void weedCASE(Compiler *C, CASE *c, int inLoop, int inEvent,
                     int inSwitch);
static void weedDECL(Compiler *C, DECL *d);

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
static void weedFUNCTION(Compiler *C, FUNCTION *f) {
  weedSTM(C, f->body, 0, 0, 0);
}

static void weedEVENT(Compiler *C, EVENT *e) { weedSTM(C, e->body, 0, 1, 0); }

static void weedSEQUENCE(Compiler *C, STM *s, int inLoop, int inEvent,
                         int inSwitch) {
  walkSpine(
      C, s, [=](STM *first) { weedSTM(C, first, inLoop, inEvent, inSwitch); },
      [=](STM *seq) {
        weedSTM(C, seq->val.sequence.second, inLoop, inEvent, inSwitch);
      });
}

static void weedSTM(Compiler *C, STM *s, int inLoop, int inEvent,
                    int inSwitch) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip:
    case STM_exp: break;
    case STM_decl: weedDECL(C, s->val.decl); break;
    case STM_return:
      if (s->val.exp && inEvent)
        reportErrorAt(C, posOf(s), s->lineno,
                      "Event handler cannot return a value");
      break;
    case STM_if: weedSTM(C, s->val.ifS.body, inLoop, inEvent, inSwitch); break;
    case STM_ifelse:
      weedSTM(C, s->val.ifelseS.thenpart, inLoop, inEvent, inSwitch);
      weedSTM(C, s->val.ifelseS.elsepart, inLoop, inEvent, inSwitch);
      break;
    case STM_while: weedSTM(C, s->val.whileS.body, 1, inEvent, inSwitch); break;
    case STM_for: weedSTM(C, s->val.forS.body, 1, inEvent, inSwitch); break;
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
      if (s->val.switchS.cases)
        weedCASE(C, s->val.switchS.cases, inLoop, inEvent, 1);
      break;
  }
}

static void weedCASE(Compiler *C, CASE *c, int inLoop, int inEvent,
                     int inSwitch) {
  for (; c; c = c->next) weedSTM(C, c->body, inLoop, inEvent, inSwitch);
}

/* "var a, b = e;" becomes one record per name. The records split off
** share the first one's TYPE and initialiser. */
static void splitDECL(Compiler *C, DECL *d) {
  IDENTIFIER *rest = d->identifiers->next;
  DECL *n = makeDECLvariable(C, d->type, rest, d->initialization);
  n->lineno = d->lineno;
  n->pos = d->pos;
  n->next = d->next;
  d->next = n;
  d->identifiers->next = nullptr;
}

static void weedDECL(Compiler *C, DECL *d) {
  for (; d; d = d->next)
    if (d->kind == DECL_variable && d->identifiers->next) splitDECL(C, d);
}
