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
  // One expression of each shape goes into a single list, so that one statement can carry them
  // all. Calls, method calls and new appear both with arguments and with a null list, and
  // assignment targets appear with a member name and with an index expression, because each
  // optional part is a separate branch for the release to take.
  EXP *allExp =
      list({makeEXPnull(C),
            makeEXPintconst(C, -7),
            makeEXPboolconst(C, 1),
            makeEXPfloatconst(C, 1.5),
            makeEXPstringconst(C, S("s")),
            makeEXPuminus(C, var("a")),
            makeEXPnot(C, var("b")),
            makeEXPassignment(C, makeLVALUEid(C, S("o"), S("m")),
                              makeEXPintconst(C, 1)),
            makeEXPassignment(C, makeLVALUEexp(C, S("v"), var("i")), var("j")),
            makeEXPequals(C, var("a"), var("b")),
            makeEXPnequals(C, var("a"), var("b")),
            makeEXPstrictequals(C, var("a"), var("b")),
            makeEXPstrictnequals(C, var("a"), var("b")),
            makeEXPless(C, var("a"), var("b")),
            makeEXPgreater(C, var("a"), var("b")),
            makeEXPlequals(C, var("a"), var("b")),
            makeEXPgequals(C, var("a"), var("b")),
            makeEXPplus(C, var("a"), var("b")),
            makeEXPminus(C, var("a"), var("b")),
            makeEXPmult(C, var("a"), var("b")),
            makeEXPdiv(C, var("a"), var("b")),
            makeEXPmodulo(C, var("a"), var("b")),
            makeEXPand(C, var("a"), var("b")),
            makeEXPor(C, var("a"), var("b")),
            makeEXPinvoke(C, S("f"), list({var("x"), makeEXPintconst(C, 2)})),
            makeEXPinvoke(C, S("g"), nullptr),
            makeEXPinvokemethod(C, S("o"), makeEXPstringconst(C, S("m")),
                                list({var("x")})),
            makeEXPinvokemethod(C, S("o"), var("k"), nullptr),
            makeEXPcast(C, makeTYPEconst(C), var("x")),
            makeEXPnew(C, S("X"), list({makeEXPintconst(C, 3)})),
            makeEXPnew(C, S("Y"), nullptr)});

  // The chain holds a case with a body, a case whose body is null, and a default added through the
  // head of the chain.
  CASE *cases = makeCASEnormal(C, makeEXPintconst(C, 1), makeSTMbreak(C));
  cases->next = makeCASEnormal(C, makeEXPstringconst(C, S("two")), nullptr);
  addDefaultCase(cases, makeCASEdefault(C, makeSTMskip(C)));

  // Three initializers cover a declaration with a value, a plain expression and a declaration
  // without a value, linked by hand through next.
  FORINIT *inits =
      makeFORINITdecl(C, makeDECLsimplevar(C, S("i"), makeEXPintconst(C, 0)));
  inits->next = makeFORINITexp(
      C, makeEXPassignment(C, makeLVALUEid(C, S("j"), nullptr), var("i")));
  inits->next->next = makeFORINITdecl(C, makeDECLsimplevar(C, S("k"), nullptr));

  // Two names share one declaration and its single initial value below, so the release has to
  // follow the name chain yet give the value back once.
  IDENTIFIER *ab = makeIDENTIFIER(C, S("a"));
  ab->next = makeIDENTIFIER(C, S("b"));

  // Statements with optional parts come in pairs: return with and without a value, a scope with
  // and without a body, a switch with and without cases. The second for loop has neither
  // initializers nor updates, while the first has three and two.
  STM *body = seq(
      {makeSTMskip(C), makeSTMexp(C, allExp),
       makeSTMdecl(C, makeDECLvariable(C, makeTYPEglobal(C), ab,
                                       makeEXPintconst(C, 1))),
       makeSTMdecl(C, makeDECLvariable(C, makeTYPElocal(C),
                                       makeIDENTIFIER(C, S("c")), nullptr)),
       makeSTMreturn(C, nullptr), makeSTMreturn(C, var("a")),
       makeSTMif(C, var("c"), makeSTMscope(C, makeSTMexp(C, var("d")))),
       makeSTMifelse(C, var("c"), makeSTMscope(C, nullptr),
                     makeSTMscope(C, makeSTMbreak(C))),
       makeSTMwhile(C, var("c"), makeSTMcontinue(C)),
       makeSTMfor(C, inits, var("c"), list({var("u1"), var("u2")}),
                  makeSTMscope(C, nullptr)),
       makeSTMfor(C, nullptr, var("c"), nullptr,
                  makeSTMscope(C, makeSTMskip(C))),
       makeSTMscope(C, makeSTMscope(C, nullptr)),
       makeSTMswitch(C, var("y"), cases), makeSTMswitch(C, var("y"), nullptr)});

  // Formals and external parameters are chains too, so more than one of each is linked to show a
  // release that stops after the head.
  DECL *formals = makeDECLformal(C, S("a"));
  formals->next = makeDECLformal(C, S("b"));
  EXT_TYPE *params = makeEXT_TYPElong(C);
  params->next = makeEXT_TYPEstring(C);
  params->next->next = makeEXT_TYPEmembuffer(C);

  // The function and the external declaration appear once with their lists filled and once with
  // null ones; the second function has no body either. Statements stand at both ends, so the walk
  // must go on past every other kind of item to reach the last.
  return items(
      {makeTOPLEVELstms(C, body),
       makeTOPLEVELfunction(
           C, makeFUNCTION(C, S("f"), formals, makeSTMreturn(C, var("a")), 0)),
       makeTOPLEVELfunction(C, makeFUNCTION(C, S("m"), nullptr, nullptr, 1)),
       makeTOPLEVELevent(C, makeEVENT(C, S("go"), makeSTMscope(C, nullptr))),
       makeTOPLEVELevent(C, makeEVENT(C, S("stop"), makeSTMskip(C))),
       makeTOPLEVELexternal(
           C, makeEXTERNAL(C, S("ext"), S("lib.dll"), makeEXT_TYPEdouble(C),
                           params, makeCALL_TYPEcdecl(C))),
       makeTOPLEVELexternal(
           C, makeEXTERNAL(C, S("ext2"), S("lib.dll"), makeEXT_TYPEvoid(C),
                           nullptr, makeCALL_TYPEstdcall(C))),
       makeTOPLEVELstms(C, makeSTMexp(C, var("z")))});
}

