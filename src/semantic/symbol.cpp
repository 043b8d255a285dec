/* symbol.cpp: the two symbol passes. The declaration pass (sym1Pass*)
** makes the tables, enters every declared name and checks each variable
** reference against the names entered so far, in source order. The
** resolution pass (sym2Pass*) runs once every function is known and links
** calls and object creations to their SYMBOL. */
#include "semantic/symbol.h"

#include <cstring>

#include "orvel/orvel.h"
#include "parser/walk.h"
#include "semantic/symtab.h"
#include "support/error.h"
#include "support/index.h"
#include "support/location.h"

/* ---- declaration pass ---- */

static void sym1PassTOPLEVEL(TOPLEVEL *t, SymbolTable *global);
static void sym1PassFUNCTION(FUNCTION *f, SymbolTable *global);
static void sym1PassEVENT(EVENT *e, SymbolTable *global);
static void sym1PassEXTERNAL(EXTERNAL *e, SymbolTable *global);
static void sym1PassDECL(DECL *d, SymbolTable *t);
static void sym1PassIDENTIFIER(IDENTIFIER *i, SymbolTable *t,
                               int32_t storage);
static void sym1PassFORINIT(FORINIT *f, SymbolTable *t);
static void sym1PassSTM(STM *s, SymbolTable *t);
static void sym1PassCASE(CASE *c, SymbolTable *t);
static void sym1PassEXP(EXP *e, SymbolTable *t);
static void sym1PassLVALUE(LVALUE *l, SymbolTable *t, int32_t use);

/* Weeding's split records share one initialiser: the index takes its uses
** from the first. */
static void muteShared(DECL *d, EXP *&shared) {
  IndexMute(d->initialization && d->initialization == shared);
  shared = d->initialization;
}

static void sym1PassSCRIPTCOLLECTION(SCRIPTCOLLECTION *s) {
  SymbolTable *global = initSymbolTable();
  s->symbols = global;
  for (OrvelName *n : {ExternalVars, ExternalFuncs})
    for (; n; n = n->next) {
      SYMBOL *s = putSymbol2(global, n->name, n->value);
      if (theindex)
        IndexDeclare(n->value == SYMBOL_variable ? ORVEL_DECL_HOST_VARIABLE
                                                 : ORVEL_DECL_HOST_FUNCTION,
                     n->name, NOPOS, s);
    }
  if (s->toplevels) sym1PassTOPLEVEL(s->toplevels, global);
}

static void sym1PassTOPLEVEL(TOPLEVEL *t, SymbolTable *global) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: sym1PassFUNCTION(t->val.function, global); break;
      case TOPLEVEL_stms: sym1PassSTM(t->val.stms, global); break;
      case TOPLEVEL_event: sym1PassEVENT(t->val.event, global); break;
      case TOPLEVEL_external: sym1PassEXTERNAL(t->val.external, global); break;
    }
  }
}

/* A duplicate gets no table and its body is not looked at. */
static void sym1PassFUNCTION(FUNCTION *f, SymbolTable *global) {
  int32_t kind = f->method ? ORVEL_DECL_METHOD : ORVEL_DECL_FUNCTION;
  if (defSymbol(global, f->name)) {
    reportErrorAt(f->pos, f->lineno, "Duplicate declaration of function '%s'",
                  f->name);
    if (theindex) IndexDeclare(kind, f->name, f->pos, nullptr);
    return;
  }
  SYMBOL *s = putSymbol(global, f->name, SYMBOL_function);
  if (theindex) IndexScope(IndexDeclare(kind, f->name, f->pos, s));
  f->symbols = scopeSymbolTable(global);
  if (f->formals) sym1PassDECL(f->formals, f->symbols);
  sym1PassSTM(f->body, f->symbols);
  if (theindex) IndexScope(-1);
}

static void sym1PassEVENT(EVENT *e, SymbolTable *global) {
  if (theindex)
    IndexScope(IndexDeclare(ORVEL_DECL_EVENT, e->name, e->pos, nullptr));
  e->symbols = scopeSymbolTable(global);
  sym1PassSTM(e->body, e->symbols);
  if (theindex) IndexScope(-1);
}

static void indexEXTERNAL(EXTERNAL *e, SYMBOL *s) {
  int32_t d = IndexDeclare(ORVEL_DECL_EXTERNAL, e->name, e->pos, s);
  IndexExternal(d, e->library, e->returntype->kind, e->calltype->kind);
  for (EXT_TYPE *p = e->params; p; p = p->next) IndexParameter(d, p->kind);
}

