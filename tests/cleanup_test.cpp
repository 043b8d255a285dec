/* Release of whole trees. Under the sanitizer build every test ends with a
** leak check, so a record or text left behind fails the test that made it;
** a double release or a use after release fails at once. */
#include <gtest/gtest.h>

#include <cstring>

#include "parser/cleanup.h"
#include "support/host.h"
#include "support/treebuild.h"
#include "parser/tree.h"
#include "semantic/symtab.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define LEAK_CHECK() EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0)
#else
#define LEAK_CHECK()
#endif

namespace {

/* What weeding makes of one declaration of several names: one record per
** name, the later ones borrowing the first one's type and initialiser. */
DECL *splitDecl(TYPE *type, std::initializer_list<const char *> names, EXP *init) {
  DECL *first = nullptr, **tail = &first;
  for (const char *n : names) {
    DECL *d = makeDECLvariable(type, makeIDENTIFIER(S(n)), init);
    d->shared = first != nullptr;
    *tail = d;
    tail = &d->next;
  }
  return first;
}

/* Every kind of every record, with the optional parts both present and
** missing. */
SCRIPTCOLLECTION *everyKind() {
  EXP *allExp = list({
      makeEXPnull(), makeEXPintconst(-7), makeEXPboolconst(1),
      makeEXPfloatconst(1.5), makeEXPstringconst(S("s")),
      makeEXPuminus(var("a")), makeEXPnot(var("b")),
      makeEXPassignment(makeLVALUEid(S("o"), S("m")), makeEXPintconst(1)),
      makeEXPassignment(makeLVALUEexp(S("v"), var("i")), var("j")),
      makeEXPequals(var("a"), var("b")), makeEXPnequals(var("a"), var("b")),
      makeEXPstrictequals(var("a"), var("b")),
      makeEXPstrictnequals(var("a"), var("b")),
      makeEXPless(var("a"), var("b")), makeEXPgreater(var("a"), var("b")),
      makeEXPlequals(var("a"), var("b")), makeEXPgequals(var("a"), var("b")),
      makeEXPplus(var("a"), var("b")), makeEXPminus(var("a"), var("b")),
      makeEXPmult(var("a"), var("b")), makeEXPdiv(var("a"), var("b")),
      makeEXPmodulo(var("a"), var("b")), makeEXPand(var("a"), var("b")),
      makeEXPor(var("a"), var("b")),
      makeEXPinvoke(S("f"), list({var("x"), makeEXPintconst(2)})),
      makeEXPinvoke(S("g"), nullptr),
      makeEXPinvokemethod(S("o"), makeEXPstringconst(S("m")), list({var("x")})),
      makeEXPinvokemethod(S("o"), var("k"), nullptr),
      makeEXPcast(makeTYPEconst(), var("x")),
      makeEXPnew(S("X"), list({makeEXPintconst(3)})), makeEXPnew(S("Y"), nullptr)});

  CASE *cases = makeCASEnormal(makeEXPintconst(1), makeSTMbreak());
  cases->next = makeCASEnormal(makeEXPstringconst(S("two")), nullptr);
  addDefaultCase(cases, makeCASEdefault(makeSTMskip()));

  FORINIT *inits = makeFORINITdecl(makeDECLsimplevar(S("i"), makeEXPintconst(0)));
  inits->next = makeFORINITexp(makeEXPassignment(makeLVALUEid(S("j"), nullptr), var("i")));
  inits->next->next = makeFORINITdecl(makeDECLsimplevar(S("k"), nullptr));

  IDENTIFIER *ab = makeIDENTIFIER(S("a"));
  ab->next = makeIDENTIFIER(S("b"));

  STM *body = seq({
      makeSTMskip(), makeSTMexp(allExp),
      makeSTMdecl(makeDECLvariable(makeTYPEglobal(), ab, makeEXPintconst(1))),
      makeSTMdecl(makeDECLvariable(makeTYPElocal(), makeIDENTIFIER(S("c")), nullptr)),
      makeSTMdecl(splitDecl(makeTYPElocal(), {"p", "q", "r"}, makeEXPplus(var("a"), makeEXPintconst(1)))),
      makeSTMdecl(splitDecl(makeTYPEconst(), {"u", "w"}, nullptr)),
      makeSTMreturn(nullptr), makeSTMreturn(var("a")),
      makeSTMif(var("c"), makeSTMscope(makeSTMexp(var("d")))),
      makeSTMifelse(var("c"), makeSTMscope(nullptr), makeSTMscope(makeSTMbreak())),
      makeSTMwhile(var("c"), makeSTMcontinue()),
      makeSTMfor(inits, var("c"), list({var("u1"), var("u2")}), makeSTMscope(nullptr)),
      makeSTMfor(nullptr, var("c"), nullptr, makeSTMscope(makeSTMskip())),
      makeSTMscope(makeSTMscope(nullptr)),
      makeSTMswitch(var("y"), cases), makeSTMswitch(var("y"), nullptr)});

  DECL *formals = makeDECLformal(S("a"));
  formals->next = makeDECLformal(S("b"));
  EXT_TYPE *params = makeEXT_TYPElong();
  params->next = makeEXT_TYPEstring();
  params->next->next = makeEXT_TYPEmembuffer();

  return makeSCRIPTCOLLECTION(items({
      makeTOPLEVELstms(body),
      makeTOPLEVELfunction(makeFUNCTION(S("f"), formals, makeSTMreturn(var("a")), 0)),
      makeTOPLEVELfunction(makeFUNCTION(S("m"), nullptr, nullptr, 1)),
      makeTOPLEVELevent(makeEVENT(S("go"), makeSTMscope(nullptr))),
      makeTOPLEVELevent(makeEVENT(S("stop"), makeSTMskip())),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext"), S("lib.dll"), makeEXT_TYPEdouble(),
                                        params, makeCALL_TYPEcdecl())),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext2"), S("lib.dll"), makeEXT_TYPEvoid(),
                                        nullptr, makeCALL_TYPEstdcall())),
      makeTOPLEVELstms(makeSTMexp(var("z")))}));
}

