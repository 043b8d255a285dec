/* warn.cpp: the warnings of the resolved tree, in one walk in source
** order: statements whose value is dropped with no effect, statements
** after return, break or continue, calls of script functions and methods
** with another number of arguments than declared, and, at the end of each
** function and handler, its locals and formals that are never read. A
** plain assignment to a variable does not read it; an assignment to an
** element of it does. */
#include "semantic/warn.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parser/walk.h"
#include "semantic/symtab.h"
#include "support/error.h"
#include "support/warning.h"

namespace {

struct Local {
  SYMBOL *symbol;
  uint32_t pos;
  bool formal;
};

// `C` and `functions` serve the whole walk; `table`, `read` and `locals` belong to one body and
// are emptied before the next.
struct Warner {
  Compiler *C = nullptr;
  std::unordered_map<std::string, const FUNCTION *> functions;
  SymbolTable *table = nullptr; /* the function's or handler's; null above */
  // Symbol records, not names: declare and markRead look names up in the same table, so a read
  // meets its declaration by pointer.
  std::unordered_set<const SYMBOL *> read;
  std::vector<Local> locals; /* in order of declaration */
};

}  // namespace

static void warnSTM(Warner &w, STM *s);
static void warnEXP(Warner &w, EXP *e);

static int countEXP(const EXP *e) {
  int n = 0;
  for (; e; e = e->next) n++;
  return n;
}

static int countDECL(const DECL *d) {
  int n = 0;
  for (; d; d = d->next) n++;
  return n;
}

// A symbol that is not in `locals` may enter the set: reportUnread asks only about locals.
static void markRead(Warner &w, const char *name) {
  if (w.table == nullptr) return;
  if (SYMBOL *s = getSymbol(w.table, name)) w.read.insert(s);
}

static void declare(Warner &w, const char *name, uint32_t pos, bool formal) {
  if (w.table == nullptr) return;
  if (SYMBOL *s = getSymbol(w.table, name)) w.locals.push_back({s, pos, formal});
}

// Runs once the whole body is walked, so a read counts wherever it stands. Clearing both lists
// keeps one body's names out of the next one's report.
static void reportUnread(Warner &w) {
  for (const Local &l : w.locals)
    if (!w.read.count(l.symbol))
      reportWarningAt(w.C, l.pos, WARN_unused_variable, "%s '%s' is never read",
                      l.formal ? "Formal" : "Variable", l.symbol->name);
  w.locals.clear();
  w.read.clear();
}

// One formal and three arguments give "Function 'f' takes 1 argument but is given 3".
static void checkCount(Warner &w, const FUNCTION *f, const char *what, const char *name,
                       int given, uint32_t pos) {
  int declared = countDECL(f->formals);
  if (given != declared)
    reportWarningAt(w.C, pos, WARN_argument_count,
                    "%s '%s' takes %d argument%s but is given %d", what, name,
                    declared, declared == 1 ? "" : "s", given);
}

// Unresolved and external names are skipped, and so is a name that `functions` does not hold.
static void checkInvoke(Warner &w, EXP *e) {
  const SYMBOL *s = e->val.invoke.symbol;
  if (s == nullptr || s->external) return;
  auto f = w.functions.find(e->val.invoke.name);
  if (f != w.functions.end())
    checkCount(w, f->second, f->second->method ? "Method" : "Function",
               e->val.invoke.name, countEXP(e->val.invoke.args), posOf(e));
}

/* A method named by a member ("o.m(1)" or o["m"](1)). */
static void checkMethod(Warner &w, EXP *e) {
  // Only a constant name can be looked up; a computed one, as in o[k](1), is passed over. The
  // object's type is not consulted: the name alone decides.
  const EXP *m = e->val.invokemethod.method;
  if (m == nullptr || m->kind != EXP_stringconst) return;
  auto f = w.functions.find(m->val.stringconst);
  if (f != w.functions.end() && f->second->method)
    checkCount(w, f->second, "Method", m->val.stringconst,
               countEXP(e->val.invokemethod.args), posOf(m));
}

