/* tree.cpp: constructors of the syntax tree records and the two list
** functions. Every constructor stamps the record with the current lineno. */
#include "tree.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "support/error.h"
#include "support/location.h"
#include "support/memory.h"

SCRIPTCOLLECTION *thescriptcollection = nullptr;
uint32_t treepos = NOPOS;

template <typename T, typename = void> struct HasPos : std::false_type {};
template <typename T>
struct HasPos<T, decltype(void(T::pos))> : std::true_type {};

template <typename T>
constexpr bool PosOf = std::is_same_v<T, STM> || std::is_same_v<T, EXP>;

uint32_t valBytes(const STM *, int32_t kind) {
  switch (kind) {
    case STM_exp:
    case STM_return: return sizeof(EXP *);
    case STM_decl: return sizeof(DECL *);
    case STM_if:
    case STM_while: return sizeof(STM::val.whileS);
    case STM_ifelse: return sizeof(STM::val.ifelseS);
    case STM_for: return sizeof(STM::val.forS);
    case STM_sequence: return sizeof(STM::val.sequence);
    case STM_scope: return sizeof(STM *);
    case STM_switch: return sizeof(STM::val.switchS);
    default: return 0; /* skip, break, continue */
  }
}

uint32_t valBytes(const EXP *, int32_t kind) {
  switch (kind) {
    case EXP_null: return 0;
    case EXP_intconst:
    case EXP_boolconst: return sizeof(int32_t);
    case EXP_floatconst: return sizeof(double);
    case EXP_stringconst: return sizeof(char *);
    case EXP_uminus:
    case EXP_not: return sizeof(EXP *);
    case EXP_lvalue: return sizeof(LVALUE *);
    case EXP_assignment: return sizeof(EXP::val.assignment);
    case EXP_invoke:
    case EXP_new: return sizeof(EXP::val.invoke);
    case EXP_invokemethod: return sizeof(EXP::val.invokemethod);
    case EXP_cast: return sizeof(EXP::val.cast);
    default: return sizeof(EXP::val.binary);
  }
}

/* A zeroed record of `size` bytes stamped with the current line and
** position: every field a later pass fills, and every next link, starts
** null. */
template <typename T>
static T *NEW(size_t size = sizeof(T), bool apart = false) {
  uint32_t n = static_cast<uint32_t>(size);
  T *r = static_cast<T *>(apart ? MallocApart(n) : Malloc(n));
  std::memset(r, 0, size);
  r->lineno = lineno;
  if constexpr (HasPos<T>::value) r->pos = treepos;
  return r;
}

template <typename T> static T *NEWK(int32_t kind) {
  size_t size = sizeof(T);
  bool apart = false;
  if constexpr (PosOf<T>) {
    size = posOffset<T>(kind) + sizeof(uint32_t);
    /* Every pass walks the long spines down from the top, one load
    ** waiting on the one before: with the spine's records side by side,
    ** each load finds its record in the cache line the one before it
    ** brought in. */
    apart = spineKind(static_cast<const T *>(nullptr), kind);
  }
  T *r = NEW<T>(size, apart);
  r->kind = kind;
  if constexpr (PosOf<T>) setPos(r, treepos);
  return r;
}

SCRIPTCOLLECTION *makeSCRIPTCOLLECTION(TOPLEVEL *toplevels) {
  SCRIPTCOLLECTION *s = NEW<SCRIPTCOLLECTION>();
  s->toplevels = toplevels;
  return s;
}

TOPLEVEL *makeTOPLEVELfunction(FUNCTION *function) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(TOPLEVEL_function);
  t->val.function = function;
  return t;
}

TOPLEVEL *makeTOPLEVELstms(STM *stms) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(TOPLEVEL_stms);
  t->val.stms = stms;
  return t;
}

TOPLEVEL *makeTOPLEVELevent(EVENT *event) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(TOPLEVEL_event);
  t->val.event = event;
  return t;
}

TOPLEVEL *makeTOPLEVELexternal(EXTERNAL *external) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(TOPLEVEL_external);
  t->val.external = external;
  return t;
}

FUNCTION *makeFUNCTION(char *name, DECL *formals, STM *body, int32_t method) {
  FUNCTION *f = NEW<FUNCTION>();
  f->name = name;
  f->formals = formals;
  f->body = body;
  f->method = method;
  return f;
}

EVENT *makeEVENT(char *name, STM *body) {
  EVENT *e = NEW<EVENT>();
  e->name = name;
  e->body = body;
  return e;
}

EXTERNAL *makeEXTERNAL(char *name, char *library, EXT_TYPE *returntype,
                       EXT_TYPE *params, CALL_TYPE *calltype) {
  EXTERNAL *e = NEW<EXTERNAL>();
  e->name = name;
  e->library = library;
  e->returntype = returntype;
  e->params = params;
  e->calltype = calltype;
  return e;
}

TYPE *makeTYPElocal() { return NEWK<TYPE>(TYPE_local); }
TYPE *makeTYPEglobal() { return NEWK<TYPE>(TYPE_global); }
TYPE *makeTYPEconst() { return NEWK<TYPE>(TYPE_const); }

