#include "treedump.h"

#include <cstdio>
#include <string>

namespace {

struct Dump {
  const Tree &T;
  bool lines;
  std::string out;

  void tag(const char *kind, int32_t line) {
    out += kind;
    if (lines) out += "@" + std::to_string(line);
  }
  void value(const std::string &v) { out += ":" + v; }
  void name(uint32_t id) { value(nameText(T, id)); }
  void open() { out += "("; }
  void sep() { out += " "; }
  void close() { out += ")"; }
  void none() { out += "-"; }

  template <typename F> void list(List items, F each) {
    out += "[";
    for (uint32_t i = 0; i < items.size(); i++) {
      if (i) sep();
      each(items.items[i]);
    }
    out += "]";
  }

  void stms(List items) {
    if (items.empty()) none();
    for (uint32_t i = 0; i < items.size(); i++) {
      if (i) sep();
      stm(items.items[i]);
    }
  }

  /* A branch or loop body, a scope of the statement's line. */
  void scope(List body, int32_t line) {
    tag("scope", line); open(); stms(body); close();
  }

  void lvalue(uint32_t id, NodeId index, int32_t line) {
    tag("lv", line);
    name(id);
    if (index) { open(); exp(index); close(); }
  }

  void decl(NodeId d) {
    switch (kindOf<DECLKind>(T, d)) {
      case DECL_formal:
        tag("formal", T.line[d]); name(DECL_formal_name(T, d));
        open(); tag("local", declTypeLine(T, d)); close();
        break;
      case DECL_variable:
        tag("variable", T.line[d]);
        open(); tag(kindName(declType(T, d)), declTypeLine(T, d)); sep();
        list(DECL_variable_identifiers(T, d), [this](NodeId i) {
          tag("id", T.line[i]); name(IDENTIFIER_name_name(T, i));
        });
        sep(); opt(DECL_variable_initialization(T, d)); close();
        break;
      case DECL_simplevar:
        tag("simplevar", T.line[d]); name(DECL_simplevar_name(T, d));
        open(); tag("local", declTypeLine(T, d)); sep();
        opt(DECL_simplevar_initialization(T, d)); close();
        break;
    }
  }

  void opt(NodeId e) { if (e) exp(e); else none(); }

  void args(List e) { list(e, [this](NodeId a) { exp(a); }); }

  void exp(NodeId e) {
    EXPKind k = kindOf<EXPKind>(T, e);
    tag(kindName(k), T.line[e]);
    char number[64];
    switch (k) {
      case EXP_null: break;
      case EXP_intconst:
        value(std::to_string(static_cast<int32_t>(EXP_intconst_value(T, e))));
        break;
      case EXP_boolconst: value(std::to_string(EXP_boolconst_value(T, e))); break;
      case EXP_floatconst:
        std::snprintf(number, sizeof number, "%g", floatValue(T, e));
        value(number);
        break;
      case EXP_stringconst:
        value("\"" + std::string(nameText(T, EXP_stringconst_text(T, e))) + "\"");
        break;
      case EXP_uminus: open(); exp(EXP_uminus_exp(T, e)); close(); break;
      case EXP_not: open(); exp(EXP_not_exp(T, e)); close(); break;
      case EXP_lvalue:
        open(); lvalue(EXP_lvalue_name(T, e), EXP_lvalue_index(T, e), T.line[e]);
        close();
        break;
      case EXP_assignment:
        open();
        lvalue(EXP_assignment_name(T, e), EXP_assignment_index(T, e),
               static_cast<int32_t>(EXP_assignment_targetline(T, e)));
        sep(); exp(EXP_assignment_right(T, e)); close();
        break;
      case EXP_invoke:
        name(EXP_invoke_name(T, e)); args(EXP_invoke_args(T, e));
        break;
      case EXP_new:
        name(EXP_new_name(T, e)); args(EXP_new_args(T, e));
        break;
      case EXP_invokemethod:
        name(EXP_invokemethod_name(T, e));
        open(); exp(EXP_invokemethod_method(T, e)); sep();
        args(EXP_invokemethod_args(T, e)); close();
        break;
      case EXP_cast:
        open(); tag(kindName(static_cast<TYPEKind>(EXP_cast_type(T, e))), T.line[e]);
        sep(); exp(EXP_cast_exp(T, e)); close();
        break;
      CASE_BINARY_EXP
        open(); exp(T.a[e]); sep(); exp(T.b[e]); close();
        break;
    }
  }

