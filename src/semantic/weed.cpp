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

static void weedTOPLEVEL(TOPLEVEL *t);
static void weedFUNCTION(FUNCTION *f);
static void weedEVENT(EVENT *e);
static void weedSTM(STM *s, int inLoop, int inEvent, int inSwitch);
static void weedCASE(CASE *c, int inLoop, int inEvent, int inSwitch);
static void weedDECL(DECL *d);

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
    case STM_skip:
    case STM_exp: break;
    case STM_decl: weedDECL(s->val.decl); break;
    case STM_return:
      if (s->val.exp && inEvent)
        reportErrorAt(posOf(s), s->lineno,
                      "Event handler cannot return a value");
      break;
    case STM_if: weedSTM(s->val.ifS.body, inLoop, inEvent, inSwitch); break;
    case STM_ifelse:
      weedSTM(s->val.ifelseS.thenpart, inLoop, inEvent, inSwitch);
      weedSTM(s->val.ifelseS.elsepart, inLoop, inEvent, inSwitch);
      break;
    case STM_while: weedSTM(s->val.whileS.body, 1, inEvent, inSwitch); break;
    case STM_for: weedSTM(s->val.forS.body, 1, inEvent, inSwitch); break;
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
      if (s->val.switchS.cases)
        weedCASE(s->val.switchS.cases, inLoop, inEvent, 1);
      break;
  }
}

static void weedCASE(CASE *c, int inLoop, int inEvent, int inSwitch) {
  for (; c; c = c->next) weedSTM(c->body, inLoop, inEvent, inSwitch);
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

static void weedDECL(DECL *d) {
  for (; d; d = d->next)
    if (d->kind == DECL_variable && d->identifiers->next) splitDECL(d);
}
