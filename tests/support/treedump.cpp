/*
 * Turns a syntax tree into one line of text by recursive descent, with each record method
 * appending to a single output string. A method writes its tag first, then any value, then its
 * children between open and close, so the text nests as the tree does. Children that may be null
 * go through opt, while the others are followed directly and must be present.
 */
#include "treedump.h"

#include <cstdio>
#include <string>

namespace {

struct Dump {
  bool lines;
  std::string out;

  void tag(const char *kind, int32_t line) {
    out += kind;
    if (lines) out += "@" + std::to_string(line);
  }
  void value(const std::string &v) { out += ":" + v; }
  void open() { out += "("; }
  void sep() { out += " "; }
  void close() { out += ")"; }
  void none() { out += "-"; }

  // Works for any record with a next link; the callback prints one element. A null list gives
  // "[]", unlike a null single child, which gives "-".
  template <typename T, typename F> void list(const T *p, F each) {
    out += "[";
    for (bool first = true; p; p = p->next, first = false) {
      if (!first) sep();
      each(p);
    }
    out += "]";
  }

  void type(const TYPE *t) {
    tag(kindName(t->kind), t->lineno);
  }

  void extType(const EXT_TYPE *t) {
    tag(kindName(t->kind), t->lineno);
  }

  void callType(const CALL_TYPE *c) {
    tag(kindName(c->kind), c->lineno);
  }

  // The index is left out altogether when null, with no "-" in its place, so a plain name and an
  // indexed one differ by the parentheses.
  void lvalue(const LVALUE *l) {
    tag("lv", l->lineno);
    value(l->name);
    if (l->index) { open(); exp(l->index); close(); }
  }

  void decl(const DECL *d) {
    switch (d->kind) {
      case DECL_formal:
        tag("formal", d->lineno); value(d->name);
        open(); type(d->type); close();
        break;
      case DECL_variable:
        tag("variable", d->lineno);
        open(); type(d->type); sep();
        // One declaration can hold several identifiers that share its type and a single
        // initializer: "variable(TYPE [id:a id:b] -)" when nothing is assigned.
        list(d->identifiers, [this](const IDENTIFIER *i) {
          tag("id", i->lineno); value(i->name);
        });
        sep(); opt(d->initialization); close();
        break;
      case DECL_simplevar:
        tag("simplevar", d->lineno); value(d->name);
        open(); type(d->type); sep(); opt(d->initialization); close();
        break;
    }
  }

  // The overloads let callers pass either an expression or a statement; exp and stm themselves
  // dereference their argument at once.
  void opt(const EXP *e) { if (e) exp(e); else none(); }
  void opt(const STM *s) { if (s) stm(s); else none(); }

  // Expressions are chained by their own next link, so this prints call arguments and the update
  // list of a for loop alike. exp never follows next, which keeps siblings from being printed
  // twice.
  void args(const EXP *e) { list(e, [this](const EXP *a) { exp(a); }); }

  void exp(const EXP *e) {
    tag(kindName(e->kind), e->lineno);
    char number[64];
    switch (e->kind) {
      case EXP_null: break;
      case EXP_intconst: value(std::to_string(e->val.intconst)); break;
      case EXP_boolconst: value(std::to_string(e->val.boolconst)); break;
      case EXP_floatconst:
        // %g keeps six significant digits and drops trailing zeros, so 1.0 prints as "1" and only
        // the tag tells it from an integer. Constants that differ beyond the sixth digit look the
        // same.
        std::snprintf(number, sizeof number, "%g", e->val.floatconst);
        value(number);
        break;
      case EXP_stringconst:
        // The text goes between the quotes as it is, without escaping.
        value("\"" + std::string(e->val.stringconst) + "\"");
        break;
      case EXP_uminus: case EXP_not:
        open(); exp(e->val.exp); close();
        break;
      case EXP_lvalue:
        open(); lvalue(e->val.lvalue); close();
        break;
      case EXP_assignment:
        open(); lvalue(e->val.assignment.lvalue); sep();
        exp(e->val.assignment.right); close();
        break;
      case EXP_invoke: case EXP_new:
        value(e->val.invoke.name); args(e->val.invoke.args);
        break;
      case EXP_invokemethod:
        value(e->val.invokemethod.name);
        // The expression in `method` comes first and the argument list second, both inside
        // parentheses; a plain invoke has its list directly after the name.
        open(); exp(e->val.invokemethod.method); sep();
        args(e->val.invokemethod.args); close();
        break;
      case EXP_cast:
        open(); type(e->val.cast.type); sep(); exp(e->val.cast.exp); close();
        break;
      CASE_BINARY_EXP
        open(); exp(e->val.binary.left); sep(); exp(e->val.binary.right);
        close();
        break;
    }
  }

