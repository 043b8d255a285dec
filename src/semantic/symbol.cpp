/* symbol.cpp: the two symbol passes. The declaration pass (Declare) makes
** the tables, enters every declared name and checks each variable
** reference against the names entered so far, in source order. The
** resolution pass (Resolve) runs once every function is known and links
** calls and object creations to their SYMBOL. No statement opens a table:
** blocks and loops share their function's. */
#include "semantic/symbol.h"

#include <cstring>

#include "orvel/orvel.h"
#include "parser/walk.h"
#include "semantic/suggest.h"
#include "semantic/symtab.h"
#include "support/error.h"
#include "support/index.h"
#include "support/location.h"

// Reader and writer of the table word both ask here, so they agree on its place. Anything that is
// not a function gets X1, so only function and event nodes may come in.
static FieldWhere tableField(const Tree &T, NodeId n) {
  return kindOf<TOPLEVELKind>(T, n) == TOPLEVEL_function ? WHERE_X3 : WHERE_X1;
}

SymbolTable *tableOf(const Tree &T, NodeId n) {
  // The word is the table's index plus one, which leaves 0 to mean no table: the first table is
  // stored as 1 and read from tables[0].
  uint32_t t = fieldWord(T, n, tableField(T, n));
  return t ? T.tables[t - 1] : nullptr;
}

static void setTable(Tree &T, NodeId n, SymbolTable *table) {
  T.tables.push_back(table);
  // Taken after the push, the size is already the new table's index plus one.
  fieldWord(T, n, tableField(T, n)) = static_cast<uint32_t>(T.tables.size());
}

/* A declaration of several names is one per name, each with the whole
** initialiser, walked before its name is entered; the index takes the
** initialiser's uses from the first. */
template <typename Pass> WALK_APART static void eachName(Pass &p, NodeId d) {
  Compiler *C = p.C;
  NodeId init = DECL_variable_initialization(p.T, d);
  bool first = true;
  for (NodeId i : DECL_variable_identifiers(p.T, d)) {
    // In "var a, b = x;" the same x is walked once for a and again for b; muting the second walk
    // keeps the index from listing one use twice. The mute ends before declareName, which has to
    // record every name.
    if (C->index) IndexMute(C, init && !first);
    walk(C, init, p);
    if (C->index) IndexMute(C, false);
    p.declareName(i, d);
    first = false;
  }
}

/* After an error about a name: where the script declares it (a host
** name has no place). */
static void declaredNote(Compiler *C, const SYMBOL *s, const char *text) {
  if (s && s->pos != NOPOS) reportNote(C, s->pos, "note", "%s", text);
}

/* ---- declaration pass ---- */

namespace {

// table is the innermost scope: global between toplevels, a function's or handler's own while its
// children are walked. enter sets it and leave puts it back; since leave runs only after an enter
// that returned true, an enter that returns false must not have changed it.
struct Declare {
  Compiler *C;
  Tree &T;
  SymbolTable *global, *table;

  void statement(NodeId) {}

  WALK_APART SYMBOL *declare(NodeId n, uint32_t name, const char *what) {
    // Only the current table is asked, so a local may take the name of a global and hide it; two
    // equal names in one function clash even from different blocks.
    if (defSymbol(table, name)) {
      reportErrorAt(C, T.pos[n], T.line[n], "Duplicate declaration of %s '%s'",
                    what, nameText(T, name));
      declaredNote(C, getSymbol(table, name), "previous declaration is here");
      return nullptr;
    }
    SYMBOL *s = putSymbol(C, table, name, SYMBOL_variable);
    // A new record starts with NOPOS; without this line a later note could not point to the
    // declaration.
    s->pos = T.pos[n];
    return s;
  }

  /* A formal or a simplevar: one name, at its own node. */
  WALK_APART void declareOne(NodeId n, uint32_t name, const char *what,
                             int32_t kind, uint32_t end) {
    SYMBOL *s = declare(n, name, what);
    // A duplicate is indexed too, with a null symbol, because declare returns null for it.
    if (C->index) IndexDeclare(C, kind, nameText(T, name), T.pos[n], s, 0, end);
  }

