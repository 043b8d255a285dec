/* tree.cpp: constructors of the syntax tree records and the two list
** functions. Every constructor stamps the record with the current lineno. */
#include "tree.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "support/error.h"
#include "support/location.h"
#include "support/memory.h"

// Builds the tree bottom-up: a constructor takes finished children, gets a zeroed record from
// C->arena and stores the pointers it was handed without copying what they point at. Records with
// a kind come from NEWK, the others straight from NEW. For STM and EXP, valBytes decides both how
// much is allocated and, through posOffset, where the position lies, so the two always agree. The
// next links start null and are left to the caller, except that argument lists are reversed here
// and addDefaultCase appends to a case list.
template <typename T, typename = void> struct HasPos : std::false_type {};
// Chosen when T has a member pos; for other records the substitution fails quietly and the primary
// template answers false. STM and EXP have no such member, so they answer false too.
template <typename T>
struct HasPos<T, decltype(void(T::pos))> : std::true_type {};

/* Records whose position sits behind their kind's part of val. */
template <typename T>
constexpr bool PosBehindVal = std::is_same_v<T, STM> || std::is_same_v<T, EXP>;

// The pointer argument only selects the overload; posOffset passes null and it is never read. The
// sizes must cover the variant that the constructor of the kind fills: too small a value puts the
// position on top of a field and makes the record too short. With 8-byte pointers an ifelse has 24
// bytes of val, so its position is at 8 + 24 = 32.
uint32_t valBytes(const STM *, int32_t kind) {
  switch (kind) {
    case STM_exp:
    case STM_return: return sizeof(EXP *);
    case STM_decl: return sizeof(DECL *);
    // The two variants have the same members, a condition and a body, so one size serves both.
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

// As for STM, but val starts at 16, behind next. A null constant has its position at 16, an
// integer constant at 20 and a call at 40. The position may thus fall on an address that is not a
// multiple of 8, or lie past the end of the declared struct.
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
    // Meant for the run EXP_equals to EXP_or. Any kind not listed above also lands here and gets
    // room for two pointers, so a new kind with a larger variant needs its own case.
    default: return sizeof(EXP::val.binary);
  }
}

/* A zeroed record of `size` bytes stamped with the current line and
** position: every field a later pass fills, and every next link, starts
** null. */
template <typename T>
static T *NEW(Compiler *C, size_t size = sizeof(T), bool apart = false) {
  uint32_t n = static_cast<uint32_t>(size);
  T *r = static_cast<T *>(apart ? MallocApart(&C->arena, n)
                                : Malloc(&C->arena, n));
  // Clears size bytes, not sizeof(T): a trimmed STM or EXP is shorter than its type, and clearing
  // the full type would overwrite whatever follows it in the arena.
  std::memset(r, 0, size);
  r->lineno = C->lineno;
  // Has to be if constexpr, since TYPE, CASE and others have no pos and the assignment would not
  // compile for them. STM and EXP are skipped here as well; NEWK places their position.
  if constexpr (HasPos<T>::value) r->pos = C->treepos;
  return r;
}

// Makes a record that carries a kind. Most types take their full size; STM and EXP take only the
// part their kind uses, so the kind must be final at this point and cannot later be changed to one
// with a larger variant.
template <typename T>
static T *NEWK(Compiler *C, int32_t kind) {
  size_t size = sizeof(T);
  bool apart = false;
  if constexpr (PosBehindVal<T>) {
    // The variant's end plus four bytes for the position. An integer constant asks for 16 + 4 + 4
    // = 24 bytes, a for statement for 8 + 32 + 4 = 44, which is more than sizeof(STM).
    size = posOffset<T>(kind) + sizeof(uint32_t);
    /* Every pass walks the long spines down from the top, one load
    ** waiting on the one before: with the spine's records side by side,
    ** each load finds its record in the cache line the one before it
    ** brought in. */
    apart = spineKind(static_cast<const T *>(nullptr), kind);
  }
  T *r = NEW<T>(C, size, apart);
  // Must come before setPos, which reads r->kind to find the offset. With the kind still zero, the
  // position would be written at the start of val.
  r->kind = kind;
  if constexpr (PosBehindVal<T>) setPos(r, C->treepos);
  return r;
}

