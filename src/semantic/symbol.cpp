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

/* ---- the statement walk both passes share ---- */

/* A pass gives what it does with the declarations, for initialisers and
** expressions that statements hold. No statement opens a table: blocks
** and loops share their function's. */
template <typename Pass>
static void symSTM(Compiler *C, STM *s, SymbolTable *t);

template <typename Pass>
static void symCASE(Compiler *C, CASE *c, SymbolTable *t) {
  for (; c; c = c->next) {
    if (c->kind == CASE_normal) Pass::EXP(C, c->exp, t);
    symSTM<Pass>(C, c->body, t);
  }
}

template <typename Pass>
static void symSTM(Compiler *C, STM *s, SymbolTable *t) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip:
    case STM_break:
    case STM_continue: break;
    case STM_exp:
    case STM_return: Pass::EXP(C, s->val.exp, t); break;
    case STM_decl: Pass::DECL(C, s->val.decl, t); break;
    case STM_if:
      Pass::EXP(C, s->val.ifS.condition, t);
      symSTM<Pass>(C, s->val.ifS.body, t);
      break;
    case STM_ifelse:
      Pass::EXP(C, s->val.ifelseS.condition, t);
      symSTM<Pass>(C, s->val.ifelseS.thenpart, t);
      symSTM<Pass>(C, s->val.ifelseS.elsepart, t);
      break;
    case STM_while:
      Pass::EXP(C, s->val.whileS.condition, t);
      symSTM<Pass>(C, s->val.whileS.body, t);
      break;
    case STM_for:
      if (s->val.forS.inits) Pass::FORINIT(C, s->val.forS.inits, t);
      Pass::EXP(C, s->val.forS.condition, t);
      Pass::EXP(C, s->val.forS.updates, t);
      symSTM<Pass>(C, s->val.forS.body, t);
      break;
    case STM_sequence:
      walkSpine(
          C, s, [=](STM *first) { symSTM<Pass>(C, first, t); },
          [=](STM *seq) { symSTM<Pass>(C, seq->val.sequence.second, t); });
      break;
    case STM_scope: symSTM<Pass>(C, s->val.scope, t); break;
    case STM_switch:
      Pass::EXP(C, s->val.switchS.exp, t);
      if (s->val.switchS.cases) symCASE<Pass>(C, s->val.switchS.cases, t);
      break;
  }
}

/* Weeding's split records share one initialiser: the index takes its uses
** from the first. */
static void muteShared(Compiler *C, DECL *d, EXP *&shared) {
  IndexMute(C, d->initialization && d->initialization == shared);
  shared = d->initialization;
}

/* ---- declaration pass ---- */

static void sym1PassTOPLEVEL(Compiler *C, TOPLEVEL *t, SymbolTable *global);
static void sym1PassFUNCTION(Compiler *C, FUNCTION *f, SymbolTable *global);
static void sym1PassEVENT(Compiler *C, EVENT *e, SymbolTable *global);
static void sym1PassEXTERNAL(Compiler *C, EXTERNAL *e, SymbolTable *global);
static void sym1PassDECL(Compiler *C, DECL *d, SymbolTable *t);
static void sym1PassIDENTIFIER(Compiler *C, IDENTIFIER *i, SymbolTable *t,
                               int32_t storage, uint32_t end);
static void sym1PassFORINIT(Compiler *C, FORINIT *f, SymbolTable *t);
static void sym1PassSTM(Compiler *C, STM *s, SymbolTable *t);
static void sym1PassEXP(Compiler *C, EXP *e, SymbolTable *t);
static void sym1PassLVALUE(Compiler *C, LVALUE *l, SymbolTable *t,
                           int32_t use);

struct Declare {
  static void EXP(Compiler *C, ::EXP *e, SymbolTable *t) {
    sym1PassEXP(C, e, t);
  }
  static void DECL(Compiler *C, ::DECL *d, SymbolTable *t) {
    sym1PassDECL(C, d, t);
  }
  static void FORINIT(Compiler *C, ::FORINIT *f, SymbolTable *t) {
    sym1PassFORINIT(C, f, t);
  }
};

static void sym1PassSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  SymbolTable *global = initSymbolTable(C);
  s->symbols = global;
  for (OrvelName *n : {*C->vars, *C->funcs})
    for (; n; n = n->next) {
      SYMBOL *s = putExternalSymbol(C, global, n->name, n->value);
      if (C->index)
        IndexDeclare(C,
                     n->value == SYMBOL_variable ? ORVEL_DECL_HOST_VARIABLE
                                                 : ORVEL_DECL_HOST_FUNCTION,
                     n->name, NOPOS, s);
    }
  if (s->toplevels) sym1PassTOPLEVEL(C, s->toplevels, global);
}

