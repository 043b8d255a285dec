/* Release of the pieces of tree that the parser drops, and of whole
** compiles. LiveBlocks counts the blocks that no release has had yet: a
** record left out shows as one more, one released twice as one less (and
** the sanitised build stops at the second release). */
#include <gtest/gtest.h>

#include "parser/cleanup.h"
#include "parser/tree.h"
#include "support/host.h"
#include "support/memory.h"
#include "support/treebuild.h"

namespace {

/* Every kind of every record, with the optional parts both present and
** missing. */
TOPLEVEL *everyKind() {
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

  return items({
      makeTOPLEVELstms(body),
      makeTOPLEVELfunction(makeFUNCTION(S("f"), formals, makeSTMreturn(var("a")), 0)),
      makeTOPLEVELfunction(makeFUNCTION(S("m"), nullptr, nullptr, 1)),
      makeTOPLEVELevent(makeEVENT(S("go"), makeSTMscope(nullptr))),
      makeTOPLEVELevent(makeEVENT(S("stop"), makeSTMskip())),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext"), S("lib.dll"), makeEXT_TYPEdouble(),
                                        params, makeCALL_TYPEcdecl())),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext2"), S("lib.dll"), makeEXT_TYPEvoid(),
                                        nullptr, makeCALL_TYPEstdcall())),
      makeTOPLEVELstms(makeSTMexp(var("z")))});
}

TEST(Cleanup, ReleasesEveryKindOfRecordOnce) {
  uint64_t before = LiveBlocks();
  TOPLEVEL *t = everyKind();
  EXPECT_GT(LiveBlocks(), before + 100);
  cleanupTOPLEVEL(t);
  EXPECT_EQ(LiveBlocks(), before);
}

TEST(Cleanup, NullPiecesReleaseNothing) {
  uint64_t before = LiveBlocks();
  cleanupSTM(nullptr);
  cleanupEXP(nullptr);
  cleanupEXT_TYPE(nullptr);
  EXPECT_EQ(LiveBlocks(), before);
}

/* Chains far deeper than the machine stack could follow recursively. */
TEST(Cleanup, MillionLongChains) {
  uint64_t before = LiveBlocks();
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
  cleanupTOPLEVEL(makeTOPLEVELstms(body));
  EXPECT_EQ(LiveBlocks(), before);
}

/* Pieces the parser drops after a syntax error are released on their own. */
TEST(Cleanup, ReleasesLoosePieces) {
  uint64_t before = LiveBlocks();
  cleanupEXP(list(
      {makeEXPplus(makeEXPplus(var("a"), var("b")), var("c")), var("d")}));
  IDENTIFIER *ab = makeIDENTIFIER(S("a"));
  ab->next = makeIDENTIFIER(S("b"));
  cleanupDECL(makeDECLvariable(makeTYPEglobal(), ab, makeEXPintconst(1)));
  DECL *formals = makeDECLformal(S("x"));
  formals->next = makeDECLformal(S("y"));
  cleanupDECL(formals);
  cleanupFUNCTION(makeFUNCTION(S("f"), makeDECLformal(S("a")),
                               seq({makeSTMskip(), makeSTMbreak()}), 0));
  cleanupEVENT(makeEVENT(S("go"), makeSTMscope(nullptr)));
  cleanupLVALUE(makeLVALUEid(S("o"), S("m")));
  CASE *c = makeCASEnormal(makeEXPintconst(1), nullptr);
  cleanupCASE(c);
  cleanupIDENTIFIER(makeIDENTIFIER(S("x")));
  cleanupFORINIT(makeFORINITexp(var("i")));
  cleanupTYPE(makeTYPEconst());
  cleanupEXT_TYPE(makeEXT_TYPEbool());
  EXPECT_EQ(LiveBlocks(), before);
}

/* Compiles that stop at each stage, and ones that succeed: afterwards the
** root is gone and the arena holds no block of the tree, its tables or the
** code generator's lists. */
TEST(Cleanup, WholeCompilesLeaveNothingBehind) {
  struct {
    const char *script;
    bool compiles;
  } cases[] = {
      {"x = 1;\ny = ;", false},                                /* syntax error */
      {"function f() {} function f(a) { return a; }", false},  /* no table for the second */
      {"on \"e\" { return 1; }", false},                        /* stops at weeding */
      {"var a, b = 1; var c, d, e; global g, h = a + b;", true}, /* split, shared parts */
      {"function f(a) { return a + ; }", false}, /* pieces dropped by the parser */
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
    EXPECT_EQ(LiveBlocks(), 0u) << c.script;
  }
}

}  // namespace