// The symbols field stays null here.
SCRIPTCOLLECTION *makeSCRIPTCOLLECTION(Compiler *C, TOPLEVEL *toplevels) {
  SCRIPTCOLLECTION *s = NEW<SCRIPTCOLLECTION>(C);
  s->toplevels = toplevels;
  return s;
}

// The kind and the union member must be set as a pair: cleanupTOPLEVEL picks the member by kind
// alone. The same holds for the three constructors below.
TOPLEVEL *makeTOPLEVELfunction(Compiler *C, FUNCTION *function) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(C, TOPLEVEL_function);
  t->val.function = function;
  return t;
}

TOPLEVEL *makeTOPLEVELstms(Compiler *C, STM *stms) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(C, TOPLEVEL_stms);
  t->val.stms = stms;
  return t;
}

TOPLEVEL *makeTOPLEVELevent(Compiler *C, EVENT *event) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(C, TOPLEVEL_event);
  t->val.event = event;
  return t;
}

TOPLEVEL *makeTOPLEVELexternal(Compiler *C, EXTERNAL *external) {
  TOPLEVEL *t = NEWK<TOPLEVEL>(C, TOPLEVEL_external);
  t->val.external = external;
  return t;
}

// A function without parameters may pass null formals; cleanupFUNCTION tests for that. The symbols
// field stays null.
FUNCTION *makeFUNCTION(Compiler *C, char *name, DECL *formals, STM *body,
                       int32_t method) {
  FUNCTION *f = NEW<FUNCTION>(C);
  f->name = name;
  f->formals = formals;
  f->body = body;
  f->method = method;
  return f;
}

EVENT *makeEVENT(Compiler *C, char *name, STM *body) {
  EVENT *e = NEW<EVENT>(C);
  e->name = name;
  e->body = body;
  return e;
}

// The return type comes before the parameters, and both are EXT_TYPE lists, so swapped arguments
// would still compile; so would a swapped name and library.
EXTERNAL *makeEXTERNAL(Compiler *C, char *name, char *library,
                       EXT_TYPE *returntype, EXT_TYPE *params,
                       CALL_TYPE *calltype) {
  EXTERNAL *e = NEW<EXTERNAL>(C);
  e->name = name;
  e->library = library;
  e->returntype = returntype;
  e->params = params;
  e->calltype = calltype;
  return e;
}

// Each call makes a new record. Declarations must not share one, because cleanupDECL frees the
// type of each declaration it walks.
TYPE *makeTYPElocal(Compiler *C) { return NEWK<TYPE>(C, TYPE_local); }
TYPE *makeTYPEglobal(Compiler *C) { return NEWK<TYPE>(C, TYPE_global); }
TYPE *makeTYPEconst(Compiler *C) { return NEWK<TYPE>(C, TYPE_const); }

// A new record per use here too, since next ties it to one list. A return type keeps next null,
// and cleanupEXT_TYPE then frees just that record.
EXT_TYPE *makeEXT_TYPEvoid(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_void);
}
EXT_TYPE *makeEXT_TYPEbool(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_bool);
}
EXT_TYPE *makeEXT_TYPElong(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_long);
}
EXT_TYPE *makeEXT_TYPEbyte(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_byte);
}
EXT_TYPE *makeEXT_TYPEstring(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_string);
}
EXT_TYPE *makeEXT_TYPEfloat(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_float);
}
EXT_TYPE *makeEXT_TYPEdouble(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_double);
}
EXT_TYPE *makeEXT_TYPEmembuffer(Compiler *C) {
  return NEWK<EXT_TYPE>(C, EXT_TYPE_membuffer);
}