static void sym1PassTOPLEVEL(Compiler *C, TOPLEVEL *t, SymbolTable *global) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function:
        sym1PassFUNCTION(C, t->val.function, global);
        break;
      case TOPLEVEL_stms: sym1PassSTM(C, t->val.stms, global); break;
      case TOPLEVEL_event: sym1PassEVENT(C, t->val.event, global); break;
      case TOPLEVEL_external:
        sym1PassEXTERNAL(C, t->val.external, global);
        break;
    }
  }
}

/* A duplicate gets no table and its body is not looked at. */
static void sym1PassFUNCTION(Compiler *C, FUNCTION *f, SymbolTable *global) {
  int32_t kind = f->method ? ORVEL_DECL_METHOD : ORVEL_DECL_FUNCTION;
  if (defSymbol(global, f->name)) {
    reportErrorAt(C, f->pos, f->lineno,
                  "Duplicate declaration of function '%s'", f->name);
    if (C->index) IndexDeclare(C, kind, f->name, f->pos, nullptr, 0, f->end);
    return;
  }
  SYMBOL *s = putSymbol(C, global, f->name, SYMBOL_function);
  if (C->index)
    IndexScope(C, IndexDeclare(C, kind, f->name, f->pos, s, 0, f->end));
  f->symbols = scopeSymbolTable(C, global);
  if (f->formals) sym1PassDECL(C, f->formals, f->symbols);
  sym1PassSTM(C, f->body, f->symbols);
  if (C->index) IndexScope(C, -1);
}

static void sym1PassEVENT(Compiler *C, EVENT *e, SymbolTable *global) {
  if (C->index)
    IndexScope(C, IndexDeclare(C, ORVEL_DECL_EVENT, e->name, e->pos, nullptr,
                               0, e->end));
  e->symbols = scopeSymbolTable(C, global);
  sym1PassSTM(C, e->body, e->symbols);
  if (C->index) IndexScope(C, -1);
}

static void indexEXTERNAL(Compiler *C, EXTERNAL *e, SYMBOL *s) {
  int32_t d =
      IndexDeclare(C, ORVEL_DECL_EXTERNAL, e->name, e->pos, s, 0, e->end);
  IndexExternal(C, d, e->library, e->returntype->kind, e->calltype->kind);
  for (EXT_TYPE *p = e->params; p; p = p->next) IndexParameter(C, d, p->kind);
}

static void sym1PassEXTERNAL(Compiler *C, EXTERNAL *e, SymbolTable *global) {
  SYMBOL *s = nullptr;
  if (defSymbol(global, e->name))
    reportErrorAt(C, e->pos, e->lineno,
                  "Duplicate declaration of function '%s'", e->name);
  else
    s = putExternalSymbol(C, global, e->name, SYMBOL_function);
  if (C->index) indexEXTERNAL(C, e, s);
}

/* The initialiser is walked before its variable is entered: in
** "var x = x;" the right side means an earlier x. */
static void sym1PassDECL(Compiler *C, DECL *d, SymbolTable *t) {
  for (EXP *shared = nullptr; d; d = d->next) {
    SYMBOL *s = nullptr;
    switch (d->kind) {
      case DECL_formal:
        if (defSymbol(t, d->name))
          reportErrorAt(C, d->pos, d->lineno,
                        "Duplicate declaration of formal '%s'", d->name);
        else
          s = putSymbol(C, t, d->name, SYMBOL_variable);
        if (C->index)
          IndexDeclare(C, ORVEL_DECL_FORMAL, d->name, d->pos, s, 0, d->end);
        break;
      case DECL_variable:
        if (C->index) muteShared(C, d, shared);
        sym1PassEXP(C, d->initialization, t);
        if (C->index) IndexMute(C, false);
        sym1PassIDENTIFIER(C, d->identifiers, t, d->type->kind, d->end);
        break;
      case DECL_simplevar:
        sym1PassEXP(C, d->initialization, t);
        if (defSymbol(t, d->name))
          reportErrorAt(C, d->pos, d->lineno,
                        "Duplicate declaration of variable '%s'", d->name);
        else
          s = putSymbol(C, t, d->name, SYMBOL_variable);
        if (C->index)
          IndexDeclare(C, ORVEL_DECL_VARIABLE, d->name, d->pos, s, 0, d->end);
        break;
    }
  }
}

static void sym1PassIDENTIFIER(Compiler *C, IDENTIFIER *i, SymbolTable *t,
                               int32_t storage, uint32_t end) {
  for (; i; i = i->next) {
    SYMBOL *s = nullptr;
    if (defSymbol(t, i->name))
      reportErrorAt(C, i->pos, i->lineno,
                    "Duplicate declaration of variable '%s'", i->name);
    else
      s = putSymbol(C, t, i->name, SYMBOL_variable);
    if (C->index)
      IndexDeclare(C, ORVEL_DECL_VARIABLE, i->name, i->pos, s, storage, end);
  }
}