EXT_TYPE *makeEXT_TYPEvoid() { return NEWK<EXT_TYPE>(EXT_TYPE_void); }
EXT_TYPE *makeEXT_TYPEbool() { return NEWK<EXT_TYPE>(EXT_TYPE_bool); }
EXT_TYPE *makeEXT_TYPElong() { return NEWK<EXT_TYPE>(EXT_TYPE_long); }
EXT_TYPE *makeEXT_TYPEbyte() { return NEWK<EXT_TYPE>(EXT_TYPE_byte); }
EXT_TYPE *makeEXT_TYPEstring() { return NEWK<EXT_TYPE>(EXT_TYPE_string); }
EXT_TYPE *makeEXT_TYPEfloat() { return NEWK<EXT_TYPE>(EXT_TYPE_float); }
EXT_TYPE *makeEXT_TYPEdouble() { return NEWK<EXT_TYPE>(EXT_TYPE_double); }
EXT_TYPE *makeEXT_TYPEmembuffer() { return NEWK<EXT_TYPE>(EXT_TYPE_membuffer); }

CALL_TYPE *makeCALL_TYPEstdcall() { return NEWK<CALL_TYPE>(CALL_TYPE_stdcall); }
CALL_TYPE *makeCALL_TYPEcdecl() { return NEWK<CALL_TYPE>(CALL_TYPE_cdecl); }
CALL_TYPE *makeCALL_TYPEthiscall() { return NEWK<CALL_TYPE>(CALL_TYPE_thiscall); }

DECL *makeDECLformal(char *name) {
  DECL *d = NEWK<DECL>(DECL_formal);
  d->type = makeTYPElocal();
  d->name = name;
  return d;
}

DECL *makeDECLvariable(TYPE *type, IDENTIFIER *identifiers,
                       EXP *initialization) {
  DECL *d = NEWK<DECL>(DECL_variable);
  d->type = type;
  d->identifiers = identifiers;
  d->initialization = initialization;
  return d;
}

DECL *makeDECLsimplevar(char *name, EXP *initialization) {
  DECL *d = NEWK<DECL>(DECL_simplevar);
  d->type = makeTYPElocal();
  d->name = name;
  d->initialization = initialization;
  return d;
}

FORINIT *makeFORINITdecl(DECL *decl) {
  FORINIT *f = NEWK<FORINIT>(FORINIT_decl);
  f->val.decl = decl;
  return f;
}

FORINIT *makeFORINITexp(EXP *exp) {
  FORINIT *f = NEWK<FORINIT>(FORINIT_exp);
  f->val.exp = exp;
  return f;
}

STM *makeSTMskip() { return NEWK<STM>(STM_skip); }
STM *makeSTMbreak() { return NEWK<STM>(STM_break); }
STM *makeSTMcontinue() { return NEWK<STM>(STM_continue); }

STM *makeSTMexp(EXP *exp) {
  STM *s = NEWK<STM>(STM_exp);
  s->val.exp = exp;
  return s;
}

STM *makeSTMdecl(DECL *decl) {
  STM *s = NEWK<STM>(STM_decl);
  s->val.decl = decl;
  return s;
}

STM *makeSTMreturn(EXP *exp) {
  STM *s = NEWK<STM>(STM_return);
  s->val.exp = exp;
  return s;
}

STM *makeSTMif(EXP *condition, STM *body) {
  STM *s = NEWK<STM>(STM_if);
  s->val.ifS.condition = condition;
  s->val.ifS.body = body;
  return s;
}

STM *makeSTMifelse(EXP *condition, STM *thenpart, STM *elsepart) {
  STM *s = NEWK<STM>(STM_ifelse);
  s->val.ifelseS.condition = condition;
  s->val.ifelseS.thenpart = thenpart;
  s->val.ifelseS.elsepart = elsepart;
  return s;
}

STM *makeSTMwhile(EXP *condition, STM *body) {
  STM *s = NEWK<STM>(STM_while);
  s->val.whileS.condition = condition;
  s->val.whileS.body = body;
  return s;
}

STM *makeSTMfor(FORINIT *inits, EXP *condition, EXP *updates, STM *body) {
  STM *s = NEWK<STM>(STM_for);
  s->val.forS.inits = inits;
  s->val.forS.condition = condition;
  s->val.forS.updates = updates;
  s->val.forS.body = body;
  return s;
}

STM *makeSTMsequence(STM *first, STM *second) {
  STM *s = NEWK<STM>(STM_sequence);
  s->val.sequence.first = first;
  s->val.sequence.second = second;
  return s;
}

STM *makeSTMscope(STM *body) {
  STM *s = NEWK<STM>(STM_scope);
  s->val.scope = body;
  return s;
}

STM *makeSTMswitch(EXP *exp, CASE *cases) {
  STM *s = NEWK<STM>(STM_switch);
  s->val.switchS.exp = exp;
  s->val.switchS.cases = cases;
  return s;
}