static void sym1PassEXTERNAL(EXTERNAL *e, SymbolTable *global) {
  SYMBOL *s = nullptr;
  if (defSymbol(global, e->name))
    reportErrorAt(e->pos, e->lineno, "Duplicate declaration of function '%s'",
                  e->name);
  else
    s = putSymbol2(global, e->name, SYMBOL_function);
  if (theindex) indexEXTERNAL(e, s);
}

/* The initialiser is walked before its variable is entered: in
** "var x = x;" the right side means an earlier x. */
static void sym1PassDECL(DECL *d, SymbolTable *t) {
  for (EXP *shared = nullptr; d; d = d->next) {
    SYMBOL *s = nullptr;
    switch (d->kind) {
      case DECL_formal:
        if (defSymbol(t, d->name))
          reportErrorAt(d->pos, d->lineno,
                        "Duplicate declaration of formal '%s'", d->name);
        else
          s = putSymbol(t, d->name, SYMBOL_variable);
        if (theindex) IndexDeclare(ORVEL_DECL_FORMAL, d->name, d->pos, s);
        break;
      case DECL_variable:
        if (theindex) muteShared(d, shared);
        sym1PassEXP(d->initialization, t);
        if (theindex) IndexMute(false);
        sym1PassIDENTIFIER(d->identifiers, t, d->type->kind);
        break;
      case DECL_simplevar:
        sym1PassEXP(d->initialization, t);
        if (defSymbol(t, d->name))
          reportErrorAt(d->pos, d->lineno,
                        "Duplicate declaration of variable '%s'", d->name);
        else
          s = putSymbol(t, d->name, SYMBOL_variable);
        if (theindex) IndexDeclare(ORVEL_DECL_VARIABLE, d->name, d->pos, s);
        break;
    }
  }
}

static void sym1PassIDENTIFIER(IDENTIFIER *i, SymbolTable *t,
                               int32_t storage) {
  for (; i; i = i->next) {
    SYMBOL *s = nullptr;
    if (defSymbol(t, i->name))
      reportErrorAt(i->pos, i->lineno,
                    "Duplicate declaration of variable '%s'", i->name);
    else
      s = putSymbol(t, i->name, SYMBOL_variable);
    if (theindex)
      IndexDeclare(ORVEL_DECL_VARIABLE, i->name, i->pos, s, storage);
  }
}

static void sym1PassFORINIT(FORINIT *f, SymbolTable *t) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      sym1PassDECL(f->val.decl, t);
    else
      sym1PassEXP(f->val.exp, t);
  }
}

/* No statement opens a table: blocks and loops share their function's. */
static void sym1PassSTM(STM *s, SymbolTable *t) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip:
    case STM_break:
    case STM_continue: break;
    case STM_exp:
    case STM_return: sym1PassEXP(s->val.exp, t); break;
    case STM_decl: sym1PassDECL(s->val.decl, t); break;
    case STM_if:
      sym1PassEXP(s->val.ifS.condition, t);
      sym1PassSTM(s->val.ifS.body, t);
      break;
    case STM_ifelse:
      sym1PassEXP(s->val.ifelseS.condition, t);
      sym1PassSTM(s->val.ifelseS.thenpart, t);
      sym1PassSTM(s->val.ifelseS.elsepart, t);
      break;
    case STM_while:
      sym1PassEXP(s->val.whileS.condition, t);
      sym1PassSTM(s->val.whileS.body, t);
      break;
    case STM_for:
      if (s->val.forS.inits) sym1PassFORINIT(s->val.forS.inits, t);
      sym1PassEXP(s->val.forS.condition, t);
      sym1PassEXP(s->val.forS.updates, t);
      sym1PassSTM(s->val.forS.body, t);
      break;
    case STM_sequence: {
      walkSpine(
          s, [=](STM *first) { sym1PassSTM(first, t); },
          [=](STM *seq) { sym1PassSTM(seq->val.sequence.second, t); });
      break;
    }
    case STM_scope: sym1PassSTM(s->val.scope, t); break;
    case STM_switch:
      sym1PassEXP(s->val.switchS.exp, t);
      if (s->val.switchS.cases) sym1PassCASE(s->val.switchS.cases, t);
      break;
  }
}

static void sym1PassCASE(CASE *c, SymbolTable *t) {
  for (; c; c = c->next) {
    if (c->kind == CASE_normal) sym1PassEXP(c->exp, t);
    sym1PassSTM(c->body, t);
  }
}

