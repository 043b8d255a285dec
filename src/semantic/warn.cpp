/* warn.cpp: the warnings of the resolved tree, in one walk in source
** order: statements whose value is dropped with no effect, statements
** after return, break or continue, calls of script functions and methods
** with another number of arguments than declared, and, at the end of each
** function and handler, its locals and formals that are never read. A
** plain assignment to a variable does not read it; an assignment to an
** element of it does. */
#include "semantic/warn.h"

#include <unordered_map>
#include <vector>

#include "parser/walk.h"
#include "semantic/symbol.h"
#include "semantic/symtab.h"
#include "support/error.h"
#include "support/warning.h"

namespace {

struct Local {
  SYMBOL *symbol;
  uint32_t pos;
  bool formal;
};

struct Warner {
  Compiler *C;
  const Tree &T;
  std::unordered_map<uint32_t, NodeId> functions; /* by name: the declared ones */
  SymbolTable *table = nullptr; /* the function's or handler's; null above */
  std::vector<Local> locals; /* in order of declaration */

  WALK_APART void markRead(uint32_t name) {
    if (table == nullptr) return;
    if (SYMBOL *s = getSymbol(table, name)) s->read = true;
  }

  WALK_APART void declare(uint32_t name, uint32_t pos, bool formal) {
    if (table == nullptr) return;
    if (SYMBOL *s = getSymbol(table, name)) locals.push_back({s, pos, formal});
  }

  WALK_APART void reportUnread() {
    for (const Local &l : locals)
      if (!l.symbol->read)
        reportWarningAt(C, l.pos, WARN_unused_variable, "%s '%s' is never read",
                        l.formal ? "Formal" : "Variable", l.symbol->name);
    locals.clear();
  }

  WALK_APART void checkCount(NodeId f, const char *what, uint32_t name, uint32_t given,
                  uint32_t pos) {
    uint32_t declared = TOPLEVEL_function_formals(T, f).size();
    if (given == declared) return;
    reportWarningAt(C, pos, WARN_argument_count,
                    "%s '%s' takes %d argument%s but is given %d", what,
                    nameText(T, name), static_cast<int>(declared),
                    declared == 1 ? "" : "s", static_cast<int>(given));
    reportNote(C, T.pos[f], "note", "%s", "declared here");
  }

  WALK_APART void checkInvoke(NodeId e) {
    if (EXP_invoke_callee(T, e) != CALLEE_script) return;
    uint32_t name = EXP_invoke_name(T, e);
    auto f = functions.find(name);
    if (f != functions.end())
      checkCount(f->second,
                 TOPLEVEL_function_method(T, f->second) ? "Method" : "Function",
                 name, EXP_invoke_args(T, e).size(), T.pos[e]);
  }

  /* A method named by a member ("o.m(1)" or o["m"](1)). */
  WALK_APART void checkMethod(NodeId e) {
    NodeId m = EXP_invokemethod_method(T, e);
    if (!is(T, m, NODE_KIND(EXP, stringconst))) return;
    uint32_t name = EXP_stringconst_text(T, m);
    auto f = functions.find(name);
    if (f != functions.end() && TOPLEVEL_function_method(T, f->second))
      checkCount(f->second, "Method", name, EXP_invokemethod_args(T, e).size(),
                 T.pos[m]);
  }

  /* An expression whose value nobody takes must do something: what still
  ** leaves a value then has no effect. */
  WALK_APART void checkEffect(NodeId e) {
    if (leavesValue(T, e))
      reportWarningAt(C, T.pos[e], WARN_unused_value,
                      "Expression has no effect: its value is not used");
  }

  /* An expression standing as a statement drops its value. */
  void statement(NodeId s) {
    if (recordOf(T, s) == RECORD_EXP) checkEffect(s);
  }

