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

// Chains the given top-level items, in the order listed, into a collection such as a finished
// parse leaves. An empty list is allowed and stands for an empty script, whose listing is expected
// to be the empty string.
SCRIPTCOLLECTION *root(std::initializer_list<TOPLEVEL *> tops) {
  return makeSCRIPTCOLLECTION(C, items(tops));
}

// Prints the tree while stdout is captured and returns the text. The arena is released before
// returning, so the tree passed in is dead afterwards: a tree can be listed once, and nothing
// allocated in the arena earlier may be used after the call.
std::string listing(SCRIPTCOLLECTION *s) {
  testing::internal::CaptureStdout();
  prettySCRIPTCOLLECTION(C, s);
  std::string out = testing::internal::GetCapturedStdout();
  ReleaseAll(&C->arena);
  return out;
}

// Wraps one statement as the sole top-level item, so no separator line gets into the text and the
// statement starts at the outermost indent of two spaces.
std::string listingOf(STM *s) {
  return listing(root({makeTOPLEVELstms(C, s)}));
}

/* var x = 1;
** function add(a, b) { return a + b; }
** on "click" { x = add(x, 2); } */
TEST(Listing, VariableFunctionAndHandler) {
  // Formals form a list through next, linked here by hand in source order. The listing keeps that
  // order and writes var before each name, whether or not the source had it.
  DECL *formals = makeDECLformal(C, S("a"));
  formals->next = makeDECLformal(C, S("b"));
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELstms(
          C, makeSTMdecl(C, makeDECLvariable(C, makeTYPElocal(C),
                                             makeIDENTIFIER(C, S("x")),
                                             makeEXPintconst(C, 1)))),
      makeTOPLEVELfunction(
          C, makeFUNCTION(C, S("add"), formals,
                          makeSTMreturn(C, makeEXPplus(C, var("a"), var("b"))),
                          0)),
      makeTOPLEVELevent(
          C, makeEVENT(
                 C, S("click"),
                 makeSTMscope(
                     C, makeSTMexp(C, makeEXPassignment(
                                          C, lv("x"),
                                          makeEXPinvoke(
                                              C, S("add"),
                                              list({var("x"), makeEXPintconst(
                                                                  C, 2)}))))))),
  });
  // The call add(x, 2) comes out as add(2,x), since arguments are listed last to first. The lines
  // holding two spaces separate neighbouring top-level items: three items give two of them. The
  // empty line in the handler arises because a scope begins with a line break of its own and the
  // handler's opening brace has already ended its line.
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
  // Both branches sit in a scope even where the source has no braces. The braces after else add a
  // second scope inside that one, so the then branch is one scope deep and the else branch two.
  STM *s = makeSTMifelse(
      C, makeEXPequals(C, var("x"), makeEXPintconst(C, 1)),
      makeSTMscope(C, makeSTMexp(C, makeEXPassignment(C, lv("y"),
                                                      makeEXPintconst(C, 2)))),
      makeSTMscope(
          C, makeSTMscope(
                 C, makeSTMexp(C, makeEXPassignment(C, lv("y"),
                                                    makeEXPintconst(C, 3))))));
  // The doubled parentheses have two sources: the if statement writes one pair around its
  // condition, and the binary expression x==1 writes the other. The else is preceded by three
  // spaces and followed by one, and the line break after it belongs to the scope that follows.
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

// One statement with its exact listing. The tree is made by a function, not stored, because
// listing() empties the arena after each case; trees built together with the table would be gone
// after the first one. The source text is there for the reader and the failure message and is not
// compiled.
struct StmCase {
  const char *source;
  std::function<STM *()> build;
  const char *listing;
};