  void forinit(NodeId f) {
    if (recordOf(T, f) == RECORD_DECL) {
      tag("fdecl", T.line[f]); open(); decl(f); close();
    } else {
      tag("fexp", T.line[f]); open(); exp(f); close();
    }
  }

  void kase(NodeId c) {
    if (kindOf<CASEKind>(T, c) == CASE_normal) {
      tag("case", T.line[c]); open(); exp(CASE_normal_exp(T, c)); sep();
      stms(CASE_normal_body(T, c));
    } else {
      tag("default", T.line[c]); open(); stms(CASE_default_body(T, c));
    }
    close();
  }

  /* An expression or a declaration standing as a statement shows as one
  ** of the statement's kind exp or decl, with its own line. */
  void stm(NodeId s) {
    if (recordOf(T, s) == RECORD_EXP) {
      tag("exp", T.line[s]); open(); exp(s); close();
      return;
    }
    if (recordOf(T, s) == RECORD_DECL) {
      tag("decl", T.line[s]); open(); decl(s); close();
      return;
    }
    STMKind k = kindOf<STMKind>(T, s);
    tag(kindName(k), T.line[s]);
    switch (k) {
      case STM_skip: case STM_break: case STM_continue: break;
      case STM_return: open(); opt(STM_return_exp(T, s)); close(); break;
      case STM_if:
        open(); exp(STM_if_condition(T, s)); sep();
        scope(STM_if_body(T, s), T.line[s]);
        close();
        break;
      case STM_ifelse:
        open(); exp(STM_ifelse_condition(T, s)); sep();
        scope(STM_ifelse_thenpart(T, s), T.line[s]); sep();
        scope(STM_ifelse_elsepart(T, s), T.line[s]);
        close();
        break;
      case STM_while:
        open(); exp(STM_while_condition(T, s)); sep(); stm(STM_while_body(T, s));
        close();
        break;
      case STM_for:
        open();
        list(STM_for_inits(T, s), [this](NodeId f) { forinit(f); });
        sep(); opt(STM_for_condition(T, s)); sep(); args(STM_for_updates(T, s));
        sep(); scope(STM_for_body(T, s), T.line[s]); close();
        break;
      case STM_scope: open(); stms(STM_scope_body(T, s)); close(); break;
      case STM_switch:
        open(); exp(STM_switch_exp(T, s)); sep();
        list(STM_switch_cases(T, s), [this](NodeId c) { kase(c); });
        close();
        break;
    }
  }

  void function(NodeId f) {
    tag(TOPLEVEL_function_method(T, f) ? "method" : "function", T.line[f]);
    name(TOPLEVEL_function_name(T, f));
    list(TOPLEVEL_function_formals(T, f), [this](NodeId d) { decl(d); });
    open(); stms(TOPLEVEL_function_body(T, f)); close();
  }

  void external(NodeId x) {
    int32_t line = T.line[x];
    tag("external", line);
    name(TOPLEVEL_external_name(T, x)); name(TOPLEVEL_external_library(T, x));
    open();
    tag(kindName(static_cast<CALL_TYPEKind>(TOPLEVEL_external_calltype(T, x))), line);
    sep();
    tag(kindName(static_cast<EXT_TYPEKind>(TOPLEVEL_external_returntype(T, x))), line);
    sep();
    list(TOPLEVEL_external_params(T, x), [this, line](uint32_t p) {
      tag(kindName(static_cast<EXT_TYPEKind>(p)), line);
    });
    close();
  }

  void toplevel(NodeId t) {
    TOPLEVELKind k = kindOf<TOPLEVELKind>(T, t);
    tag(kindName(k), T.line[t]);
    open();
    switch (k) {
      case TOPLEVEL_function: function(t); break;
      case TOPLEVEL_stms: stms(TOPLEVEL_stms_stms(T, t)); break;
      case TOPLEVEL_event:
        tag("on", T.line[t]); name(TOPLEVEL_event_name(T, t));
        open(); stm(TOPLEVEL_event_body(T, t)); close();
        break;
      case TOPLEVEL_external: external(t); break;
    }
    close();
  }
};

}  // namespace

std::string dumpTree(const Tree &T, bool lines) {
  if (T.root == 0) return "null";
  Dump d{T, lines, ""};
  d.tag("root", T.line[T.root]);
  d.list(SCRIPTCOLLECTION_root_toplevels(T, T.root),
         [&d](NodeId t) { d.toplevel(t); });
  return d.out;
}
