/* The source listing, byte for byte: from trees built the way the parser
** builds them, and from whole compiles. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "listing/pretty.h"
#include "parser/tree.h"
#include "support/host.h"
#include "support/memory.h"
#include "support/treebuild.h"

namespace {

SCRIPTCOLLECTION *root(std::initializer_list<TOPLEVEL *> tops) {
  return makeSCRIPTCOLLECTION(items(tops));
}

std::string listing(SCRIPTCOLLECTION *s) {
  testing::internal::CaptureStdout();
  prettySCRIPTCOLLECTION(s);
  std::string out = testing::internal::GetCapturedStdout();
  ReleaseAll();
  return out;
}

std::string listingOf(STM *s) { return listing(root({makeTOPLEVELstms(s)})); }

/* var x = 1;
** function add(a, b) { return a + b; }
** on "click" { x = add(x, 2); } */
TEST(Listing, VariableFunctionAndHandler) {
  DECL *formals = makeDECLformal(S("a"));
  formals->next = makeDECLformal(S("b"));
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELstms(makeSTMdecl(
          makeDECLvariable(makeTYPElocal(), makeIDENTIFIER(S("x")), makeEXPintconst(1)))),
      makeTOPLEVELfunction(makeFUNCTION(
          S("add"), formals, makeSTMreturn(makeEXPplus(var("a"), var("b"))), 0)),
      makeTOPLEVELevent(makeEVENT(
          S("click"), makeSTMscope(makeSTMexp(makeEXPassignment(
                          lv("x"), makeEXPinvoke(S("add"), list({var("x"), makeEXPintconst(2)}))))))),
  });
  EXPECT_EQ(listing(s),
            "  var x = 1;\n"
            "  \n"
            "  function add(var a, var b)\n"
            "  {\n"
            "    return (a+b);\n"
            "  }\n"
            "  \n"
            "  on \"click\"  {\n"
            "\n"
            "    { /* new scope */\n"
            "      x=add(2,x);\n"
            "    }\n"
            "  }\n");
}

/* if (x == 1) y = 2; else { y = 3; } */
TEST(Listing, IfElseWithTheParsersScopes) {
  STM *s = makeSTMifelse(
      makeEXPequals(var("x"), makeEXPintconst(1)),
      makeSTMscope(makeSTMexp(makeEXPassignment(lv("y"), makeEXPintconst(2)))),
      makeSTMscope(makeSTMscope(makeSTMexp(makeEXPassignment(lv("y"), makeEXPintconst(3))))));
  EXPECT_EQ(listingOf(s),
            "  if ((x==1))\n"
            "  { /* new scope */\n"
            "    y=2;\n"
            "  }\n"
            "   else \n"
            "  { /* new scope */\n"
            "\n"
            "    { /* new scope */\n"
            "      y=3;\n"
            "    }\n"
            "  }\n");
}

struct StmCase {
  const char *source;
  std::function<STM *()> build;
  const char *listing;
};