TEST(Listing, Statements) {
  const StmCase cases[] = {
      {"for (var i = 0; i < 3; i = i + 1) f(i);",
       [] {
         // The initialiser is a declaration and prints with spaces round its equals sign, while
         // the update is an assignment expression and prints without them: var i = 0 against
         // i=(i+1).
         return makeSTMfor(
             C,
             makeFORINITdecl(
                 C, makeDECLsimplevar(C, S("i"), makeEXPintconst(C, 0))),
             makeEXPless(C, var("i"), makeEXPintconst(C, 3)),
             makeEXPassignment(C, lv("i"),
                               makeEXPplus(C, var("i"), makeEXPintconst(C, 1))),
             makeSTMscope(C,
                          makeSTMexp(C, makeEXPinvoke(C, S("f"), var("i")))));
       },
       "  for (var i = 0; (i<3); i=(i+1)) \n  { /* new scope */\n    f(i);\n  "
       "}\n"},
      {"for (; i < 3; ) { }",
       [] {
         // A missing initialiser and a missing update are null and leave their places in the
         // header empty; both semicolons stay. The empty braces are a scope with a null body
         // inside the loop's own scope, which gives two nested pairs with nothing between them.
         return makeSTMfor(C, nullptr,
                           makeEXPless(C, var("i"), makeEXPintconst(C, 3)),
                           nullptr, makeSTMscope(C, makeSTMscope(C, nullptr)));
       },
       "  for (; (i<3); ) \n  { /* new scope */\n\n    { /* new scope */\n    "
       "}\n  }\n"},
      {"for (var i, j = 1, var k = 2; c; i = 1, j = 2) ;",
       [] {
         // Initialisers are a chain that may mix declarations and plain expressions. Here i is
         // declared without a value, j=1 is only an assignment, and k is declared with a value, so
         // var is repeated for k and is absent before j.
         FORINIT *in =
             makeFORINITdecl(C, makeDECLsimplevar(C, S("i"), nullptr));
         in->next = makeFORINITexp(
             C, makeEXPassignment(C, lv("j"), makeEXPintconst(C, 1)));
         in->next->next = makeFORINITdecl(
             C, makeDECLsimplevar(C, S("k"), makeEXPintconst(C, 2)));
         return makeSTMfor(
             C, in, var("c"),
             list({makeEXPassignment(C, lv("i"), makeEXPintconst(C, 1)),
                   makeEXPassignment(C, lv("j"), makeEXPintconst(C, 2))}),
             makeSTMscope(C, makeSTMskip(C)));
       },
       "  for (var i,j=1,var k = 2; c; i=1,j=2) \n  { /* new scope */\n    ;\n "
       " }\n"},
      {"while (i < 3) x;",
       [] {
         // Without a scope the body stays on the line of the while. The three spaces before x are
         // the one that follows the closing parenthesis and the two of the body's own indent.
         return makeSTMwhile(C, makeEXPless(C, var("i"), makeEXPintconst(C, 3)),
                             makeSTMexp(C, var("x")));
       },
       "  while ((i<3))   x;\n"},
      {"while (c) { break; continue; }",
       [] {
         // With a scope the blank after the closing parenthesis is still written, so the header
         // line ends in a space before the scope's line break.
         return makeSTMwhile(
             C, var("c"),
             makeSTMscope(C, seq({makeSTMbreak(C), makeSTMcontinue(C)})));
       },
       "  while (c) \n  { /* new scope */\n    break;\n    continue;\n  }\n"},
      {"if (c) return;",
       [] {
         // A return without a value keeps the blank that would precede the value, hence "return
         // ;". Unlike while, the if header has no blank after its parenthesis.
         return makeSTMif(C, var("c"),
                          makeSTMscope(C, makeSTMreturn(C, nullptr)));
       },
       "  if (c)\n  { /* new scope */\n    return ;\n  }\n"},
      {"var a, b = 1; global g; const k = 2;",
       [] {
         // Two names share one declaration and one initialiser, so the value is written once,
         // after the last name. The three declarations also cover the three type words var, global
         // and const, and g shows that a null initialiser drops the equals sign as well.
         IDENTIFIER *ab = makeIDENTIFIER(C, S("a"));
         ab->next = makeIDENTIFIER(C, S("b"));
         return seq({makeSTMdecl(C, makeDECLvariable(C, makeTYPElocal(C), ab,
                                                     makeEXPintconst(C, 1))),
                     makeSTMdecl(C, makeDECLvariable(C, makeTYPEglobal(C),
                                                     makeIDENTIFIER(C, S("g")),
                                                     nullptr)),
                     makeSTMdecl(C, makeDECLvariable(C, makeTYPEconst(C),
                                                     makeIDENTIFIER(C, S("k")),
                                                     makeEXPintconst(C, 2)))});
       },
       "  var a,b = 1;\n  global g;\n  const k = 2;\n"},
      {"a; switch (x) { case 1: b; default: c; } ; d;",
       [] {
         // The switch adds nothing to the listing, neither its head nor its cases. The lone
         // semicolon between a and d comes from the skip statement that follows it.
         CASE *cs =
             makeCASEnormal(C, makeEXPintconst(C, 1), makeSTMexp(C, var("b")));
         addDefaultCase(cs, makeCASEdefault(C, makeSTMexp(C, var("c"))));
         return seq({makeSTMexp(C, var("a")), makeSTMswitch(C, var("x"), cs),
                     makeSTMskip(C), makeSTMexp(C, var("d"))});
       },
       "  a;\n  ;\n  d;\n"},
      {"{ }", [] { return makeSTMscope(C, nullptr); },
       "\n  { /* new scope */\n  }\n"},
  };
  // The tree is built here, one case at a time, so it lives in the arena just until its own
  // listing is taken.
  for (const StmCase &c : cases) EXPECT_EQ(listingOf(c.build()), c.listing) << c.source;
}

