/*
** cleanup.cpp: release of the pieces of tree that the parser drops after a
** syntax error; under the sanitizer any later use of one then stops the
** program. A finished tree, its texts and the symbol tables hung on it go
** with the arena at FinalCleanup, unwalked. Statement sequences and
** operator chains go through walkSpine; every other nesting is bounded by
** the parser's stack.
*/
#include "parser/cleanup.h"

#include "parser/walk.h"
#include "support/memory.h"

void cleanupTOPLEVEL(TOPLEVEL *t) {
  while (t) {
    TOPLEVEL *next = t->next;
    switch (t->kind) {
      case TOPLEVEL_function: cleanupFUNCTION(t->val.function); break;
      case TOPLEVEL_stms: cleanupSTM(t->val.stms); break;
      case TOPLEVEL_event: cleanupEVENT(t->val.event); break;
      case TOPLEVEL_external: cleanupEXTERNAL(t->val.external); break;
    }
    Free(t);
    t = next;
  }
}

void cleanupFUNCTION(FUNCTION *f) {
  Free(f->name);
  if (f->formals) cleanupDECL(f->formals);
  cleanupSTM(f->body);
  Free(f);
}

void cleanupEVENT(EVENT *e) {
  Free(e->name);
  cleanupSTM(e->body);
  Free(e);
}

void cleanupEXTERNAL(EXTERNAL *e) {
  Free(e->name);
  Free(e->library);
  Free(e->calltype);
  cleanupEXT_TYPE(e->params);
  cleanupEXT_TYPE(e->returntype);
  Free(e);
}

void cleanupEXT_TYPE(EXT_TYPE *t) {
  while (t) {
    EXT_TYPE *next = t->next;
    Free(t);
    t = next;
  }
}

void cleanupTYPE(TYPE *t) { Free(t); }

/* The parser shares no part between declarations; weeding, which splits
** them, runs only on a finished tree. */
void cleanupDECL(DECL *d) {
  while (d) {
    DECL *next = d->next;
    cleanupTYPE(d->type);
    cleanupEXP(d->initialization);
    if (d->kind == DECL_variable) {
      if (d->identifiers) cleanupIDENTIFIER(d->identifiers);
    } else {
      Free(d->name);
    }
    Free(d);
    d = next;
  }
}

void cleanupFORINIT(FORINIT *f) {
  while (f) {
    FORINIT *next = f->next;
    if (f->kind == FORINIT_decl)
      cleanupDECL(f->val.decl);
    else
      cleanupEXP(f->val.exp);
    Free(f);
    f = next;
  }
}

void cleanupCASE(CASE *c) {
  while (c) {
    CASE *next = c->next;
    if (c->kind == CASE_normal) cleanupEXP(c->exp);
    cleanupSTM(c->body);
    Free(c);
    c = next;
  }
}

/* Each spine record goes after its second, once the walk has left it. */
static void cleanupSequence(STM *s) {
  walkSpine(s, [](STM *first) { cleanupSTM(first); },
            [](STM *seq) {
              cleanupSTM(seq->val.sequence.second);
              Free(seq);
            });
}

void cleanupSTM(STM *s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_exp:
    case STM_return: cleanupEXP(s->val.exp); break;
    case STM_decl: cleanupDECL(s->val.decl); break;
    case STM_if:
      cleanupEXP(s->val.ifS.condition);
      cleanupSTM(s->val.ifS.body);
      break;
    case STM_ifelse:
      cleanupEXP(s->val.ifelseS.condition);
      cleanupSTM(s->val.ifelseS.thenpart);
      cleanupSTM(s->val.ifelseS.elsepart);
      break;
    case STM_while:
      cleanupEXP(s->val.whileS.condition);
      cleanupSTM(s->val.whileS.body);
      break;
    case STM_for:
      if (s->val.forS.inits) cleanupFORINIT(s->val.forS.inits);
      cleanupEXP(s->val.forS.condition);
      cleanupEXP(s->val.forS.updates);
      cleanupSTM(s->val.forS.body);
      break;
    case STM_sequence: cleanupSequence(s); return;
    case STM_scope: cleanupSTM(s->val.scope); break;
    case STM_switch:
      cleanupEXP(s->val.switchS.exp);
      if (s->val.switchS.cases) cleanupCASE(s->val.switchS.cases);
      break;
  }
  Free(s);
}

void cleanupIDENTIFIER(IDENTIFIER *i) {
  while (i) {
    IDENTIFIER *next = i->next;
    Free(i->name);
    Free(i);
    i = next;
  }
}

/* As for sequences. The spine's inner records are operands, never in a
** list, so their `next` is null; the chain's own `next` is its caller's. */
static void cleanupBinary(EXP *e) {
  walkSpine(e, [](EXP *left) { cleanupEXP(left); },
            [](EXP *op) {
              cleanupEXP(op->val.binary.right);
              Free(op);
            });
}

/* One expression's own fields and the record, not its `next` list. */
static void releaseEXP(EXP *e) {
  switch (e->kind) {
    case EXP_stringconst: Free(e->val.stringconst); break;
    case EXP_uminus:
    case EXP_not: cleanupEXP(e->val.exp); break;
    case EXP_lvalue: cleanupLVALUE(e->val.lvalue); break;
    case EXP_assignment:
      cleanupLVALUE(e->val.assignment.lvalue);
      cleanupEXP(e->val.assignment.right);
      break;
    case EXP_invoke:
    case EXP_new:
      Free(e->val.invoke.name);
      cleanupEXP(e->val.invoke.args);
      break;
    case EXP_invokemethod:
      Free(e->val.invokemethod.name);
      cleanupEXP(e->val.invokemethod.method);
      cleanupEXP(e->val.invokemethod.args);
      break;
    case EXP_cast:
      cleanupTYPE(e->val.cast.type);
      cleanupEXP(e->val.cast.exp);
      break;
    default:
      if (isBinaryEXP(e->kind)) {
        cleanupBinary(e);
        return;
      }
      break;
  }
  Free(e);
}

void cleanupEXP(EXP *e) {
  while (e) {
    EXP *next = e->next;
    releaseEXP(e);
    e = next;
  }
}

void cleanupLVALUE(LVALUE *l) {
  Free(l->name);
  cleanupEXP(l->index);
  Free(l);
}