TEST(Listing, Statements) {
  const StmCase cases[] = {
      {"for (var i = 0; i < 3; i = i + 1) f(i);",
       [] {
         return makeSTMfor(
             makeFORINITdecl(makeDECLsimplevar(S("i"), makeEXPintconst(0))),
             makeEXPless(var("i"), makeEXPintconst(3)),
             makeEXPassignment(lv("i"), makeEXPplus(var("i"), makeEXPintconst(1))),
             makeSTMscope(makeSTMexp(makeEXPinvoke(S("f"), var("i")))));
       },
       "  for (var i = 0; (i<3); i=(i+1)) \n  { /* new scope */\n    f(i);\n  }\n"},
      {"for (; i < 3; ) { }",
       [] {
         return makeSTMfor(nullptr, makeEXPless(var("i"), makeEXPintconst(3)), nullptr,
                           makeSTMscope(makeSTMscope(nullptr)));
       },
       "  for (; (i<3); ) \n  { /* new scope */\n\n    { /* new scope */\n    }\n  }\n"},
      {"for (var i, j = 1, var k = 2; c; i = 1, j = 2) ;",
       [] {
         FORINIT *in = makeFORINITdecl(makeDECLsimplevar(S("i"), nullptr));
         in->next = makeFORINITexp(makeEXPassignment(lv("j"), makeEXPintconst(1)));
         in->next->next = makeFORINITdecl(makeDECLsimplevar(S("k"), makeEXPintconst(2)));
         return makeSTMfor(in, var("c"),
                           list({makeEXPassignment(lv("i"), makeEXPintconst(1)),
                                 makeEXPassignment(lv("j"), makeEXPintconst(2))}),
                           makeSTMscope(makeSTMskip()));
       },
       "  for (var i,j=1,var k = 2; c; i=1,j=2) \n  { /* new scope */\n    ;\n  }\n"},
      {"while (i < 3) x;",
       [] { return makeSTMwhile(makeEXPless(var("i"), makeEXPintconst(3)), makeSTMexp(var("x"))); },
       "  while ((i<3))   x;\n"},
      {"while (c) { break; continue; }",
       [] {
         return makeSTMwhile(var("c"), makeSTMscope(seq({makeSTMbreak(), makeSTMcontinue()})));
       },
       "  while (c) \n  { /* new scope */\n    break;\n    continue;\n  }\n"},
      {"if (c) return;",
       [] { return makeSTMif(var("c"), makeSTMscope(makeSTMreturn(nullptr))); },
       "  if (c)\n  { /* new scope */\n    return ;\n  }\n"},
      {"var a, b = 1; global g; const k = 2;",
       [] {
         IDENTIFIER *ab = makeIDENTIFIER(S("a"));
         ab->next = makeIDENTIFIER(S("b"));
         return seq({makeSTMdecl(makeDECLvariable(makeTYPElocal(), ab, makeEXPintconst(1))),
                     makeSTMdecl(makeDECLvariable(makeTYPEglobal(), makeIDENTIFIER(S("g")), nullptr)),
                     makeSTMdecl(makeDECLvariable(makeTYPEconst(), makeIDENTIFIER(S("k")),
                                                  makeEXPintconst(2)))});
       },
       "  var a,b = 1;\n  global g;\n  const k = 2;\n"},
      {"a; switch (x) { case 1: b; default: c; } ; d;",
       [] {
         CASE *cs = makeCASEnormal(makeEXPintconst(1), makeSTMexp(var("b")));
         addDefaultCase(cs, makeCASEdefault(makeSTMexp(var("c"))));
         return seq({makeSTMexp(var("a")), makeSTMswitch(var("x"), cs), makeSTMskip(),
                     makeSTMexp(var("d"))});
       },
       "  a;\n  ;\n  d;\n"},
      {"{ }", [] { return makeSTMscope(nullptr); }, "\n  { /* new scope */\n  }\n"},
  };
  for (const StmCase &c : cases) EXPECT_EQ(listingOf(c.build()), c.listing) << c.source;
}

struct ExpCase {
  const char *source;
  std::function<EXP *()> build;
  const char *listing;
};