  WALK_APART void declareName(NodeId i, NodeId d) {
    uint32_t name = IDENTIFIER_name_name(T, i);
    SYMBOL *s = declare(i, name, "variable");
    if (C->index)
      IndexDeclare(C, ORVEL_DECL_VARIABLE, nameText(T, name), T.pos[i], s,
                   declType(T, d), DECL_variable_end(T, d));
  }

  /* A duplicate gets no table and its body is not looked at. */
  WALK_APART bool function(NodeId f) {
    uint32_t name = TOPLEVEL_function_name(T, f);
    int32_t kind = TOPLEVEL_function_method(T, f) ? ORVEL_DECL_METHOD
                                                  : ORVEL_DECL_FUNCTION;
    // The global table already holds the host's names, so a function named like one of them is a
    // duplicate as well, and declaredNote then stays silent for want of a position.
    if (defSymbol(global, name)) {
      reportErrorAt(C, T.pos[f], T.line[f],
                    "Duplicate declaration of function '%s'", nameText(T, name));
      declaredNote(C, getSymbol(global, name), "previous declaration is here");
      if (C->index)
        IndexDeclare(C, kind, nameText(T, name), T.pos[f], nullptr, 0,
                     TOPLEVEL_function_end(T, f));
      // False makes the walk skip both the children and leave, so table still is global and no
      // index scope was opened.
      return false;
    }
    // The name goes in before the body is walked, so the body already sees its own function.
    SYMBOL *s = putSymbol(C, global, name, SYMBOL_function);
    s->pos = T.pos[f];
    if (C->index)
      IndexScope(C, IndexDeclare(C, kind, nameText(T, name), T.pos[f], s, 0,
                                 TOPLEVEL_function_end(T, f)));
    table = scopeSymbolTable(C, global);
    setTable(T, f, table);
    return true;
  }

  // A handler's name goes to the index but into no symbol table: no lookup finds it, and two
  // handlers of one name are not an error here.
  WALK_APART void event(NodeId e) {
    if (C->index)
      IndexScope(C, IndexDeclare(C, ORVEL_DECL_EVENT,
                                 nameText(T, TOPLEVEL_event_name(T, e)),
                                 T.pos[e], nullptr, 0, TOPLEVEL_event_end(T, e)));
    table = scopeSymbolTable(C, global);
    setTable(T, e, table);
  }

  WALK_APART void external(NodeId e) {
    uint32_t name = TOPLEVEL_external_name(T, e);
    SYMBOL *s = nullptr;
    if (defSymbol(global, name)) {
      reportErrorAt(C, T.pos[e], T.line[e],
                    "Duplicate declaration of function '%s'", nameText(T, name));
      declaredNote(C, getSymbol(global, name), "previous declaration is here");
    } else {
      // The external mark is what Resolve later turns into CALLEE_external.
      s = putExternalSymbol(C, global, name, SYMBOL_function);
      s->pos = T.pos[e];
    }
    if (!C->index) return;
    int32_t d = IndexDeclare(C, ORVEL_DECL_EXTERNAL, nameText(T, name),
                             T.pos[e], s, 0, TOPLEVEL_external_end(T, e));
    IndexExternal(C, d, nameText(T, TOPLEVEL_external_library(T, e)),
                  static_cast<int32_t>(TOPLEVEL_external_returntype(T, e)),
                  static_cast<int32_t>(TOPLEVEL_external_calltype(T, e)));
    for (uint32_t p : TOPLEVEL_external_params(T, e))
      IndexParameter(C, d, static_cast<int32_t>(p));
  }

  /* `use` tells the index a read from a write. */
  WALK_APART void use(NodeId e, uint32_t name, int32_t line, int32_t kind) {
    // The lookup sees only what has been entered so far: a global declared further down the script
    // is still undefined here, while an outer name is found through the parent link.
    SYMBOL *s = getSymbol(table, name);
    // The use is recorded before the checks, so the index also learns of names that are undefined
    // or of the wrong kind.
    if (C->index) IndexUse(C, kind, T.pos[e], nameLength(T, name), s);
    if (s == nullptr) {
      reportErrorAt(C, T.pos[e], line,
                    "Variable '%s' is referenced but not defined", nameText(T, name));
      suggestName(C, table, T.pos[e], name, SYMBOL_variable);
    } else if (s->kind != SYMBOL_variable) {
      reportErrorAt(C, T.pos[e], line, "Identifier '%s' is not a variable",
                    nameText(T, name));
      declaredNote(C, s, "declared here");
    }
  }