TEST(Cleanup, ReleasesEveryKindOfRecordOnce) {
  cleanupSCRIPTCOLLECTION(everyKind());
  LEAK_CHECK();
}

TEST(Cleanup, NullAndEmptyTrees) {
  cleanupSCRIPTCOLLECTION(nullptr);
  cleanupSTM(nullptr);
  cleanupEXP(nullptr);
  cleanupEXT_TYPE(nullptr);
  cleanupSymbolTable(nullptr);
  cleanupSCRIPTCOLLECTION(makeSCRIPTCOLLECTION(nullptr));
  LEAK_CHECK();
}

/* Tables hang on the root, on functions and on handlers; a function the
** declaration pass never reached has none. The tables borrow their names. */
TEST(Cleanup, ReleasesSymbolTablesNotTheirNames) {
  FUNCTION *f = makeFUNCTION(S("f"), makeDECLformal(S("x")), nullptr, 0);
  FUNCTION *dup = makeFUNCTION(S("f"), nullptr, nullptr, 0);
  EVENT *e = makeEVENT(S("go"), makeSTMscope(nullptr));
  SCRIPTCOLLECTION *root = makeSCRIPTCOLLECTION(items(
      {makeTOPLEVELfunction(f), makeTOPLEVELfunction(dup), makeTOPLEVELevent(e)}));
  root->symbols = initSymbolTable();
  putSymbol(root->symbols, f->name, SYMBOL_function);
  f->symbols = scopeSymbolTable(root->symbols);
  putSymbol(f->symbols, f->formals->name, SYMBOL_variable);
  e->symbols = scopeSymbolTable(root->symbols);
  cleanupSCRIPTCOLLECTION(root);
  LEAK_CHECK();
}