TEST(Listing, Expressions) {
  const ExpCase cases[] = {
      {"o[k](1, 2)",
       [] { return makeEXPinvokemethod(S("o"), var("k"), list({makeEXPintconst(1), makeEXPintconst(2)})); },
       "o[k](2,1)"},
      {"o.m(1)",
       [] { return makeEXPinvokemethod(S("o"), makeEXPstringconst(S("m")), makeEXPintconst(1)); },
       "o[\"m\"](1)"},
      {"o.m()", [] { return makeEXPinvokemethod(S("o"), makeEXPstringconst(S("m")), nullptr); },
       "o[\"m\"]()"},
      {"-x", [] { return makeEXPuminus(var("x")); }, "-x"},
      {"!(a && b)", [] { return makeEXPnot(makeEXPand(var("a"), var("b"))); }, "!(a&&b)"},
      {"\"a\" + 1", [] { return makeEXPplus(makeEXPstringconst(S("a")), makeEXPintconst(1)); },
       "(\"a\"+1)"},
      {"(var)x", [] { return makeEXPcast(makeTYPElocal(), var("x")); }, "(var )x"},
      {"(global)x + (const)y",
       [] {
         return makeEXPplus(makeEXPcast(makeTYPEglobal(), var("x")),
                            makeEXPcast(makeTYPEconst(), var("y")));
       },
       "((global )x+(const )y)"},
      {"new X", [] { return makeEXPnew(S("X"), nullptr); }, "new X()"},
      {"new X(a, b)", [] { return makeEXPnew(S("X"), list({var("a"), var("b")})); }, "new X(b,a)"},
      {"f()", [] { return makeEXPinvoke(S("f"), nullptr); }, "f()"},
      {"f(g(1, 2), 3)",
       [] {
         return makeEXPinvoke(
             S("f"), list({makeEXPinvoke(S("g"), list({makeEXPintconst(1), makeEXPintconst(2)})),
                           makeEXPintconst(3)}));
       },
       "f(3,g(2,1))"},
      {"a.b = c[1] = null",
       [] {
         return makeEXPassignment(makeLVALUEid(S("a"), S("b")),
                                  makeEXPassignment(makeLVALUEexp(S("c"), makeEXPintconst(1)),
                                                    makeEXPnull()));
       },
       "a[\"b\"]=c[1]=null"},
      {"a - b * c % d",
       [] {
         return makeEXPminus(var("a"), makeEXPmult(var("b"), makeEXPmodulo(var("c"), var("d"))));
       },
       "(a-(b*(c%d)))"},
      {"a == b != c === d !== e",
       [] {
         return makeEXPstrictnequals(
             makeEXPstrictequals(makeEXPnequals(makeEXPequals(var("a"), var("b")), var("c")),
                                 var("d")),
             var("e"));
       },
       "((((a==b)!=c)===d)!==e)"},
      {"a < b > c <= d >= e / f || g",
       [] {
         return makeEXPor(
             makeEXPgequals(
                 makeEXPlequals(makeEXPgreater(makeEXPless(var("a"), var("b")), var("c")), var("d")),
                 makeEXPdiv(var("e"), var("f"))),
             var("g"));
       },
       "(((((a<b)>c)<=d)>=(e/f))||g)"},
      {"f(a + b + c, d)",
       [] {
         return makeEXPinvoke(
             S("f"), list({makeEXPplus(makeEXPplus(var("a"), var("b")), var("c")), var("d")}));
       },
       "f(d,((a+b)+c))"},
      {"0 + -2147483648 + 2147483647",
       [] {
         return makeEXPplus(makeEXPplus(makeEXPintconst(0), makeEXPintconst(INT32_MIN)),
                            makeEXPintconst(INT32_MAX));
       },
       "((0+-2147483648)+2147483647)"},
      {"1.5, 0.1, 1e20, -2.5",
       [] {
         return list({makeEXPfloatconst(1.5), makeEXPfloatconst(0.1), makeEXPfloatconst(1e20),
                      makeEXPuminus(makeEXPfloatconst(2.5))});
       },
       "1.500000,0.100000,100000000000000000000.000000,-2.500000"},
      {"true, false, boolconst 2",
       [] { return list({makeEXPboolconst(1), makeEXPboolconst(0), makeEXPboolconst(2)}); },
       "true,false,false"},
      {"a string holding a quote, a line break and a percent sign",
       [] { return makeEXPstringconst(S("say \"hi\"\n%d%s")); }, "\"say \"hi\"\n%d%s\""},
  };
  for (const ExpCase &c : cases)
    EXPECT_EQ(listingOf(makeSTMexp(c.build())), "  " + std::string(c.listing) + ";\n") << c.source;
}

/* function f() { } method m(x) { } external ...; on "e" ; x; */
TEST(Listing, TopLevelItems) {
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELfunction(makeFUNCTION(S("f"), nullptr, nullptr, 0)),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext"), S("lib.dll"), makeEXT_TYPEvoid(), nullptr,
                                        makeCALL_TYPEstdcall())),
      makeTOPLEVELfunction(makeFUNCTION(S("m"), makeDECLformal(S("x")), nullptr, 1)),
      makeTOPLEVELevent(makeEVENT(S("e"), makeSTMskip())),
      makeTOPLEVELexternal(makeEXTERNAL(S("ext2"), S("lib.dll"), makeEXT_TYPElong(),
                                        makeEXT_TYPEbyte(), makeCALL_TYPEcdecl())),
  });
  EXPECT_EQ(listing(s),
            "  function f()\n  {\n  }\n"
            "  \n"
            "  \n"
            "  function m(var x)\n  {\n  }\n"
            "  \n"
            "  on \"e\"  {\n    ;\n  }\n"
            "  \n");
  EXPECT_EQ(listing(root({})), "");
}