/* One expression without its next link. */
static void sym1PassEXPone(EXP *e, SymbolTable *t) {
  switch (e->kind) {
    case EXP_uminus:
    case EXP_not: sym1PassEXP(e->val.exp, t); break;
    case EXP_lvalue: sym1PassLVALUE(e->val.lvalue, t, ORVEL_USE_READ); break;
    case EXP_assignment:
      sym1PassLVALUE(e->val.assignment.lvalue, t, ORVEL_USE_WRITE);
      sym1PassEXP(e->val.assignment.right, t);
      break;
    case EXP_cast: sym1PassEXP(e->val.cast.exp, t); break;
    /* Called names are resolved by the second pass. */
    case EXP_invoke:
    case EXP_new: sym1PassEXP(e->val.invoke.args, t); break;
    case EXP_invokemethod:
      sym1PassEXP(e->val.invokemethod.args, t);
      sym1PassEXP(e->val.invokemethod.method, t);
      break;
    default:
      if (isBinaryEXP(e->kind))
        walkSpine(
            e, [=](EXP *left) { sym1PassEXP(left, t); },
            [=](EXP *op) { sym1PassEXP(op->val.binary.right, t); });
      break;
  }
}

/* Argument and update lists are followed through next. */
static void sym1PassEXP(EXP *e, SymbolTable *t) {
  for (; e; e = e->next) sym1PassEXPone(e, t);
}

/* `use` tells the index a read from a write. */
static void sym1PassLVALUE(LVALUE *l, SymbolTable *t, int32_t use) {
  SYMBOL *s = getSymbol(t, l->name);
  if (theindex) IndexUse(use, l->pos, std::strlen(l->name), s);
  if (s == nullptr)
    reportErrorAt(l->pos, l->lineno,
                  "Variable '%s' is referenced but not defined", l->name);
  else if (s->kind != SYMBOL_variable)
    reportErrorAt(l->pos, l->lineno, "Identifier '%s' is not a variable",
                  l->name);
  sym1PassEXP(l->index, t);
}

/* ---- resolution pass ---- */

static void sym2PassTOPLEVEL(TOPLEVEL *t, SymbolTable *global);
static void sym2PassDECL(DECL *d, SymbolTable *t);
static void sym2PassFORINIT(FORINIT *f, SymbolTable *t);
static void sym2PassSTM(STM *s, SymbolTable *t);
static void sym2PassCASE(CASE *c, SymbolTable *t);
static void sym2PassEXP(EXP *e, SymbolTable *t);
static void sym2PassLVALUE(LVALUE *l, SymbolTable *t);

static void sym2PassSCRIPTCOLLECTION(SCRIPTCOLLECTION *s) {
  if (s->toplevels) sym2PassTOPLEVEL(s->toplevels, s->symbols);
}

/* Formals hold nothing to resolve. */
static void sym2PassFUNCTION(FUNCTION *f) { sym2PassSTM(f->body, f->symbols); }

static void sym2PassEVENT(EVENT *e) { sym2PassSTM(e->body, e->symbols); }

static void sym2PassTOPLEVEL(TOPLEVEL *t, SymbolTable *global) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: sym2PassFUNCTION(t->val.function); break;
      case TOPLEVEL_stms: sym2PassSTM(t->val.stms, global); break;
      case TOPLEVEL_event: sym2PassEVENT(t->val.event); break;
      case TOPLEVEL_external: break;
    }
  }
}

static void sym2PassDECL(DECL *d, SymbolTable *t) {
  for (EXP *shared = nullptr; d; d = d->next) {
    if (d->kind == DECL_formal) continue;
    if (theindex) muteShared(d, shared);
    sym2PassEXP(d->initialization, t);
    if (theindex) IndexMute(false);
  }
}

static void sym2PassFORINIT(FORINIT *f, SymbolTable *t) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      sym2PassDECL(f->val.decl, t);
    else
      sym2PassEXP(f->val.exp, t);
  }
}

static void sym2PassSTM(STM *s, SymbolTable *t) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip:
    case STM_break:
    case STM_continue: break;
    case STM_exp:
    case STM_return: sym2PassEXP(s->val.exp, t); break;
    case STM_decl: sym2PassDECL(s->val.decl, t); break;
    case STM_if:
      sym2PassEXP(s->val.ifS.condition, t);
      sym2PassSTM(s->val.ifS.body, t);
      break;
    case STM_ifelse:
      sym2PassEXP(s->val.ifelseS.condition, t);
      sym2PassSTM(s->val.ifelseS.thenpart, t);
      sym2PassSTM(s->val.ifelseS.elsepart, t);
      break;
    case STM_while:
      sym2PassEXP(s->val.whileS.condition, t);
      sym2PassSTM(s->val.whileS.body, t);
      break;
    case STM_for:
      if (s->val.forS.inits) sym2PassFORINIT(s->val.forS.inits, t);
      sym2PassEXP(s->val.forS.condition, t);
      sym2PassEXP(s->val.forS.updates, t);
      sym2PassSTM(s->val.forS.body, t);
      break;
    case STM_sequence: {
      walkSpine(
          s, [=](STM *first) { sym2PassSTM(first, t); },
          [=](STM *seq) { sym2PassSTM(seq->val.sequence.second, t); });
      break;
    }
    case STM_scope: sym2PassSTM(s->val.scope, t); break;
    case STM_switch:
      sym2PassEXP(s->val.switchS.exp, t);
      if (s->val.switchS.cases) sym2PassCASE(s->val.switchS.cases, t);
      break;
  }
}

