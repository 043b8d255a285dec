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

void cleanupTOPLEVEL(Compiler *C, TOPLEVEL *t) {
  while (t) {
    TOPLEVEL *next = t->next;
    switch (t->kind) {
      case TOPLEVEL_function: cleanupFUNCTION(C, t->val.function); break;
      case TOPLEVEL_stms: cleanupSTM(C, t->val.stms); break;
      case TOPLEVEL_event: cleanupEVENT(C, t->val.event); break;
      case TOPLEVEL_external: cleanupEXTERNAL(C, t->val.external); break;
    }
    Free(&C->arena, t);
    t = next;
  }
}

void cleanupFUNCTION(Compiler *C, FUNCTION *f) {
  Free(&C->arena, f->name);
  if (f->formals) cleanupDECL(C, f->formals);
  cleanupSTM(C, f->body);
  Free(&C->arena, f);
}

void cleanupEVENT(Compiler *C, EVENT *e) {
  Free(&C->arena, e->name);
  cleanupSTM(C, e->body);
  Free(&C->arena, e);
}

void cleanupEXTERNAL(Compiler *C, EXTERNAL *e) {
  Free(&C->arena, e->name);
  Free(&C->arena, e->library);
  Free(&C->arena, e->calltype);
  cleanupEXT_TYPE(C, e->params);
  cleanupEXT_TYPE(C, e->returntype);
  Free(&C->arena, e);
}

void cleanupEXT_TYPE(Compiler *C, EXT_TYPE *t) {
  while (t) {
    EXT_TYPE *next = t->next;
    Free(&C->arena, t);
    t = next;
  }
}

void cleanupTYPE(Compiler *C, TYPE *t) { Free(&C->arena, t); }

/* The parser shares no part between declarations; weeding, which splits
** them, runs only on a finished tree. */
void cleanupDECL(Compiler *C, DECL *d) {
  while (d) {
    DECL *next = d->next;
    cleanupTYPE(C, d->type);
    cleanupEXP(C, d->initialization);
    if (d->kind == DECL_variable) {
      if (d->identifiers) cleanupIDENTIFIER(C, d->identifiers);
    } else {
      Free(&C->arena, d->name);
    }
    Free(&C->arena, d);
    d = next;
  }
}

void cleanupFORINIT(Compiler *C, FORINIT *f) {
  while (f) {
    FORINIT *next = f->next;
    if (f->kind == FORINIT_decl)
      cleanupDECL(C, f->val.decl);
    else
      cleanupEXP(C, f->val.exp);
    Free(&C->arena, f);
    f = next;
  }
}

void cleanupCASE(Compiler *C, CASE *c) {
  while (c) {
    CASE *next = c->next;
    if (c->kind == CASE_normal) cleanupEXP(C, c->exp);
    cleanupSTM(C, c->body);
    Free(&C->arena, c);
    c = next;
  }
}

/* Each spine record goes after its second, once the walk has left it. */
static void cleanupSequence(Compiler *C, STM *s) {
  walkSpine(
      C, s, [C](STM *first) { cleanupSTM(C, first); },
      [C](STM *seq) {
        cleanupSTM(C, seq->val.sequence.second);
        Free(&C->arena, seq);
      });
}

void cleanupSTM(Compiler *C, STM *s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_exp:
    case STM_return: cleanupEXP(C, s->val.exp); break;
    case STM_decl: cleanupDECL(C, s->val.decl); break;
    case STM_if:
      cleanupEXP(C, s->val.ifS.condition);
      cleanupSTM(C, s->val.ifS.body);
      break;
    case STM_ifelse:
      cleanupEXP(C, s->val.ifelseS.condition);
      cleanupSTM(C, s->val.ifelseS.thenpart);
      cleanupSTM(C, s->val.ifelseS.elsepart);
      break;
    case STM_while:
      cleanupEXP(C, s->val.whileS.condition);
      cleanupSTM(C, s->val.whileS.body);
      break;
    case STM_for:
      if (s->val.forS.inits) cleanupFORINIT(C, s->val.forS.inits);
      cleanupEXP(C, s->val.forS.condition);
      cleanupEXP(C, s->val.forS.updates);
      cleanupSTM(C, s->val.forS.body);
      break;
    case STM_sequence: cleanupSequence(C, s); return;
    case STM_scope: cleanupSTM(C, s->val.scope); break;
    case STM_switch:
      cleanupEXP(C, s->val.switchS.exp);
      if (s->val.switchS.cases) cleanupCASE(C, s->val.switchS.cases);
      break;
  }
  Free(&C->arena, s);
}

void cleanupIDENTIFIER(Compiler *C, IDENTIFIER *i) {
  while (i) {
    IDENTIFIER *next = i->next;
    Free(&C->arena, i->name);
    Free(&C->arena, i);
    i = next;
  }
}

/* As for sequences. The spine's inner records are operands, never in a
** list, so their `next` is null; the chain's own `next` is its caller's. */
static void cleanupBinary(Compiler *C, EXP *e) {
  walkSpine(
      C, e, [C](EXP *left) { cleanupEXP(C, left); },
      [C](EXP *op) {
        cleanupEXP(C, op->val.binary.right);
        Free(&C->arena, op);
      });
}

/* One expression's own fields and the record, not its `next` list. */
static void cleanupOneEXP(Compiler *C, EXP *e) {
  switch (e->kind) {
    case EXP_stringconst: Free(&C->arena, e->val.stringconst); break;
    case EXP_uminus:
    case EXP_not: cleanupEXP(C, e->val.exp); break;
    case EXP_lvalue: cleanupLVALUE(C, e->val.lvalue); break;
    case EXP_assignment:
      cleanupLVALUE(C, e->val.assignment.lvalue);
      cleanupEXP(C, e->val.assignment.right);
      break;
    case EXP_invoke:
    case EXP_new:
      Free(&C->arena, e->val.invoke.name);
      cleanupEXP(C, e->val.invoke.args);
      break;
    case EXP_invokemethod:
      Free(&C->arena, e->val.invokemethod.name);
      cleanupEXP(C, e->val.invokemethod.method);
      cleanupEXP(C, e->val.invokemethod.args);
      break;
    case EXP_cast:
      cleanupTYPE(C, e->val.cast.type);
      cleanupEXP(C, e->val.cast.exp);
      break;
    default:
      if (isBinaryEXP(e->kind)) {
        cleanupBinary(C, e);
        return;
      }
      break;
  }
  Free(&C->arena, e);
}

void cleanupEXP(Compiler *C, EXP *e) {
  while (e) {
    EXP *next = e->next;
    cleanupOneEXP(C, e);
    e = next;
  }
}

void cleanupLVALUE(Compiler *C, LVALUE *l) {
  Free(&C->arena, l->name);
  cleanupEXP(C, l->index);
  Free(&C->arena, l);
}