static void sym1PassFORINIT(Compiler *C, FORINIT *f, SymbolTable *t) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      sym1PassDECL(C, f->val.decl, t);
    else
      sym1PassEXP(C, f->val.exp, t);
  }
}

static void sym1PassSTM(Compiler *C, STM *s, SymbolTable *t) {
  symSTM<Declare>(C, s, t);
}

/* One expression without its next link. */
static void sym1PassOneEXP(Compiler *C, EXP *e, SymbolTable *t) {
  switch (e->kind) {
    case EXP_null:
    case EXP_intconst:
    case EXP_boolconst:
    case EXP_floatconst:
    case EXP_stringconst: break;
    case EXP_uminus:
    case EXP_not: sym1PassEXP(C, e->val.exp, t); break;
    case EXP_lvalue:
      sym1PassLVALUE(C, e->val.lvalue, t, ORVEL_USE_READ);
      break;
    case EXP_assignment:
      sym1PassLVALUE(C, e->val.assignment.lvalue, t, ORVEL_USE_WRITE);
      sym1PassEXP(C, e->val.assignment.right, t);
      break;
    case EXP_cast: sym1PassEXP(C, e->val.cast.exp, t); break;
    /* Called names are resolved by the second pass. */
    case EXP_invoke:
    case EXP_new: sym1PassEXP(C, e->val.invoke.args, t); break;
    case EXP_invokemethod:
      sym1PassEXP(C, e->val.invokemethod.args, t);
      sym1PassEXP(C, e->val.invokemethod.method, t);
      break;
    CASE_BINARY_EXP
      walkSpine(
          C, e, [=](EXP *left) { sym1PassEXP(C, left, t); },
          [=](EXP *op) { sym1PassEXP(C, op->val.binary.right, t); });
      break;
  }
}

/* Argument and update lists are followed through next. */
static void sym1PassEXP(Compiler *C, EXP *e, SymbolTable *t) {
  for (; e; e = e->next) sym1PassOneEXP(C, e, t);
}

/* `use` tells the index a read from a write. */
static void sym1PassLVALUE(Compiler *C, LVALUE *l, SymbolTable *t,
                           int32_t use) {
  SYMBOL *s = getSymbol(t, l->name);
  if (C->index) IndexUse(C, use, l->pos, std::strlen(l->name), s);
  if (s == nullptr)
    reportErrorAt(C, l->pos, l->lineno,
                  "Variable '%s' is referenced but not defined", l->name);
  else if (s->kind != SYMBOL_variable)
    reportErrorAt(C, l->pos, l->lineno, "Identifier '%s' is not a variable",
                  l->name);
  sym1PassEXP(C, l->index, t);
}

/* ---- resolution pass ---- */

static void sym2PassTOPLEVEL(Compiler *C, TOPLEVEL *t, SymbolTable *global);
static void sym2PassDECL(Compiler *C, DECL *d, SymbolTable *t);
static void sym2PassFORINIT(Compiler *C, FORINIT *f, SymbolTable *t);
static void sym2PassSTM(Compiler *C, STM *s, SymbolTable *t);
static void sym2PassEXP(Compiler *C, EXP *e, SymbolTable *t);
static void sym2PassLVALUE(Compiler *C, LVALUE *l, SymbolTable *t);

struct Resolve {
  static void EXP(Compiler *C, ::EXP *e, SymbolTable *t) {
    sym2PassEXP(C, e, t);
  }
  static void DECL(Compiler *C, ::DECL *d, SymbolTable *t) {
    sym2PassDECL(C, d, t);
  }
  static void FORINIT(Compiler *C, ::FORINIT *f, SymbolTable *t) {
    sym2PassFORINIT(C, f, t);
  }
};

static void sym2PassSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  if (s->toplevels) sym2PassTOPLEVEL(C, s->toplevels, s->symbols);
}

/* Formals hold nothing to resolve. */
static void sym2PassFUNCTION(Compiler *C, FUNCTION *f) {
  sym2PassSTM(C, f->body, f->symbols);
}

static void sym2PassEVENT(Compiler *C, EVENT *e) {
  sym2PassSTM(C, e->body, e->symbols);
}

static void sym2PassTOPLEVEL(Compiler *C, TOPLEVEL *t, SymbolTable *global) {
  for (; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: sym2PassFUNCTION(C, t->val.function); break;
      case TOPLEVEL_stms: sym2PassSTM(C, t->val.stms, global); break;
      case TOPLEVEL_event: sym2PassEVENT(C, t->val.event); break;
      case TOPLEVEL_external: break;
    }
  }
}