CALL_TYPE *makeCALL_TYPEstdcall(Compiler *C) {
  return NEWK<CALL_TYPE>(C, CALL_TYPE_stdcall);
}
CALL_TYPE *makeCALL_TYPEcdecl(Compiler *C) {
  return NEWK<CALL_TYPE>(C, CALL_TYPE_cdecl);
}
CALL_TYPE *makeCALL_TYPEthiscall(Compiler *C) {
  return NEWK<CALL_TYPE>(C, CALL_TYPE_thiscall);
}

// A formal gets its own local type; identifiers and initialization stay null.
DECL *makeDECLformal(Compiler *C, char *name) {
  DECL *d = NEWK<DECL>(C, DECL_formal);
  d->type = makeTYPElocal(C);
  d->name = name;
  return d;
}

// One record covers the whole identifier list, with one type and one initialization for all of it.
// The name stays null; cleanupDECL looks at identifiers instead for this kind.
DECL *makeDECLvariable(Compiler *C, TYPE *type, IDENTIFIER *identifiers,
                       EXP *initialization) {
  DECL *d = NEWK<DECL>(C, DECL_variable);
  d->type = type;
  d->identifiers = identifiers;
  d->initialization = initialization;
  return d;
}

// Holds a single name rather than an identifier list. The initialization may be null, which
// cleanupEXP accepts.
DECL *makeDECLsimplevar(Compiler *C, char *name, EXP *initialization) {
  DECL *d = NEWK<DECL>(C, DECL_simplevar);
  d->type = makeTYPElocal(C);
  d->name = name;
  d->initialization = initialization;
  return d;
}

FORINIT *makeFORINITdecl(Compiler *C, DECL *decl) {
  FORINIT *f = NEWK<FORINIT>(C, FORINIT_decl);
  f->val.decl = decl;
  return f;
}

// cleanupFORINIT treats every kind other than FORINIT_decl as an expression, so val.exp must be
// the member in use here.
FORINIT *makeFORINITexp(Compiler *C, EXP *exp) {
  FORINIT *f = NEWK<FORINIT>(C, FORINIT_exp);
  f->val.exp = exp;
  return f;
}

// These three have no val at all: the position follows the kind directly, at offset 8, and writing
// any member of val would destroy it.
STM *makeSTMskip(Compiler *C) { return NEWK<STM>(C, STM_skip); }
STM *makeSTMbreak(Compiler *C) { return NEWK<STM>(C, STM_break); }
STM *makeSTMcontinue(Compiler *C) { return NEWK<STM>(C, STM_continue); }

STM *makeSTMexp(Compiler *C, EXP *exp) {
  STM *s = NEWK<STM>(C, STM_exp);
  s->val.exp = exp;
  return s;
}

STM *makeSTMdecl(Compiler *C, DECL *decl) {
  STM *s = NEWK<STM>(C, STM_decl);
  s->val.decl = decl;
  return s;
}

// Uses the same member as an expression statement, so passes can read val.exp for both kinds.
STM *makeSTMreturn(Compiler *C, EXP *exp) {
  STM *s = NEWK<STM>(C, STM_return);
  s->val.exp = exp;
  return s;
}

// The record has no room for an else part: it ends after 8 + 16 + 4 = 28 bytes, where an ifelse
// needs 36. An if therefore cannot be turned into an ifelse in place.
STM *makeSTMif(Compiler *C, EXP *condition, STM *body) {
  STM *s = NEWK<STM>(C, STM_if);
  s->val.ifS.condition = condition;
  s->val.ifS.body = body;
  return s;
}

STM *makeSTMifelse(Compiler *C, EXP *condition, STM *thenpart, STM *elsepart) {
  STM *s = NEWK<STM>(C, STM_ifelse);
  s->val.ifelseS.condition = condition;
  s->val.ifelseS.thenpart = thenpart;
  s->val.ifelseS.elsepart = elsepart;
  return s;
}

STM *makeSTMwhile(Compiler *C, EXP *condition, STM *body) {
  STM *s = NEWK<STM>(C, STM_while);
  s->val.whileS.condition = condition;
  s->val.whileS.body = body;
  return s;
}