  template <uint8_t K> WALK_INLINE bool enter([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, function): return function(n);
      case NODE_KIND(TOPLEVEL, event): event(n); break;
      case NODE_KIND(TOPLEVEL, external): external(n); return false;
      case NODE_KIND(DECL, formal):
        declareOne(n, DECL_formal_name(T, n), "formal", ORVEL_DECL_FORMAL,
                   DECL_formal_end(T, n));
        break;
      // eachName walks the initialiser itself, so false keeps the walk from visiting it once more.
      case NODE_KIND(DECL, variable): eachName(*this, n); return false;
      case NODE_KIND(EXP, lvalue):
        use(n, EXP_lvalue_name(T, n), T.line[n], ORVEL_USE_READ);
        break;
      case NODE_KIND(EXP, assignment):
        use(n, EXP_assignment_name(T, n),
            static_cast<int32_t>(EXP_assignment_targetline(T, n)), ORVEL_USE_WRITE);
        // The target comes first, then the element index, then the right side, which is the order
        // in which errors and index uses appear. Having walked both children here, the case must
        // return false.
        walk(C, EXP_assignment_index(T, n), *this);
        walk(C, EXP_assignment_right(T, n), *this);
        return false;
    }
    return true;
  }

  /* The initialiser is walked before its variable is entered: in
  ** "var x = x;" the right side means an earlier x. */
  template <uint8_t K> WALK_INLINE void leave([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, function):
      case NODE_KIND(TOPLEVEL, event):
        // Without this, toplevel statements after a function would see its locals and declare
        // their own names in its table.
        table = global;
        if (C->index) IndexScope(C, -1);
        break;
      case NODE_KIND(DECL, simplevar):
        declareOne(n, DECL_simplevar_name(T, n), "variable", ORVEL_DECL_VARIABLE,
                   DECL_simplevar_end(T, n));
        break;
    }
  }
};

/* ---- resolution pass ---- */

struct Resolve {
  Compiler *C;
  Tree &T;
  SymbolTable *global, *table;

  void statement(NodeId) {}

  // eachName calls this after each walk of the initialiser; the names were entered by Declare, so
  // nothing is left to do.
  void declareName(NodeId, NodeId) {}

  /* A call or a new names a function; a failed lookup leaves it unresolved. */
  WALK_APART void call(NodeId e, const char *undefined, const char *notFunction) {
    bool isNew = kindOf<EXPKind>(T, e) == EXP_new;
    // Calls and object creations share this accessor and the callee word written below, so the two
    // kinds must keep the same layout for both.
    uint32_t name = EXP_invoke_name(T, e);
    // The search starts in the local table, so a local variable with a function's name hides it
    // and the call gets the notFunction error. Functions declared later in the script are found,
    // as Declare has finished.
    SYMBOL *s = getSymbol(table, name);
    if (C->index)
      IndexUse(C, isNew ? ORVEL_USE_NEW : ORVEL_USE_CALL, T.pos[e],
               nameLength(T, name), s);
    if (s == nullptr) {
      reportErrorAt(C, T.pos[e], T.line[e], undefined, nameText(T, name));
      suggestName(C, table, T.pos[e], name, SYMBOL_function);
    } else if (s->kind == SYMBOL_function) {
      // Host functions count as external too, since declareAll enters them with putExternalSymbol.
      // The warnings compare argument counts only for CALLEE_script.
      fieldWord(T, e, WHERE_X1) = s->external ? CALLEE_external : CALLEE_script;
    } else {
      reportErrorAt(C, T.pos[e], T.line[e], notFunction, nameText(T, name));
      declaredNote(C, s, "declared here");
    }
  }