// As StmCase, but for an expression. The listing holds the expression's text alone; the loop below
// adds the indent and semicolon of the statement that carries it.
struct ExpCase {
  const char *source;
  std::function<EXP *()> build;
  const char *listing;
};

TEST(Listing, Expressions) {
  const ExpCase cases[] = {
      {"o[k](1, 2)",
       [] {
         // A method call is listed in index form, and its arguments run last to first as in a
         // plain call: 1, 2 becomes 2,1.
         return makeEXPinvokemethod(
             C, S("o"), var("k"),
             list({makeEXPintconst(C, 1), makeEXPintconst(C, 2)}));
       },
       "o[k](2,1)"},
      {"o.m(1)",
       [] {
         // A method named with a dot is held as a string constant, so it prints in quotes between
         // brackets and stays distinct from o[k], where k is a variable.
         return makeEXPinvokemethod(C, S("o"), makeEXPstringconst(C, S("m")),
                                    makeEXPintconst(C, 1));
       },
       "o[\"m\"](1)"},
      {"o.m()",
       [] {
         // Null stands for an empty argument list, and the parentheses are still written.
         return makeEXPinvokemethod(C, S("o"), makeEXPstringconst(C, S("m")),
                                    nullptr);
       },
       "o[\"m\"]()"},
      {"-x", [] { return makeEXPuminus(C, var("x")); }, "-x"},
      {"!(a && b)",
       [] { return makeEXPnot(C, makeEXPand(C, var("a"), var("b"))); },
       "!(a&&b)"},
      {"\"a\" + 1",
       [] {
         return makeEXPplus(C, makeEXPstringconst(C, S("a")),
                            makeEXPintconst(C, 1));
       },
       "(\"a\"+1)"},
      {"(var)x", [] { return makeEXPcast(C, makeTYPElocal(C), var("x")); },
       "(var )x"},
      {"(global)x + (const)y",
       [] {
         // The type word is written with the blank it has in a declaration, which is why a space
         // stands before the closing parenthesis of the cast.
         return makeEXPplus(C, makeEXPcast(C, makeTYPEglobal(C), var("x")),
                            makeEXPcast(C, makeTYPEconst(C), var("y")));
       },
       "((global )x+(const )y)"},
      {"new X", [] { return makeEXPnew(C, S("X"), nullptr); }, "new X()"},
      {"new X(a, b)",
       [] {
         return makeEXPnew(C, S("X"), list({var("a"), var("b")}));
       },
       "new X(b,a)"},
      {"f()", [] { return makeEXPinvoke(C, S("f"), nullptr); }, "f()"},
      {"f(g(1, 2), 3)",
       [] {
         // The reversal happens at each call separately. The outer call puts 3 before g, the inner
         // one puts 2 before 1, and the inner call moves as a whole.
         return makeEXPinvoke(
             C, S("f"),
             list({makeEXPinvoke(
                       C, S("g"),
                       list({makeEXPintconst(C, 1), makeEXPintconst(C, 2)})),
                   makeEXPintconst(C, 3)}));
       },
       "f(3,g(2,1))"},
      {"a.b = c[1] = null",
       [] {
         // A field target prints as an index by a quoted name, like a dotted method. An assignment
         // writes no parentheses round itself, so the chained one follows the equals sign
         // directly.
         return makeEXPassignment(
             C, makeLVALUEid(C, S("a"), S("b")),
             makeEXPassignment(C,
                               makeLVALUEexp(C, S("c"), makeEXPintconst(C, 1)),
                               makeEXPnull(C)));
       },
       "a[\"b\"]=c[1]=null"},
      {"a - b * c % d",
       [] {
         // The parentheses show how the tree nests, not what the source wrote. Modulo sits below
         // the multiplication here, as the parser has it: the compiled case 2 * 3 % 4 further down
         // lists as (2*(3%4)).
         return makeEXPminus(
             C, var("a"),
             makeEXPmult(C, var("b"), makeEXPmodulo(C, var("c"), var("d"))));
       },
       "(a-(b*(c%d)))"},
      {"a == b != c === d !== e",
       [] {
         // The equality operators nest to the left, so the first comparison is the innermost and
         // the last operator is the root of the tree.
         return makeEXPstrictnequals(
             C,
             makeEXPstrictequals(
                 C,
                 makeEXPnequals(C, makeEXPequals(C, var("a"), var("b")),
                                var("c")),
                 var("d")),
             var("e"));
       },
       "((((a==b)!=c)===d)!==e)"},
      {"a < b > c <= d >= e / f || g",
       [] {
         // Covers the remaining comparisons, division and logical or in one tree. The comparisons
         // nest to the left, the division is the right operand of >=, and the or is outermost.
         return makeEXPor(
             C,
             makeEXPgequals(
                 C,
                 makeEXPlequals(
                     C,
                     makeEXPgreater(C, makeEXPless(C, var("a"), var("b")),
                                    var("c")),
                     var("d")),
                 makeEXPdiv(C, var("e"), var("f"))),
             var("g"));
       },
       "(((((a<b)>c)<=d)>=(e/f))||g)"},
      {"f(a + b + c, d)",
       [] {
         // Reversal moves whole arguments and leaves operands alone: d comes first, yet a+b+c
         // keeps its order.
         return makeEXPinvoke(
             C, S("f"),
             list({makeEXPplus(C, makeEXPplus(C, var("a"), var("b")), var("c")),
                   var("d")}));
       },
       "f(d,((a+b)+c))"},
      {"0 + -2147483648 + 2147483647",
       [] {
         // The smallest 32-bit number is built as one constant, not as a negated one, so its sign
         // is printed with its digits and no parentheses part it from the plus.
         return makeEXPplus(C,
                            makeEXPplus(C, makeEXPintconst(C, 0),
                                        makeEXPintconst(C, INT32_MIN)),
                            makeEXPintconst(C, INT32_MAX));
       },
       "((0+-2147483648)+2147483647)"},
      {"1.5, 0.1, 1e20, -2.5",
       [] {
         // A comma list that is not an argument list keeps its order. Floats print with six
         // decimals and no exponent, so 1e20 is written out in full.
         return list({makeEXPfloatconst(C, 1.5), makeEXPfloatconst(C, 0.1),
                      makeEXPfloatconst(C, 1e20),
                      makeEXPuminus(C, makeEXPfloatconst(C, 2.5))});
       },
       "1.500000,0.100000,100000000000000000000.000000,-2.500000"},
      {"true, false, boolconst 2",
       [] {
         // Of the three values tried, 1 prints as true while 0 and 2 both print as false.
         return list({makeEXPboolconst(C, 1), makeEXPboolconst(C, 0),
                      makeEXPboolconst(C, 2)});
       },
       "true,false,false"},
      {"a string holding a quote, a line break and a percent sign",
       [] { return makeEXPstringconst(C, S("say \"hi\"\n%d%s")); },
       "\"say \"hi\"\n%d%s\""},
  };
  // Each expression is listed as a statement, which supplies the two leading spaces and the
  // semicolon. The last case needs the text to pass through untouched: quotes and line break are
  // not escaped, and its %d%s must not be taken as a printf format.
  for (const ExpCase &c : cases)
    EXPECT_EQ(listingOf(makeSTMexp(C, c.build())),
              "  " + std::string(c.listing) + ";\n")
        << c.source;
}