TEST(Cleanup, ReleasesEveryKindOfRecordOnce) {
  // The count is taken first and compared at the end, so blocks already live when the test starts
  // do not matter.
  uint64_t before = LiveBlocks(&C->arena);
  TOPLEVEL *t = everyKind();
  // Without this check the test could pass on a tree that was hardly built, since releasing
  // nothing also leaves the count unchanged.
  EXPECT_GT(LiveBlocks(&C->arena), before + 100);
  cleanupTOPLEVEL(C, t);
  EXPECT_EQ(LiveBlocks(&C->arena), before);
}

/* Chains far deeper than the machine stack could follow recursively. */
TEST(Cleanup, MillionLongChains) {
  uint64_t before = LiveBlocks(&C->arena);
  const int n = 1000000;
  STM *body = makeSTMexp(C, var("x"));
  // Each round makes the sequence so far the first part of a new one, so the tree leans left: a
  // million statements end up under 999,999 nested sequence records.
  for (int i = 1; i < n; i++)
    body = makeSTMsequence(C, body, makeSTMexp(C, var("x")));
  EXP *sum = makeEXPintconst(C, 1);
  // The sum leans left in the same way, with the first constant at the bottom under 999,999
  // additions.
  for (int i = 1; i < n; i++) sum = makeEXPplus(C, sum, makeEXPintconst(C, 1));
  EXP *args = nullptr;
  // Arguments are put in front of the list, which keeps each step constant in time and leaves the
  // values running from 999,999 down to 0. This chain is long through next rather than deep
  // through operands, as is the list of names below.
  for (int i = 0; i < n; i++) {
    EXP *a = makeEXPintconst(C, i);
    a->next = args;
    args = a;
  }
  IDENTIFIER *names = nullptr;
  for (int i = 0; i < n; i++) {
    IDENTIFIER *id = makeIDENTIFIER(C, S("v"));
    id->next = names;
    names = id;
  }
  // The sum, the arguments and the names each hang from a statement added on top of the deep
  // sequence, so a single release has to get through all four chains.
  body = makeSTMsequence(
      C, body,
      makeSTMexp(C,
                 makeEXPassignment(C, makeLVALUEid(C, S("s"), nullptr), sum)));
  body =
      makeSTMsequence(C, body, makeSTMexp(C, makeEXPinvoke(C, S("f"), args)));
  body = makeSTMsequence(
      C, body,
      makeSTMdecl(C, makeDECLvariable(C, makeTYPElocal(C), names, nullptr)));
  // Only the top-level record is handed over; everything below it must be reached from there.
  cleanupTOPLEVEL(C, makeTOPLEVELstms(C, body));
  EXPECT_EQ(LiveBlocks(&C->arena), before);
}