static void sym2PassDECL(Compiler *C, DECL *d, SymbolTable *t) {
  for (EXP *shared = nullptr; d; d = d->next) {
    if (d->kind == DECL_formal) continue;
    if (C->index) muteShared(C, d, shared);
    sym2PassEXP(C, d->initialization, t);
    if (C->index) IndexMute(C, false);
  }
}

static void sym2PassFORINIT(Compiler *C, FORINIT *f, SymbolTable *t) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl)
      sym2PassDECL(C, f->val.decl, t);
    else
      sym2PassEXP(C, f->val.exp, t);
  }
}

static void sym2PassSTM(Compiler *C, STM *s, SymbolTable *t) {
  symSTM<Resolve>(C, s, t);
}

/* A call or a new names a function; a failed lookup leaves symbol null. */
static void resolveCall(Compiler *C, EXP *e, SymbolTable *t,
                        const char *undefined, const char *notFunction) {
  SYMBOL *s = getSymbol(t, e->val.invoke.name);
  if (C->index)
    IndexUse(C, e->kind == EXP_new ? ORVEL_USE_NEW : ORVEL_USE_CALL, posOf(e),
             std::strlen(e->val.invoke.name), s);
  if (s == nullptr)
    reportErrorAt(C, posOf(e), e->lineno, undefined, e->val.invoke.name);
  else if (s->kind == SYMBOL_function)
    e->val.invoke.symbol = s;
  else
    reportErrorAt(C, posOf(e), e->lineno, notFunction, e->val.invoke.name);
}

static void resolveReceiver(Compiler *C, EXP *e, SymbolTable *t) {
  SYMBOL *s = getSymbol(t, e->val.invokemethod.name);
  if (C->index) {
    IndexUse(C, ORVEL_USE_RECEIVER, posOf(e),
             std::strlen(e->val.invokemethod.name), s);
    EXP *m = e->val.invokemethod.method;
    if (m->kind == EXP_stringconst)
      IndexMember(C, posOf(m), m->val.stringconst);
  }
  if (s == nullptr)
    reportErrorAt(C, posOf(e), e->lineno,
                  "Method is called for '%s' which is not defined",
                  e->val.invokemethod.name);
  else if (s->kind != SYMBOL_variable)
    reportErrorAt(C, posOf(e), e->lineno,
                  "Trying to call method of a non-variable %s",
                  e->val.invokemethod.name);
}

/* One expression without its next link. */
static void sym2PassOneEXP(Compiler *C, EXP *e, SymbolTable *t) {
  switch (e->kind) {
    case EXP_null:
    case EXP_intconst:
    case EXP_boolconst:
    case EXP_floatconst:
    case EXP_stringconst: break;
    case EXP_uminus:
    case EXP_not: sym2PassEXP(C, e->val.exp, t); break;
    case EXP_cast: sym2PassEXP(C, e->val.cast.exp, t); break;
    case EXP_lvalue: sym2PassLVALUE(C, e->val.lvalue, t); break;
    case EXP_assignment:
      sym2PassEXP(C, e->val.assignment.right, t);
      sym2PassLVALUE(C, e->val.assignment.lvalue, t);
      break;
    case EXP_invoke:
      resolveCall(C, e, t, "Function '%s' is referenced but not defined",
                  "Trying to use variable %s as a function");
      sym2PassEXP(C, e->val.invoke.args, t);
      break;
    case EXP_new:
      resolveCall(C, e, t,
                  "Object '%s' is referenced but no constuctor is defined",
                  "Trying to use variable %s as an object");
      sym2PassEXP(C, e->val.invoke.args, t);
      break;
    case EXP_invokemethod:
      resolveReceiver(C, e, t);
      sym2PassEXP(C, e->val.invokemethod.args, t);
      sym2PassEXP(C, e->val.invokemethod.method, t);
      break;
    CASE_BINARY_EXP
      walkSpine(
          C, e, [=](EXP *left) { sym2PassEXP(C, left, t); },
          [=](EXP *op) { sym2PassEXP(C, op->val.binary.right, t); });
      break;
  }
}

static void sym2PassEXP(Compiler *C, EXP *e, SymbolTable *t) {
  for (; e; e = e->next) sym2PassOneEXP(C, e, t);
}

/* The name was checked by the declaration pass. */
static void sym2PassLVALUE(Compiler *C, LVALUE *l, SymbolTable *t) {
  sym2PassEXP(C, l->index, t);
}

void symSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  sym1PassSCRIPTCOLLECTION(C, s);
  if (!errorCheck(C)) {
    sym2PassSCRIPTCOLLECTION(C, s);
  } else if (C->index) {
    /* An editor wants the calls resolved while a variable is undefined:
    ** for the index, the second pass runs and tells nothing. */
    C->errorsMuted = true;
    sym2PassSCRIPTCOLLECTION(C, s);
    C->errorsMuted = false;
  }
  if (C->index) IndexResolved(C);
}