  void forinit(const FORINIT *f) {
    if (f->kind == FORINIT_decl) {
      tag("fdecl", f->lineno); open(); decl(f->val.decl); close();
    } else {
      tag("fexp", f->lineno); open(); exp(f->val.exp); close();
    }
  }

  // Both branches open a parenthesis and share the close at the end. A default has no expression,
  // so its body is the only child, and an empty body shows as "-".
  void kase(const CASE *c) {
    if (c->kind == CASE_normal) {
      tag("case", c->lineno); open(); exp(c->exp); sep(); opt(c->body);
    } else {
      tag("default", c->lineno); open(); opt(c->body);
    }
    close();
  }

  void stm(const STM *s) {
    tag(kindName(s->kind), s->lineno);
    switch (s->kind) {
      case STM_skip: case STM_break: case STM_continue: break;
      // The two kinds share val.exp; opt is needed because a return without a value has a null
      // one.
      case STM_exp: case STM_return:
        open(); opt(s->val.exp); close();
        break;
      case STM_decl:
        open(); decl(s->val.decl); close();
        break;
      case STM_if:
        open(); exp(s->val.ifS.condition); sep(); opt(s->val.ifS.body);
        close();
        break;
      case STM_ifelse:
        open(); exp(s->val.ifelseS.condition); sep();
        opt(s->val.ifelseS.thenpart); sep(); opt(s->val.ifelseS.elsepart);
        close();
        break;
      case STM_while:
        open(); exp(s->val.whileS.condition); sep(); opt(s->val.whileS.body);
        close();
        break;
      case STM_for:
        open();
        // All four parts are printed even when absent, so their positions stay fixed: a loop with
        // none of them gives "([] - [] -)".
        list(s->val.forS.inits, [this](const FORINIT *f) { forinit(f); });
        sep(); opt(s->val.forS.condition); sep(); args(s->val.forS.updates);
        sep(); opt(s->val.forS.body); close();
        break;
      case STM_sequence:
        // The nesting is kept and not flattened, so a left-leaning a, b, c shows as ((a b) c) and
        // a tree leaning right gives a different text.
        open(); opt(s->val.sequence.first); sep();
        opt(s->val.sequence.second); close();
        break;
      case STM_scope:
        open(); opt(s->val.scope); close();
        break;
      case STM_switch:
        open(); exp(s->val.switchS.exp); sep();
        list(s->val.switchS.cases, [this](const CASE *c) { kase(c); });
        close();
        break;
    }
  }

  void function(const FUNCTION *f) {
    tag(f->method ? "method" : "function", f->lineno);
    value(f->name);
    list(f->formals, [this](const DECL *d) { decl(d); });
    // A function f without formals or body gives "function:f[](-)".
    open(); opt(f->body); close();
  }

  void external(const EXTERNAL *x) {
    tag("external", x->lineno);
    value(x->name); value(x->library);
    open(); callType(x->calltype); sep(); extType(x->returntype); sep();
    list(x->params, [this](const EXT_TYPE *t) { extType(t); });
    close();
  }

  void toplevel(const TOPLEVEL *t) {
    // The wrapper's own kind and line are printed around the record it holds, since the two can
    // carry different lines.
    tag(kindName(t->kind), t->lineno);
    open();
    switch (t->kind) {
      case TOPLEVEL_function: function(t->val.function); break;
      case TOPLEVEL_stms: stm(t->val.stms); break;
      case TOPLEVEL_event:
        tag("on", t->val.event->lineno); value(t->val.event->name);
        open(); opt(t->val.event->body); close();
        break;
      case TOPLEVEL_external: external(t->val.external); break;
    }
    close();
  }
};

}  // namespace

std::string dumpTree(const SCRIPTCOLLECTION *root, bool lines) {
  // A null root gives "null", while a root without any toplevels gives "root[]".
  if (root == nullptr) return "null";
  Dump d{lines, ""};
  d.tag("root", root->lineno);
  d.list(root->toplevels, [&d](const TOPLEVEL *t) { d.toplevel(t); });
  return d.out;
}