/* Pieces the parser drops after a syntax error are released on their own. */
TEST(Cleanup, ReleasesLoosePieces) {
  uint64_t before = LiveBlocks(&C->arena);
  // The list head has a nested addition and a second expression after it, so this one call must
  // release both the operands and the rest of the list.
  cleanupEXP(C,
             list({makeEXPplus(C, makeEXPplus(C, var("a"), var("b")), var("c")),
                   var("d")}));
  IDENTIFIER *ab = makeIDENTIFIER(C, S("a"));
  ab->next = makeIDENTIFIER(C, S("b"));
  cleanupDECL(
      C, makeDECLvariable(C, makeTYPEglobal(C), ab, makeEXPintconst(C, 1)));
  // The two formals are linked through next, and releasing the head must take the second with it.
  DECL *formals = makeDECLformal(C, S("x"));
  formals->next = makeDECLformal(C, S("y"));
  cleanupDECL(C, formals);
  cleanupFUNCTION(C, makeFUNCTION(C, S("f"), makeDECLformal(C, S("a")),
                                  seq({makeSTMskip(C), makeSTMbreak(C)}), 0));
  cleanupEVENT(C, makeEVENT(C, S("go"), makeSTMscope(C, nullptr)));
  cleanupLVALUE(C, makeLVALUEid(C, S("o"), S("m")));
  // A case with a null body and no successor is the smallest chain the case release can meet.
  CASE *c = makeCASEnormal(C, makeEXPintconst(C, 1), nullptr);
  cleanupCASE(C, c);
  cleanupIDENTIFIER(C, makeIDENTIFIER(C, S("x")));
  cleanupFORINIT(C, makeFORINITexp(C, var("i")));
  cleanupTYPE(C, makeTYPEconst(C));
  cleanupEXT_TYPE(C, makeEXT_TYPEbool(C));
  // One comparison at the end covers all the pieces above, so a failure tells that some release is
  // wrong but not which one.
  EXPECT_EQ(LiveBlocks(&C->arena), before);
}

/* Compiles that stop at each stage, and ones that succeed: afterwards the
** root is gone and the arena holds no block of the tree, its tables or the
** code generator's lists. */
TEST(Cleanup, WholeCompilesLeaveNothingBehind) {
  // Each row gives a script and whether it should compile. The failing rows stop at different
  // points, so the cleanup meets trees and tables in different states of completion; the long last
  // script mixes most of the language in one successful compile.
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
    // Each row gets a fresh host. The last script calls host and assigns hostvar without declaring
    // either, so both names are predeclared before the compile.
    TestHost host;
    TestHost::predeclareFunc("host");
    TestHost::predeclareVar("hostvar");
    host.compile(c.script);
    // The outcome is checked as well as the cleanup, because a row that stopped earlier or later
    // than intended would exercise another path. The script text is printed to identify the
    // failing row.
    EXPECT_EQ(host.ok, c.compiles) << c.script;
    EXPECT_EQ(C->thescriptcollection, nullptr) << c.script;
    // Here the count must be exactly zero, not merely back to an earlier value: no block may be
    // carried from one compile into the next row.
    EXPECT_EQ(LiveBlocks(&C->arena), 0u) << c.script;
  }
}

}  // namespace