// The inits may be null; cleanupSTM checks before walking them.
STM *makeSTMfor(Compiler *C, FORINIT *inits, EXP *condition, EXP *updates,
                STM *body) {
  STM *s = NEWK<STM>(C, STM_for);
  s->val.forS.inits = inits;
  s->val.forS.condition = condition;
  s->val.forS.updates = updates;
  s->val.forS.body = body;
  return s;
}

// For a, b, c the expected shape is sequence(sequence(a, b), c). The long side belongs in first,
// which walkSpine follows; a chain built through second would make cleanupSTM recurse once per
// statement.
STM *makeSTMsequence(Compiler *C, STM *first, STM *second) {
  STM *s = NEWK<STM>(C, STM_sequence);
  s->val.sequence.first = first;
  s->val.sequence.second = second;
  return s;
}

STM *makeSTMscope(Compiler *C, STM *body) {
  STM *s = NEWK<STM>(C, STM_scope);
  s->val.scope = body;
  return s;
}

// The case list may be null, as cleanupSTM allows for.
STM *makeSTMswitch(Compiler *C, EXP *exp, CASE *cases) {
  STM *s = NEWK<STM>(C, STM_switch);
  s->val.switchS.exp = exp;
  s->val.switchS.cases = cases;
  return s;
}

CASE *makeCASEnormal(Compiler *C, EXP *exp, STM *body) {
  CASE *c = NEWK<CASE>(C, CASE_normal);
  c->exp = exp;
  c->body = body;
  return c;
}

// Leaves exp null; the kind, not a null exp, is what cleanupCASE goes by.
CASE *makeCASEdefault(Compiler *C, STM *body) {
  CASE *c = NEWK<CASE>(C, CASE_default);
  c->body = body;
  return c;
}

IDENTIFIER *makeIDENTIFIER(Compiler *C, char *name) {
  IDENTIFIER *i = NEW<IDENTIFIER>(C);
  i->name = name;
  return i;
}

EXP *makeEXPnull(Compiler *C) { return NEWK<EXP>(C, EXP_null); }

EXP *makeEXPintconst(Compiler *C, int32_t intconst) {
  EXP *e = NEWK<EXP>(C, EXP_intconst);
  e->val.intconst = intconst;
  return e;
}

EXP *makeEXPboolconst(Compiler *C, int32_t boolconst) {
  EXP *e = NEWK<EXP>(C, EXP_boolconst);
  e->val.boolconst = boolconst;
  return e;
}

EXP *makeEXPfloatconst(Compiler *C, double floatconst) {
  EXP *e = NEWK<EXP>(C, EXP_floatconst);
  e->val.floatconst = floatconst;
  return e;
}

// The text is kept by pointer and cleanupOneEXP frees it with the record, so it must come from the
// arena and belong to this record alone.
EXP *makeEXPstringconst(Compiler *C, char *stringconst) {
  EXP *e = NEWK<EXP>(C, EXP_stringconst);
  e->val.stringconst = stringconst;
  return e;
}

EXP *makeEXPuminus(Compiler *C, EXP *exp) {
  EXP *e = NEWK<EXP>(C, EXP_uminus);
  e->val.exp = exp;
  return e;
}

EXP *makeEXPnot(Compiler *C, EXP *exp) {
  EXP *e = NEWK<EXP>(C, EXP_not);
  e->val.exp = exp;
  return e;
}

EXP *makeEXPlvalue(Compiler *C, LVALUE *lvalue) {
  EXP *e = NEWK<EXP>(C, EXP_lvalue);
  e->val.lvalue = lvalue;
  return e;
}

EXP *makeEXPassignment(Compiler *C, LVALUE *lvalue, EXP *right) {
  EXP *e = NEWK<EXP>(C, EXP_assignment);
  e->val.assignment.lvalue = lvalue;
  e->val.assignment.right = right;
  return e;
}

// The kind must lie between EXP_equals and EXP_or; a one-operand kind would have room for left
// only, and storing right would run over the position. For a + b + c the parts nest as
// plus(plus(a, b), c), the left spine that NEWK allocates apart.
static EXP *makeEXPbinary(Compiler *C, int32_t kind, EXP *left, EXP *right) {
  EXP *e = NEWK<EXP>(C, kind);
  e->val.binary.left = left;
  e->val.binary.right = right;
  return e;
}