  WALK_APART void receiver(NodeId e) {
    uint32_t name = EXP_invokemethod_name(T, e);
    SYMBOL *s = getSymbol(table, name);
    if (C->index) {
      IndexUse(C, ORVEL_USE_RECEIVER, T.pos[e], nameLength(T, name), s);
      NodeId m = EXP_invokemethod_method(T, e);
      // Only a constant member name can be indexed; a computed one is known first at run time.
      if (is(T, m, NODE_KIND(EXP, stringconst)))
        IndexMember(C, T.pos[m], nameText(T, EXP_stringconst_text(T, m)));
    }
    if (s == nullptr) {
      reportErrorAt(C, T.pos[e], T.line[e],
                    "Method is called for '%s' which is not defined",
                    nameText(T, name));
      suggestName(C, table, T.pos[e], name, SYMBOL_variable);
    } else if (s->kind != SYMBOL_variable) {
      reportErrorAt(C, T.pos[e], T.line[e],
                    "Trying to call method of a non-variable %s", nameText(T, name));
      declaredNote(C, s, "declared here");
    }
  }

  template <uint8_t K> WALK_INLINE bool enter([[maybe_unused]] NodeId n) {
    switch (K) {
      default: break;
      case NODE_KIND(TOPLEVEL, function):
      // For a duplicate function this is null, and its body is walked all the same: getSymbol
      // accepts a null table and finds nothing. As a duplicate is an error, that happens only in
      // the muted walk.
      case NODE_KIND(TOPLEVEL, event): table = tableOf(T, n); break;
      case NODE_KIND(TOPLEVEL, external): return false;
      // The initialiser is one subtree shared by all the names, so walking it again writes the
      // same callee into the same nodes.
      case NODE_KIND(DECL, variable): eachName(*this, n); return false;
      case NODE_KIND(EXP, invoke):
        call(n, "Function '%s' is referenced but not defined",
             "Trying to use variable %s as a function");
        break;
      case NODE_KIND(EXP, new):
        call(n, "Object '%s' is referenced but no constuctor is defined",
             "Trying to use variable %s as an object");
        break;
      case NODE_KIND(EXP, invokemethod): receiver(n); break;
    }
    return true;
  }

  template <uint8_t K> WALK_INLINE void leave(NodeId) {
    // The bits above the low five of a kind give its record, so this one test covers all toplevel
    // kinds; for those that never changed table it does nothing.
    if (K >> 5 == RECORD_TOPLEVEL) table = global;
  }
};

}  // namespace

static SymbolTable *declareAll(Compiler *C, NodeId root) {
  Tree &T = *C->tree;
  SymbolTable *global = initSymbolTable(C);
  // Host names go in before the script is walked, so script code can use them anywhere. Variables
  // come first: a name in both lists keeps its variable record, because putExternalSymbol returns
  // an existing one unchanged.
  for (OrvelName *n : {*C->vars, *C->funcs})
    for (; n; n = n->next) {
      uint32_t name = Intern(C, n->name, std::strlen(n->name));
      // The host's value serves directly as the symbol's kind.
      SYMBOL *s = putExternalSymbol(C, global, name, n->value);
      if (C->index)
        IndexDeclare(C,
                     n->value == SYMBOL_variable ? ORVEL_DECL_HOST_VARIABLE
                                                 : ORVEL_DECL_HOST_FUNCTION,
                     n->name, NOPOS, s);
    }
  // With table starting at global, variables declared outside functions and handlers land in the
  // global table.
  Declare d{C, T, global, global};
  walk(C, root, d);
  return global;
}

void symSCRIPTCOLLECTION(Compiler *C, NodeId root) {
  SymbolTable *global = declareAll(C, root);
  Resolve r{C, *C->tree, global, global};
  // Once Declare has reported an error, calls are not checked aloud.
  if (!errorCheck(C)) {
    walk(C, root, r);
  } else if (C->index) {
    /* An editor wants the calls resolved while a variable is undefined:
    ** for the index, the second pass runs and tells nothing. */
    C->errorsMuted = true;
    walk(C, root, r);
    // Muting must end here, or errors reported later in the compile would be lost.
    C->errorsMuted = false;
  }
  // With an index, one of the two walks above has run by now, so its uses are complete.
  if (C->index) IndexResolved(C);
}