/* An expression whose value nobody takes must do something: what still
** leaves a value then has no effect. */
static void checkEffect(Warner &w, EXP *e) {
  // Judges this one expression, not those chained behind it: callers with a list loop over it.
  if (leavesValue(e))
    reportWarningAt(w.C, posOf(e), WARN_unused_value,
                    "Expression has no effect: its value is not used");
}

// `target` marks the left side of an assignment: "x = 1" reads nothing, "x[i] = 1" reads both x
// and i.
static void warnLVALUE(Warner &w, LVALUE *l, bool target) {
  if (!target || l->index) markRead(w, l->name);
  warnEXP(w, l->index);
}

static void warnOneEXP(Warner &w, EXP *e) {
  switch (e->kind) {
    case EXP_null:
    case EXP_intconst:
    case EXP_boolconst:
    case EXP_floatconst:
    case EXP_stringconst: break;
    case EXP_uminus:
    case EXP_not: warnEXP(w, e->val.exp); break;
    case EXP_lvalue: warnLVALUE(w, e->val.lvalue, false); break;
    case EXP_assignment:
      warnEXP(w, e->val.assignment.right);
      warnLVALUE(w, e->val.assignment.lvalue, true);
      break;
    case EXP_cast: warnEXP(w, e->val.cast.exp); break;
    case EXP_invoke:
      checkInvoke(w, e);
      warnEXP(w, e->val.invoke.args);
      break;
    case EXP_new: warnEXP(w, e->val.invoke.args); break;
    case EXP_invokemethod:
      markRead(w, e->val.invokemethod.name);
      checkMethod(w, e);
      warnEXP(w, e->val.invokemethod.args);
      warnEXP(w, e->val.invokemethod.method);
      break;
    default:
      // For ((a + b) + c) the first callback gets a and the second each operator, of which it
      // walks only the right side, b and then c; walking the left side there would report its
      // warnings again.
      if (isBinaryEXP(e->kind))
        walkSpine(
            w.C, e, [&w](EXP *left) { warnEXP(w, left); },
            [&w](EXP *op) { warnEXP(w, op->val.binary.right); });
      break;
  }
}

// Follows the chain, so one call covers an argument list. Null ends the loop at once, so callers
// pass a missing index, condition or return value untested.
static void warnEXP(Warner &w, EXP *e) {
  for (; e; e = e->next) warnOneEXP(w, e);
}

/* The records of a split declaration share one initialiser: walk it once. */
static void warnDECL(Warner &w, DECL *d) {
  const EXP *walked = nullptr;
  for (; d; d = d->next) {
    // Comparing with the previous record is enough, as split records stand side by side: in "var
    // a, b = f(1, 2)" the call is checked once, not twice.
    if (d->initialization != walked) warnEXP(w, d->initialization);
    walked = d->initialization;
    switch (d->kind) {
      case DECL_formal: declare(w, d->name, d->pos, true); break;
      case DECL_variable:
        // Variables of another type kind are not collected and so never reported; their
        // initialisers are still walked.
        if (d->type->kind == TYPE_local)
          for (IDENTIFIER *i = d->identifiers; i; i = i->next)
            declare(w, i->name, i->pos, false);
        break;
      case DECL_simplevar: declare(w, d->name, d->pos, false); break;
    }
  }
}

static void warnFORINIT(Warner &w, FORINIT *f) {
  for (; f; f = f->next) {
    if (f->kind == FORINIT_decl) {
      warnDECL(w, f->val.decl);
    } else {
      for (EXP *e = f->val.exp; e; e = e->next) checkEffect(w, e);
      warnEXP(w, f->val.exp);
    }
  }
}

// Looks at the statement's own kind only: an `if` that returns in both branches does not count, so
// what follows it gets no warning.
static bool endsFlow(const STM *s) {
  return s->kind == STM_return || s->kind == STM_break ||
         s->kind == STM_continue;
}