/* Chains far deeper than the machine stack, and texts longer than any
** buffer, come out whole and in order with the caller's own printf lines. */
TEST(Listing, LongChainsAndTexts) {
  const int n = 1000000;
  STM *body = makeSTMexp(var("x"));
  for (int i = 1; i < n; i++) body = makeSTMsequence(body, makeSTMexp(var("y")));
  EXP *sum = makeEXPintconst(1);
  for (int i = 1; i < n; i++) sum = makeEXPplus(sum, makeEXPintconst(2));
  std::string name(100000, 'f');
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELstms(makeSTMsequence(body, makeSTMexp(sum))),
      makeTOPLEVELfunction(makeFUNCTION(S(name.c_str()), nullptr,
                                        makeSTMexp(makeEXPstringconst(S(name.c_str()))), 0)),
  });

  testing::internal::CaptureStdout();
  printf("before\n");
  prettySCRIPTCOLLECTION(s);
  printf("after\n");
  std::string out = testing::internal::GetCapturedStdout();
  ReleaseAll();

  std::string expected = "before\n  x;\n";
  for (int i = 1; i < n; i++) expected += "  y;\n";
  expected += "  " + std::string(n - 1, '(') + "1";
  for (int i = 1; i < n; i++) expected += "+2)";
  expected += ";\n  \n  function " + name + "()\n  {\n    \"" + name + "\";\n  }\nafter\n";
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

struct Compiled {
  const char *source;
  const char *listing;
};

/* What a compile prints is the listing alone; it is printed even when a
** later pass fails. */
TEST(Listing, ThroughTheCompiler) {
  const Compiled cases[] = {
      {"var x = 1;\nfunction add(a, b) { return a + b; }\non \"click\" { x = add(x, 2); }\n",
       "  var x = 1;\n"
       "  \n"
       "  function add(var a, var b)\n"
       "  {\n"
       "    return (a+b);\n"
       "  }\n"
       "  \n"
       "  on \"click\"  {\n"
       "\n"
       "    { /* new scope */\n"
       "      x=add(2,x);\n"
       "    }\n"
       "  }\n"},
      {"if (x == 1) y = 2; else { y = 3; }",
       "  if ((x==1))\n"
       "  { /* new scope */\n"
       "    y=2;\n"
       "  }\n"
       "   else \n"
       "  { /* new scope */\n"
       "\n"
       "    { /* new scope */\n"
       "      y=3;\n"
       "    }\n"
       "  }\n"},
      {"for (var i = 0; i < 3; i = i + 1) f(i);",
       "  for (var i = 0; (i<3); i=(i+1)) \n  { /* new scope */\n    f(i);\n  }\n"},
      {"for (; i < 3; ) { }",
       "  for (; (i<3); ) \n  { /* new scope */\n\n    { /* new scope */\n    }\n  }\n"},
      {"function f() { }", "  function f()\n  {\n  }\n"},
      {"function f() { return; }", "  function f()\n  {\n    return ;\n  }\n"},
      {"var a, b = 1;", "  var a,b = 1;\n"},
      {"a(); switch (x) { case 1: b(); break; default: c(); } d();", "  a();\n  d();\n"},
      {"external \"lib.dll\" cdecl long ext(byte b, string);\nfunction f() {}\n"
       "external \"lib.dll\" g();",
       "  \n  function f()\n  {\n  }\n  \n"},
      {"method m(var a) { }", "  function m(var a)\n  {\n  }\n"},
      {"o[k](1, 2); -x; !(a && b); \"a\" + 1;",
       "  o[k](2,1);\n  -x;\n  !(a&&b);\n  (\"a\"+1);\n"},
      {"x = (var)y + new X + o.m(1.5) + a.b + 1 - 2 * 3 % 4;",
       "  x=((((((var )y+new X())+o[\"m\"](1.500000))+a[\"b\"])+1)-(2*(3%4)));\n"},
      {"on \"e\" while (i < 3) i = i + 1;",
       "  on \"e\"  {\n    while ((i<3))     i=(i+1);\n  }\n"},
      {"a(); function f() {} b(); c();",
       "  a();\n  \n  function f()\n  {\n  }\n  \n  b();\n  c();\n"},
      {"", ""},
  };
  for (const Compiled &c : cases) {
    TestHost host;
    host.compile(c.source);
    EXPECT_EQ(host.output, c.listing) << c.source;
  }
}

TEST(Listing, NotPrintedAfterASyntaxError) {
  TestHost host;
  host.compile("x = 1;\ny = ;");
  EXPECT_EQ(host.output, "");
  ASSERT_EQ(host.errors.size(), 1u);
}

}  // namespace