static void sym2PassCASE(CASE *c, SymbolTable *t) {
  for (; c; c = c->next) {
    if (c->kind == CASE_normal) sym2PassEXP(c->exp, t);
    sym2PassSTM(c->body, t);
  }
}

/* A call or a new names a function; a failed lookup leaves symbol null. */
static void resolveCall(EXP *e, SymbolTable *t, const char *undefined,
                        const char *notFunction) {
  SYMBOL *s = getSymbol(t, e->val.invoke.name);
  if (theindex)
    IndexUse(e->kind == EXP_new ? ORVEL_USE_NEW : ORVEL_USE_CALL, posOf(e),
             std::strlen(e->val.invoke.name), s);
  if (s == nullptr)
    reportErrorAt(posOf(e), e->lineno, undefined, e->val.invoke.name);
  else if (s->kind == SYMBOL_function)
    e->val.invoke.symbol = s;
  else
    reportErrorAt(posOf(e), e->lineno, notFunction, e->val.invoke.name);
}

static void resolveReceiver(EXP *e, SymbolTable *t) {
  SYMBOL *s = getSymbol(t, e->val.invokemethod.name);
  if (theindex)
    IndexUse(ORVEL_USE_RECEIVER, posOf(e),
             std::strlen(e->val.invokemethod.name), s);
  if (s == nullptr)
    reportErrorAt(posOf(e), e->lineno,
                  "Method is called for '%s' which is not defined",
                  e->val.invokemethod.name);
  else if (s->kind != SYMBOL_variable)
    reportErrorAt(posOf(e), e->lineno,
                  "Trying to call method of a non-variable %s",
                  e->val.invokemethod.name);
}

/* One expression without its next link. */
static void sym2PassEXPone(EXP *e, SymbolTable *t) {
  switch (e->kind) {
    case EXP_uminus:
    case EXP_not: sym2PassEXP(e->val.exp, t); break;
    case EXP_cast: sym2PassEXP(e->val.cast.exp, t); break;
    case EXP_lvalue: sym2PassLVALUE(e->val.lvalue, t); break;
    case EXP_assignment:
      sym2PassEXP(e->val.assignment.right, t);
      sym2PassLVALUE(e->val.assignment.lvalue, t);
      break;
    case EXP_invoke:
      resolveCall(e, t, "Function '%s' is referenced but not defined",
                  "Trying to use variable %s as a function");
      sym2PassEXP(e->val.invoke.args, t);
      break;
    case EXP_new:
      resolveCall(e, t,
                  "Object '%s' is referenced but no constuctor is defined",
                  "Trying to use variable %s as an object");
      sym2PassEXP(e->val.invoke.args, t);
      break;
    case EXP_invokemethod:
      resolveReceiver(e, t);
      sym2PassEXP(e->val.invokemethod.args, t);
      sym2PassEXP(e->val.invokemethod.method, t);
      break;
    default:
      if (isBinaryEXP(e->kind))
        walkSpine(
            e, [=](EXP *left) { sym2PassEXP(left, t); },
            [=](EXP *op) { sym2PassEXP(op->val.binary.right, t); });
      break;
  }
}

static void sym2PassEXP(EXP *e, SymbolTable *t) {
  for (; e; e = e->next) sym2PassEXPone(e, t);
}

/* The name was checked by the declaration pass. */
static void sym2PassLVALUE(LVALUE *l, SymbolTable *t) {
  sym2PassEXP(l->index, t);
}

void symSCRIPTCOLLECTION(SCRIPTCOLLECTION *s) {
  sym1PassSCRIPTCOLLECTION(s);
  if (!errorCheck()) {
    sym2PassSCRIPTCOLLECTION(s);
  } else if (theindex) {
    /* An editor wants the calls resolved while a variable is undefined:
    ** for the index, the second pass runs and tells nothing. */
    errorsMuted = true;
    sym2PassSCRIPTCOLLECTION(s);
    errorsMuted = false;
  }
  if (theindex) IndexResolved();
}