/* function f() { } method m(x) { } external ...; on "e" ; x; */
TEST(Listing, TopLevelItems) {
  // The last argument of makeFUNCTION differs between f and m, 0 against 1, yet both are listed
  // with the word function. A null body still gets its braces.
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELfunction(C, makeFUNCTION(C, S("f"), nullptr, nullptr, 0)),
      makeTOPLEVELexternal(
          C, makeEXTERNAL(C, S("ext"), S("lib.dll"), makeEXT_TYPEvoid(C),
                          nullptr, makeCALL_TYPEstdcall(C))),
      makeTOPLEVELfunction(
          C, makeFUNCTION(C, S("m"), makeDECLformal(C, S("x")), nullptr, 1)),
      makeTOPLEVELevent(C, makeEVENT(C, S("e"), makeSTMskip(C))),
      makeTOPLEVELexternal(
          C, makeEXTERNAL(C, S("ext2"), S("lib.dll"), makeEXT_TYPElong(C),
                          makeEXT_TYPEbyte(C), makeCALL_TYPEcdecl(C))),
  });
  // Externals print no text of their own but still count for the separators. Five items give four
  // separator lines: two between f and m, where an external stands, one before the event, and one
  // at the end before the second external.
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
  STM *body = makeSTMexp(C, var("x"));
  // Each step makes the chain so far the first part of a new sequence, so x ends up n - 1 levels
  // down on the left. A printer that called itself for that side would need as many stack frames.
  for (int i = 1; i < n; i++)
    body = makeSTMsequence(C, body, makeSTMexp(C, var("y")));
  EXP *sum = makeEXPintconst(C, 1);
  // The sum nests to the left in the same way, with n - 1 additions round the first constant.
  for (int i = 1; i < n; i++) sum = makeEXPplus(C, sum, makeEXPintconst(C, 2));
  std::string name(100000, 'f');
  SCRIPTCOLLECTION *s = root({
      makeTOPLEVELstms(C, makeSTMsequence(C, body, makeSTMexp(C, sum))),
      makeTOPLEVELfunction(
          C, makeFUNCTION(C, S(name.c_str()), nullptr,
                          makeSTMexp(C, makeEXPstringconst(C, S(name.c_str()))),
                          0)),
  });

  // The capture is done by hand here, not through listing(), so that the two printf lines fall
  // inside it. They show that the listing takes its turn in the stdio output: text written past
  // that buffer could land ahead of "before", and text held back could follow "after".
  testing::internal::CaptureStdout();
  printf("before\n");
  prettySCRIPTCOLLECTION(C, s);
  printf("after\n");
  std::string out = testing::internal::GetCapturedStdout();
  ReleaseAll(&C->arena);

  std::string expected = "before\n  x;\n";
  for (int i = 1; i < n; i++) expected += "  y;\n";
  // Each of the n - 1 additions opens a parenthesis before the first operand, so they all pile up
  // ahead of the 1, and each closes after its own 2.
  expected += "  " + std::string(n - 1, '(') + "1";
  for (int i = 1; i < n; i++) expected += "+2)";
  expected += ";\n  \n  function " + name + "()\n  {\n    \"" + name + "\";\n  }\nafter\n";
  // The texts are over nine million bytes long. Sizes are compared first, and equality is tested
  // as a plain condition so that a failure does not print both strings.
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// A script and the exact text its compile must print.
struct Compiled {
  const char *source;
  const char *listing;
};

/* What a compile prints is the listing alone; it is printed even when a
** later pass fails. */
TEST(Listing, ThroughTheCompiler) {
  // Several sources repeat those of the tests above with the same expected text, which ties the
  // hand-built trees to what the parser really makes. Others show source details the listing
  // loses, such as the word method and the externals.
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
  // Success of the compile is not checked, because some cases are meant to fail after the listing:
  // f(i), for one, calls a function that is defined nowhere.
  for (const Compiled &c : cases) {
    TestHost host;
    host.compile(c.source);
    // The whole output is compared, so a stray message printed by another pass would fail the case
    // too.
    EXPECT_EQ(host.output, c.listing) << c.source;
  }
}

TEST(Listing, NotPrintedAfterASyntaxError) {
  TestHost host;
  // The first statement is correct and already read when the second fails, yet it must not appear:
  // nothing is listed before the whole script has parsed.
  host.compile("x = 1;\ny = ;");
  EXPECT_EQ(host.output, "");
  ASSERT_EQ(host.errors.size(), 1u);
}

}  // namespace