// This and the wrappers down to makeEXPor differ only in the kind they pass.
EXP *makeEXPequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_equals, left, right);
}

EXP *makeEXPnequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_nequals, left, right);
}

EXP *makeEXPstrictequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_strictequals, left, right);
}

EXP *makeEXPstrictnequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_strictnequals, left, right);
}

EXP *makeEXPless(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_less, left, right);
}

EXP *makeEXPgreater(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_greater, left, right);
}

EXP *makeEXPlequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_lequals, left, right);
}

EXP *makeEXPgequals(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_gequals, left, right);
}

EXP *makeEXPplus(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_plus, left, right);
}

EXP *makeEXPminus(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_minus, left, right);
}

EXP *makeEXPmult(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_mult, left, right);
}

EXP *makeEXPdiv(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_div, left, right);
}

EXP *makeEXPmodulo(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_modulo, left, right);
}

EXP *makeEXPand(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_and, left, right);
}

EXP *makeEXPor(Compiler *C, EXP *left, EXP *right) {
  return makeEXPbinary(C, EXP_or, left, right);
}

// Takes over the argument list and relinks it, so the caller's args pointer afterwards names the
// last argument, not the first. Null args stay null. The symbol field is left null.
EXP *makeEXPinvoke(Compiler *C, char *name, EXP *args) {
  EXP *e = NEWK<EXP>(C, EXP_invoke);
  e->val.invoke.name = name;
  e->val.invoke.args = reverseArguments(args);
  return e;
}

// Only the args list is reversed; the method expression is stored as it comes.
EXP *makeEXPinvokemethod(Compiler *C, char *name, EXP *method, EXP *args) {
  EXP *e = NEWK<EXP>(C, EXP_invokemethod);
  e->val.invokemethod.name = name;
  e->val.invokemethod.method = method;
  e->val.invokemethod.args = reverseArguments(args);
  return e;
}

EXP *makeEXPcast(Compiler *C, TYPE *type, EXP *exp) {
  EXP *e = NEWK<EXP>(C, EXP_cast);
  e->val.cast.type = type;
  e->val.cast.exp = exp;
  return e;
}

// Shares the invoke variant with a plain call, so valBytes and cleanupOneEXP handle the two kinds
// together.
EXP *makeEXPnew(Compiler *C, char *name, EXP *args) {
  EXP *e = NEWK<EXP>(C, EXP_new);
  e->val.invoke.name = name;
  e->val.invoke.args = reverseArguments(args);
  return e;
}

// A member name becomes a string constant index, giving the same shape as makeLVALUEexp with that
// string, so later code cannot tell the two apart. Without a member, index is null and the record
// stands for the plain name.
LVALUE *makeLVALUEid(Compiler *C, char *name, char *member) {
  LVALUE *l = NEW<LVALUE>(C);
  l->name = name;
  l->index = member ? makeEXPstringconst(C, member) : nullptr;
  return l;
}

LVALUE *makeLVALUEexp(Compiler *C, char *name, EXP *index) {
  LVALUE *l = NEW<LVALUE>(C);
  l->name = name;
  l->index = index;
  return l;
}

// Moves one node at a time to the front of the result: a, b, c becomes a, then b, a, then c, b, a.
// A second call would restore the old order, so a list must pass through here once.
EXP *reverseArguments(EXP *args) {
  EXP *reversed = nullptr;
  while (args) {
    // Saved first, because the next statement overwrites the only link to the rest of the list.
    EXP *next = args->next;
    args->next = reversed;
    reversed = args;
    args = next;
  }
  return reversed;
}

// The list must hold at least one case, since its first record is read without a null test. Only
// the local pointer moves, so the caller's head remains valid.
void addDefaultCase(CASE *cases, CASE *defaultcase) {
  while (cases->next) cases = cases->next;
  // Here cases is the last record, so the default ends up behind all the others, whatever its
  // place in the source.
  cases->next = defaultcase;
}