CASE *makeCASEnormal(EXP *exp, STM *body) {
  CASE *c = NEWK<CASE>(CASE_normal);
  c->exp = exp;
  c->body = body;
  return c;
}

CASE *makeCASEdefault(STM *body) {
  CASE *c = NEWK<CASE>(CASE_default);
  c->body = body;
  return c;
}

IDENTIFIER *makeIDENTIFIER(char *name) {
  IDENTIFIER *i = NEW<IDENTIFIER>();
  i->name = name;
  return i;
}

EXP *makeEXPnull() { return NEWK<EXP>(EXP_null); }

EXP *makeEXPintconst(int32_t intconst) {
  EXP *e = NEWK<EXP>(EXP_intconst);
  e->val.intconst = intconst;
  return e;
}

EXP *makeEXPboolconst(int32_t boolconst) {
  EXP *e = NEWK<EXP>(EXP_boolconst);
  e->val.boolconst = boolconst;
  return e;
}

EXP *makeEXPfloatconst(double floatconst) {
  EXP *e = NEWK<EXP>(EXP_floatconst);
  e->val.floatconst = floatconst;
  return e;
}

EXP *makeEXPstringconst(char *stringconst) {
  EXP *e = NEWK<EXP>(EXP_stringconst);
  e->val.stringconst = stringconst;
  return e;
}

EXP *makeEXPuminus(EXP *exp) {
  EXP *e = NEWK<EXP>(EXP_uminus);
  e->val.exp = exp;
  return e;
}

EXP *makeEXPnot(EXP *exp) {
  EXP *e = NEWK<EXP>(EXP_not);
  e->val.exp = exp;
  return e;
}

EXP *makeEXPlvalue(LVALUE *lvalue) {
  EXP *e = NEWK<EXP>(EXP_lvalue);
  e->val.lvalue = lvalue;
  return e;
}

EXP *makeEXPassignment(LVALUE *lvalue, EXP *right) {
  EXP *e = NEWK<EXP>(EXP_assignment);
  e->val.assignment.lvalue = lvalue;
  e->val.assignment.right = right;
  return e;
}

static EXP *makeEXPbinary(int32_t kind, EXP *left, EXP *right) {
  EXP *e = NEWK<EXP>(kind);
  e->val.binary.left = left;
  e->val.binary.right = right;
  return e;
}

EXP *makeEXPequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_equals, left, right);
}

EXP *makeEXPnequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_nequals, left, right);
}

EXP *makeEXPstrictequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_strictequals, left, right);
}

EXP *makeEXPstrictnequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_strictnequals, left, right);
}

EXP *makeEXPless(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_less, left, right);
}

EXP *makeEXPgreater(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_greater, left, right);
}

EXP *makeEXPlequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_lequals, left, right);
}

EXP *makeEXPgequals(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_gequals, left, right);
}

EXP *makeEXPplus(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_plus, left, right);
}

EXP *makeEXPminus(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_minus, left, right);
}

EXP *makeEXPmult(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_mult, left, right);
}

EXP *makeEXPdiv(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_div, left, right);
}

EXP *makeEXPmodulo(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_modulo, left, right);
}

EXP *makeEXPand(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_and, left, right);
}

EXP *makeEXPor(EXP *left, EXP *right) {
  return makeEXPbinary(EXP_or, left, right);
}

EXP *makeEXPinvoke(char *name, EXP *args) {
  EXP *e = NEWK<EXP>(EXP_invoke);
  e->val.invoke.name = name;
  e->val.invoke.args = swapArguments(args);
  return e;
}

EXP *makeEXPinvokemethod(char *name, EXP *method, EXP *args) {
  EXP *e = NEWK<EXP>(EXP_invokemethod);
  e->val.invokemethod.name = name;
  e->val.invokemethod.method = method;
  e->val.invokemethod.args = swapArguments(args);
  return e;
}

EXP *makeEXPcast(TYPE *type, EXP *exp) {
  EXP *e = NEWK<EXP>(EXP_cast);
  e->val.cast.type = type;
  e->val.cast.exp = exp;
  return e;
}

EXP *makeEXPnew(char *name, EXP *args) {
  EXP *e = NEWK<EXP>(EXP_new);
  e->val.invoke.name = name;
  e->val.invoke.args = swapArguments(args);
  return e;
}

LVALUE *makeLVALUEid(char *name, char *member) {
  LVALUE *l = NEW<LVALUE>();
  l->name = name;
  l->index = member ? makeEXPstringconst(member) : nullptr;
  return l;
}

LVALUE *makeLVALUEexp(char *name, EXP *index) {
  LVALUE *l = NEW<LVALUE>();
  l->name = name;
  l->index = index;
  return l;
}

EXP *swapArguments(EXP *args) {
  EXP *reversed = nullptr;
  while (args) {
    EXP *next = args->next;
    args->next = reversed;
    reversed = args;
    args = next;
  }
  return reversed;
}

void addDefaultCase(CASE *cases, CASE *defaultcase) {
  while (cases->next) cases = cases->next;
  cases->next = defaultcase;
}