  /* The first statement after one that leaves the block is never reached;
  ** empty statements do not count. */
  WALK_APART void statements(List stms) {
    bool ended = false, warned = false;
    for (NodeId x : stms) {
      if (!is(T, x, NODE_KIND(STM, skip))) {
        if (ended && !warned) {
          reportWarningAt(C, T.pos[x], WARN_unreachable_code,
                          "Statement is never reached");
          warned = true;
        }
        ended = is(T, x, NODE_KIND(STM, return)) ||
                is(T, x, NODE_KIND(STM, break)) ||
                is(T, x, NODE_KIND(STM, continue));
      }
      statement(x);
      walk(C, x, *this);
    }
  }

  /* Initialisers and updates are effects checked each before its walk,
  ** the updates all before theirs. */
  WALK_APART void forLoop(NodeId s) {
    for (NodeId i : STM_for_inits(T, s)) {
      if (recordOf(T, i) == RECORD_EXP) checkEffect(i);
      walk(C, i, *this);
    }
    walk(C, STM_for_condition(T, s), *this);
    List updates = STM_for_updates(T, s);
    for (NodeId u : updates) checkEffect(u);
    walkList(C, updates, *this);
    walkStatements(C, STM_for_body(T, s), *this);
  }

  WALK_APART void body(NodeId f, List formals, List stms) {
    table = tableOf(T, f);
    walkList(C, formals, *this);
    statements(stms);
    reportUnread();
    table = nullptr;
  }

  template <uint8_t K> WALK_INLINE bool enter([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, function):
        body(n, TOPLEVEL_function_formals(T, n), TOPLEVEL_function_body(T, n));
        return false;
      case NODE_KIND(TOPLEVEL, event): {
        NodeId b = TOPLEVEL_event_body(T, n);
        table = tableOf(T, n);
        statements({&b, 1});
        reportUnread();
        table = nullptr;
        return false;
      }
      case NODE_KIND(TOPLEVEL, stms): statements(TOPLEVEL_stms_stms(T, n)); return false;
      case NODE_KIND(TOPLEVEL, external): return false;
      case NODE_KIND(STM, scope): statements(STM_scope_body(T, n)); return false;
      case NODE_KIND(CASE, normal):
        walk(C, CASE_normal_exp(T, n), *this);
        statements(CASE_normal_body(T, n));
        return false;
      case NODE_KIND(CASE, default): statements(CASE_default_body(T, n)); return false;
      case NODE_KIND(STM, for): forLoop(n); return false;
      case NODE_KIND(EXP, lvalue): markRead(EXP_lvalue_name(T, n)); break;
      case NODE_KIND(EXP, assignment):
        if (EXP_assignment_index(T, n)) markRead(EXP_assignment_name(T, n));
        break;
      case NODE_KIND(EXP, invoke): checkInvoke(n); break;
      case NODE_KIND(EXP, invokemethod):
        markRead(EXP_invokemethod_name(T, n));
        checkMethod(n);
        break;
    }
    return true;
  }

  /* A declaration's initialiser is walked before its names are declared. */
  template <uint8_t K> WALK_INLINE void leave([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(DECL, formal): declare(DECL_formal_name(T, n), T.pos[n], true); break;
      case NODE_KIND(DECL, variable):
        if (declType(T, n) == TYPE_local)
          for (NodeId i : DECL_variable_identifiers(T, n))
            declare(IDENTIFIER_name_name(T, i), T.pos[i], false);
        break;
      case NODE_KIND(DECL, simplevar):
        declare(DECL_simplevar_name(T, n), T.pos[n], false);
        break;
    }
  }
};

}  // namespace

void warnSCRIPTCOLLECTION(Compiler *C, NodeId root) {
  Warner w{C, *C->tree, {}, nullptr, {}};
  const Tree &T = *C->tree;
  for (NodeId t : SCRIPTCOLLECTION_root_toplevels(T, root))
    if (is(T, t, NODE_KIND(TOPLEVEL, function)) && tableOf(T, t))
      w.functions.emplace(TOPLEVEL_function_name(T, t), t);
  walk(C, root, w);
}