/* The first statement after one that leaves the block is never reached;
** empty statements do not count. */
static void warnSEQUENCE(Warner &w, STM *s) {
  // `ended` tells whether the last non-empty statement left the block; `warned` keeps it to one
  // warning per sequence. In "return; ; f(); g();" the empty statement leaves `ended` set, f() is
  // reported and g() is not.
  bool ended = false, warned = false;
  auto one = [&](STM *x) {
    if (x && x->kind != STM_skip) {
      if (ended && !warned) {
        reportWarningAt(w.C, posOf(x), WARN_unreachable_code,
                        "Statement is never reached");
        warned = true;
      }
      ended = endsFlow(x);
    }
    // An unreached statement is walked all the same, so a variable read only there counts as read.
    warnSTM(w, x);
  };
  walkSpine(w.C, s, one, [&](STM *seq) { one(seq->val.sequence.second); });
}

static void warnSTM(Warner &w, STM *s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case STM_skip:
    case STM_break:
    case STM_continue: break;
    case STM_exp:
      checkEffect(w, s->val.exp);
      warnEXP(w, s->val.exp);
      break;
    case STM_return: warnEXP(w, s->val.exp); break;
    case STM_decl: warnDECL(w, s->val.decl); break;
    case STM_if:
      warnEXP(w, s->val.ifS.condition);
      warnSTM(w, s->val.ifS.body);
      break;
    case STM_ifelse:
      warnEXP(w, s->val.ifelseS.condition);
      warnSTM(w, s->val.ifelseS.thenpart);
      warnSTM(w, s->val.ifelseS.elsepart);
      break;
    case STM_while:
      warnEXP(w, s->val.whileS.condition);
      warnSTM(w, s->val.whileS.body);
      break;
    case STM_for:
      warnFORINIT(w, s->val.forS.inits);
      warnEXP(w, s->val.forS.condition);
      for (EXP *e = s->val.forS.updates; e; e = e->next) checkEffect(w, e);
      warnEXP(w, s->val.forS.updates);
      warnSTM(w, s->val.forS.body);
      break;
    case STM_sequence: warnSEQUENCE(w, s); break;
    case STM_scope: warnSTM(w, s->val.scope); break;
    case STM_switch:
      warnEXP(w, s->val.switchS.exp);
      // Each case body is walked on its own, so a break that ends one case does not make the next
      // one unreached.
      for (CASE *c = s->val.switchS.cases; c; c = c->next) {
        if (c->kind == CASE_normal) warnEXP(w, c->exp);
        warnSTM(w, c->body);
      }
      break;
  }
}

// The table must be set before the formals, or declare would drop them. It is null again
// afterwards, so top-level statements between two functions collect no locals.
static void warnBody(Warner &w, SymbolTable *table, DECL *formals, STM *body) {
  w.table = table;
  if (formals) warnDECL(w, formals);
  warnSTM(w, body);
  reportUnread(w);
  w.table = nullptr;
}

void warnSCRIPTCOLLECTION(Compiler *C, SCRIPTCOLLECTION *s) {
  Warner w;
  w.C = C;
  // A pass of its own, so that a call standing above the function's declaration is checked too. Of
  // two functions with one name, emplace keeps the first.
  for (TOPLEVEL *t = s->toplevels; t; t = t->next)
    if (t->kind == TOPLEVEL_function && t->val.function->symbols)
      w.functions.emplace(t->val.function->name, t->val.function);
  for (TOPLEVEL *t = s->toplevels; t; t = t->next) {
    switch (t->kind) {
      case TOPLEVEL_function: {
        FUNCTION *f = t->val.function;
        warnBody(w, f->symbols, f->formals, f->body);
        break;
      }
      case TOPLEVEL_stms: warnSTM(w, t->val.stms); break;
      case TOPLEVEL_event:
        warnBody(w, t->val.event->symbols, nullptr, t->val.event->body);
        break;
      case TOPLEVEL_external: break;
    }
  }
}