/* Chains far deeper than the machine stack could follow recursively. */
TEST(Cleanup, MillionLongChains) {
  const int n = 1000000;
  STM *body = makeSTMexp(var("x"));
  for (int i = 1; i < n; i++) body = makeSTMsequence(body, makeSTMexp(var("x")));
  EXP *sum = makeEXPintconst(1);
  for (int i = 1; i < n; i++) sum = makeEXPplus(sum, makeEXPintconst(1));
  EXP *args = nullptr;
  for (int i = 0; i < n; i++) {
    EXP *a = makeEXPintconst(i);
    a->next = args;
    args = a;
  }
  IDENTIFIER *names = nullptr;
  for (int i = 0; i < n; i++) {
    IDENTIFIER *id = makeIDENTIFIER(S("v"));
    id->next = names;
    names = id;
  }
  body = makeSTMsequence(body, makeSTMexp(makeEXPassignment(makeLVALUEid(S("s"), nullptr), sum)));
  body = makeSTMsequence(body, makeSTMexp(makeEXPinvoke(S("f"), args)));
  body = makeSTMsequence(body, makeSTMdecl(makeDECLvariable(makeTYPElocal(), names, nullptr)));
  cleanupSCRIPTCOLLECTION(makeSCRIPTCOLLECTION(makeTOPLEVELstms(body)));
  LEAK_CHECK();
}

/* Pieces the parser drops after a syntax error are released on their own. */
TEST(Cleanup, ReleasesLoosePieces) {
  cleanupEXP(list({makeEXPplus(makeEXPplus(var("a"), var("b")), var("c")), var("d")}));
  cleanupDECL(splitDecl(makeTYPEglobal(), {"a", "b"}, makeEXPintconst(1)));
  cleanupLVALUE(makeLVALUEid(S("o"), S("m")));
  CASE *c = makeCASEnormal(makeEXPintconst(1), nullptr);
  cleanupCASE(c);
  cleanupIDENTIFIER(makeIDENTIFIER(S("x")));
  cleanupFORINIT(makeFORINITexp(var("i")));
  cleanupTYPE(makeTYPEconst());
  cleanupEXT_TYPE(makeEXT_TYPEbool());
  LEAK_CHECK();
}

/* Compiles that stop at each stage, and ones that succeed: afterwards the
** root is gone and nothing of the tree or its tables is left. */
TEST(Cleanup, WholeCompilesLeaveNothingBehind) {
  struct {
    const char *script;
    bool compiles;
  } cases[] = {
      {"x = 1;\ny = ;", false},                                /* syntax error */
      {"function f() {} function f(a) { return a; }", false},  /* no table for the second */
      {"on \"e\" { return 1; }", false},                        /* stops at weeding */
      {"var a, b = 1; var c, d, e; global g, h = a + b;", true}, /* split, shared parts */
      {"var i; for (; i < 3; ) x();", false},                   /* unknown function */
      {"on \"e\" {} function f() {}", true},
      {"external \"lib.dll\" cdecl long ext(byte b, string);\n"
       "function Obj() {} method m(x) { return x; }\n"
       "var o = new Obj(); var s = \"t\";\n"
       "function f(a, b) {\n"
       "  for (var i = 0, var j; i < 3; i = i + 1, j = i) { if (a) { b = -a; } else { b = !a; } }\n"
       "  while (a < 3) { a = a + 1; if (a == 2) break; else continue; }\n"
       "  switch (a) { case 1: ; case \"x\": b = (const) a; break; default: return o.m(a, 2); }\n"
       "  o[\"m\"](1.5); o.p = null; b = o[s] + ext(1, s);\n"
       "  { { { return f(1, 2) % 3; } } }\n"
       "}\n"
       "on \"go\" { var z = f(1, 2); host(z); hostvar = z; }\n",
       true},
  };
  for (const auto &c : cases) {
    TestHost host;
    TestHost::predeclareFunc("host");
    TestHost::predeclareVar("hostvar");
    host.compile(c.script);
    EXPECT_EQ(host.ok, c.compiles) << c.script;
    EXPECT_EQ(thescriptcollection, nullptr) << c.script;
    LEAK_CHECK();
  }
}

}  // namespace
