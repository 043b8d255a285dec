/* The source listing, byte for byte, as a compile prints it. */
#include <gtest/gtest.h>

#include <string>

#include "support/host.h"

namespace {

// Checks the text a compile prints against expected text, character for character. Each table row
// pairs a script with its listing, and listingOf compiles the script in a host of its own, so
// output and errors from one row cannot reach the next. The long test has no table: it builds
// source and expected text side by side, and the two must change together. The last test uses a
// host directly because it also needs the error list.
struct Compiled {
  const char *source;
  // The whole output in Statements, but only the expression's own text in Expressions, where the
  // loop adds the indent and the ending.
  const char *listing;
};

// Whether the compile succeeded is not looked at, so rows may use names they never declare: the
// listing is compared all the same.
std::string listingOf(const std::string &source) {
  TestHost host;
  host.compile(source);
  return host.output;
}

/* What a compile prints is the listing alone, of the tree as the parser
** built it: the scopes it adds, declarations not yet split, switches and
** externals left out. It is printed even when a later pass fails. */
TEST(Listing, Statements) {
  // Call arguments are listed last to first, so add(x, 2) gives add(2,x), while formals keep their
  // order. A function, handler or external is set off from its neighbours by a line of two spaces,
  // with none before the first item or after a last function. A braced else body shows two scopes,
  // one added for the branch and one for the braces.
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
      {"for (var i, j = 1, var k = 2; c; i = 1, j = 2) ;",
       "  for (var i,j=1,var k = 2; c; i=1,j=2) \n  { /* new scope */\n    ;\n  }\n"},
      {"while (i < 3) x;", "  while ((i<3))   x;\n"},
      {"while (c) { break; continue; }",
       "  while (c) \n  { /* new scope */\n    break;\n    continue;\n  }\n"},
      {"if (c) return;", "  if (c)\n  { /* new scope */\n    return ;\n  }\n"},
      {"var a, b = 1; global g; const k = 2;",
       "  var a,b = 1;\n  global g;\n  const k = 2;\n"},
      {"a; switch (x) { case 1: b; default: c; } ; d;", "  a;\n  ;\n  d;\n"},
      {"{ }", "\n  { /* new scope */\n  }\n"},
      {"function f() { }\nexternal \"lib.dll\" stdcall ext();\n"
       "method m(x) { }\non \"e\" ;\n"
       "external \"lib.dll\" cdecl long ext2(byte);",
       "  function f()\n  {\n  }\n"
       "  \n"
       "  \n"
       "  function m(var x)\n  {\n  }\n"
       "  \n"
       "  on \"e\"  {\n    ;\n  }\n"
       "  \n"},
      {"", ""},
  };
  for (const Compiled &c : cases) EXPECT_EQ(listingOf(c.source), c.listing) << c.source;
}

/* Each row is one expression statement. */
TEST(Listing, Expressions) {
  // Each binary operation gets its own parentheses, so the rows also pin precedence and grouping:
  // a - b * c % d gives (a-(b*(c%d))), with % binding tighter than *. Assignments and unary
  // operators get none.
  const Compiled cases[] = {
      {"o[k](1, 2)", "o[k](2,1)"},
      {"o.m(1)", "o[\"m\"](1)"},
      {"o.m()", "o[\"m\"]()"},
      {"-x", "-x"},
      {"!(a && b)", "!(a&&b)"},
      {"\"a\" + 1", "(\"a\"+1)"},
      {"(var)x", "(var )x"},
      {"(global)x + (const)y", "((global )x+(const )y)"},
      {"new X", "new X()"},
      {"new X(a, b)", "new X(b,a)"},
      {"f()", "f()"},
      {"f(g(1, 2), 3)", "f(3,g(2,1))"},
      {"a.b = c[1] = null", "a[\"b\"]=c[1]=null"},
      {"a - b * c % d", "(a-(b*(c%d)))"},
      {"a == b != c === d !== e", "((((a==b)!=c)===d)!==e)"},
      {"a < b > c <= d >= e / f || g", "(((((a<b)>c)<=d)>=(e/f))||g)"},
      {"f(a + b + c, d)", "f(d,((a+b)+c))"},
      /* 2147483648 wraps to the smallest integer. */
      {"0 + 2147483648 + 2147483647", "((0+-2147483648)+2147483647)"},
      {"true", "true"},
      {"false", "false"},
      /* Stored after escapes, listed as stored. */
      {"\"say ~\"hi~\"~n%d%s~~\"", "\"say \"hi\"\n%d%s~\""},
  };
  // The semicolon makes the row a statement; the listing then indents it by two spaces and ends it
  // with a semicolon and a line feed.
  for (const Compiled &c : cases)
    EXPECT_EQ(listingOf(c.source + std::string(";")),
              "  " + std::string(c.listing) + ";\n")
        << c.source;
  /* Update lists keep source order. */
  EXPECT_EQ(listingOf("for (; c; 1.5, 0.1, 100000000000000000000.0, -2.5) ;"),
            "  for (; c; 1.500000,0.100000,100000000000000000000.000000,"
            "-2.500000) \n  { /* new scope */\n    ;\n  }\n");
}

/* A million statements and a million-operand chain, whole and in order;
** a name longer than any buffer, and the longest string. */
TEST(Listing, LongChainsAndTexts) {
  const int n = 1000000;
  // 4096 bytes is the limit for a string constant; one more is an error.
  const std::string name(100000, 'f'), text(4096, 't');
  std::string source = "x;", expected = "  x;\n";
  // Enough for both: per step the source grows by 2 + 2 bytes and the listing by 5 + 4, about 9
  // million in all plus the long name and text.
  source.reserve(12 * n);
  expected.reserve(12 * n);
  for (int i = 1; i < n; i++) {
    source += "y;";
    expected += "  y;\n";
  }
  source += "1";
  // The chain groups to the left, so n operands need n - 1 opening parentheses in front and one
  // closing after each later operand: three operands give ((1+2)+2).
  expected += "  " + std::string(n - 1, '(') + "1";
  for (int i = 1; i < n; i++) {
    source += "+2";
    expected += "+2)";
  }
  source += ";\nfunction " + name + "() { \"" + text + "\"; }";
  expected += ";\n  \n  function " + name + "()\n  {\n    \"" + text +
              "\";\n  }\n";
  const std::string out = listingOf(source);
  // Sizes come first, and the texts are compared as a plain truth value, so a failure does not
  // print megabytes of listing.
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// The valid first statement is not listed either: nothing is printed until the whole script has
// parsed.
TEST(Listing, NotPrintedAfterASyntaxError) {
  TestHost host;
  host.compile("x = 1;\ny = ;");
  EXPECT_EQ(host.output, "");
  ASSERT_EQ(host.errors.size(), 1u);
}

}  // namespace
