/* The parser on its own: each script is scanned and parsed, and the tree
** under thescriptcollection is compared as text (see support/treedump.h)
** with the tree worked out from the grammar. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/types.h"
#include "orvel/orvel.h"
#include "parser/parse.hpp"
#include "parser/tree.h"
#include "scanner/scanner.h"
#include "support/error.h"
#include "support/code.h"
#include "support/host.h"
#include "support/treedump.h"

namespace {

struct Parsed {
  int result;
  bool rooted; /* the tree has a root */
  std::string tree;
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> literals;
};

Parsed parse(const std::string &source, bool lines = false) {
  TestHost host;
  InitTree(C->tree, &C->names, static_cast<uint32_t>(source.size()));
  ScannerBegin(C, reinterpret_cast<const unsigned char *>(source.data()),
               static_cast<int32_t>(source.size()), "test");
  C->lineno = 1;
  Parsed p;
  p.result = yyparse(C);
  ScannerEnd(C);
  p.rooted = C->tree->root != 0;
  p.tree = dumpTree(*C->tree, lines);
  p.errors = host.errors;
  p.literals = host.literals;
  FinalCleanup();
  return p;
}

/* The tree of a script that must parse. */
std::string tree(const std::string &source, bool lines = false) {
  Parsed p = parse(source, lines);
  EXPECT_EQ(p.result, 0) << source;
  EXPECT_TRUE(p.errors.empty()) << source;
  return p.tree;
}

/* The expression of a script that is one expression statement. */
std::string expr(const std::string &source) {
  std::string t = tree(source + ";");
  const std::string head = "root[stms(exp(", tail = "))]";
  if (t.compare(0, head.size(), head) != 0 || t.size() < head.size() + 3)
    return "not one expression: " + t;
  return t.substr(head.size(), t.size() - head.size() - tail.size());
}

std::vector<Diagnostic> syntaxErrorAt(int32_t line) {
  return {{line, "syntax error"}};
}

TEST(Parser, LineStampsFollowTheLookahead) {
  /* The lvalue is finished by reading "=", the constant needs no lookahead,
  ** the assignment is finished by ";"; the top-level item and the root see
  ** end of input. */
  EXPECT_EQ(tree("x =\n5\n;", true),
            "root@3[stms@3(exp@3(assignment@3(lv@1:x intconst@2:5)))]");
  /* An if without else reads the next statement's first token to learn
  ** that no else follows; the block inside keeps the line of its "}". */
  EXPECT_EQ(tree("if (a)\n{\n  b();\n}\n\nc();\n\n", true),
            "root@8[stms@8("
            "if@6(lvalue@1(lv@1:a) scope@6(scope@4(exp@3(invoke@3:b[]))))"
            " exp@6(invoke@6:c[]))]");
  /* An if-else reduces at the end of its else part; a call at its ")". */
  EXPECT_EQ(tree("if (a) b();\nelse\nc(\n);\n", true),
            "root@5[stms@5(ifelse@4(lvalue@1(lv@1:a)"
            " scope@4(exp@1(invoke@1:b[])) scope@4(exp@4(invoke@4:c[]))))]");
  /* Names in a list wait for "," or the end of the list. */
  EXPECT_EQ(tree("var a,\nb\n= 1\n;", true),
            "root@4[stms@4(decl@4(variable@4(local@1 [id@3:a id@3:b]"
            " intconst@3:1)))]");
}

TEST(Parser, ScriptsAndTopLevelItems) {
  EXPECT_EQ(tree(""), "root[]");
  EXPECT_EQ(tree("// nothing\n/* at all */\n"), "root[]");
  EXPECT_EQ(tree("a(); b(); function f() {} c();"),
            "root[stms(exp(invoke:a[]) exp(invoke:b[]))"
            " function(function:f[](-)) stms(exp(invoke:c[]))]");
  EXPECT_EQ(tree("method m(a, var b) { return a; }"),
            "root[function(method:m[formal:a(local) formal:b(local)]"
            "(return(lvalue(lv:a))))]");
  EXPECT_EQ(tree("on \"go\" {}"), "root[event(on:go(scope(-)))]");
  EXPECT_EQ(tree("on \"go\" x();"), "root[event(on:go(exp(invoke:x[])))]");
  EXPECT_EQ(tree("external \"k.dll\" f();"),
            "root[external(external:f:k.dll(stdcall void []))]");
  EXPECT_EQ(tree("external \"k\" cdecl int g(string s, bool, membuffer m);"
                 "external \"k\" thiscall h(long, byte, float, double);"
                 "external \"k\" stdcall double d();"),
            "root[external(external:g:k(cdecl long [string bool membuffer]))"
            " external(external:h:k(thiscall void [long byte float double]))"
            " external(external:d:k(stdcall double []))]");
}

TEST(Parser, Statements) {
  EXPECT_EQ(tree(";return;return 1;break;continue;{}{;}"),
            "root[stms(skip return(-) return(intconst:1) break continue scope(-)"
            " scope(skip))]");
  EXPECT_EQ(tree("global g; const c = 2; while (x) y();"),
            "root[stms(decl(variable(global [id:g] -))"
            " decl(variable(const [id:c] intconst:2))"
            " while(lvalue(lv:x) exp(invoke:y[])))]");
  EXPECT_EQ(tree("for (var i = 0, var j, k = 1; i < 3; i = i + 1, j = j + 1) x();"),
            "root[stms(for([fdecl(simplevar:i(local intconst:0))"
            " fdecl(simplevar:j(local -)) fexp(assignment(lv:k intconst:1))]"
            " less(lvalue(lv:i) intconst:3)"
            " [assignment(lv:i plus(lvalue(lv:i) intconst:1))"
            " assignment(lv:j plus(lvalue(lv:j) intconst:1))]"
            " scope(exp(invoke:x[]))))]");
  EXPECT_EQ(tree("for (; i < 3; ) x();"),
            "root[stms(for([] less(lvalue(lv:i) intconst:3) []"
            " scope(exp(invoke:x[]))))]");
  /* One initialiser after the last name serves the whole declaration. */
  EXPECT_EQ(tree("var a, b = 1;"),
            "root[stms(decl(variable(local [id:a id:b] intconst:1)))]");
  /* "break ;" is not the break token but a variable named break. */
  EXPECT_EQ(tree("break ;"), "root[stms(exp(lvalue(lv:break)))]");
  /* The else goes with the nearest if. */
  EXPECT_EQ(tree("if (a) if (b) x(); else y();"),
            "root[stms(if(lvalue(lv:a) scope(ifelse(lvalue(lv:b)"
            " scope(exp(invoke:x[])) scope(exp(invoke:y[]))))))]");
}

TEST(Parser, SwitchArms) {
  EXPECT_EQ(tree("switch (x) { }"), "root[stms(switch(lvalue(lv:x) []))]");
  EXPECT_EQ(tree("switch (x) { default: a(); b(); }"),
            "root[stms(switch(lvalue(lv:x) [default("
            "exp(invoke:a[]) exp(invoke:b[]))]))]");
  /* The default arm is hung behind the last case. */
  EXPECT_EQ(tree("switch (x) { case 1: a(); case (-1): case \"s\": case y:"
                 " default: b(); }"),
            "root[stms(switch(lvalue(lv:x) [case(intconst:1 exp(invoke:a[]))"
            " case(uminus(intconst:1) -) case(stringconst:\"s\" -)"
            " case(lvalue(lv:y) -) default(exp(invoke:b[]))]))]");
}

TEST(Parser, CallsStoreTheirArgumentsLastFirst) {
  EXPECT_EQ(expr("f(1, 2, 3)"),
            "invoke:f[intconst:3 intconst:2 intconst:1]");
  EXPECT_EQ(expr("a.m(1, 2)"),
            "invokemethod:a(stringconst:\"m\" [intconst:2 intconst:1])");
  EXPECT_EQ(expr("a[k](1, 2)"),
            "invokemethod:a(lvalue(lv:k) [intconst:2 intconst:1])");
  EXPECT_EQ(expr("new p(1, 2)"), "new:p[intconst:2 intconst:1]");
  EXPECT_EQ(expr("new p"), "new:p[]");
  EXPECT_EQ(expr("f(g(1, 2), null)"),
            "invoke:f[null invoke:g[intconst:2 intconst:1]]");
}

TEST(Parser, Operands) {
  struct { const char *source, *tree; } cases[] = {
      {"a.b = 3", "assignment(lv:a(stringconst:\"b\") intconst:3)"},
      {"a[i + 1] = 3", "assignment(lv:a(plus(lvalue(lv:i) intconst:1)) intconst:3)"},
      {"x = a.b", "assignment(lv:x lvalue(lv:a(stringconst:\"b\")))"},
      {"true", "boolconst:1"},
      {"false", "boolconst:0"},
      {"2.5", "floatconst:2.5"},
      {"(var) x", "cast(local lvalue(lv:x))"},
      {"(global) x", "cast(global lvalue(lv:x))"},
      {"(const) -x", "cast(const uminus(lvalue(lv:x)))"},
      {"!!x", "not(not(lvalue(lv:x)))"},
      {"x == null", "equals(lvalue(lv:x) null)"},
  };
  for (auto &c : cases) EXPECT_EQ(expr(c.source), c.tree) << c.source;
}

TEST(Parser, Precedence) {
  struct { const char *source, *tree; } cases[] = {
      {"x = y = 1", "assignment(lv:x assignment(lv:y intconst:1))"},
      {"x = a + b", "assignment(lv:x plus(lvalue(lv:a) lvalue(lv:b)))"},
      {"a || b && c", "and(or(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a && b || c", "or(and(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a == b < c", "less(equals(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a != b === c !== d",
       "strictnequals(strictequals(nequals(lvalue(lv:a) lvalue(lv:b))"
       " lvalue(lv:c)) lvalue(lv:d))"},
      {"a <= b >= c > d",
       "greater(gequals(lequals(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"
       " lvalue(lv:d))"},
      {"a && b == c", "and(lvalue(lv:a) equals(lvalue(lv:b) lvalue(lv:c)))"},
      {"a < b + c", "less(lvalue(lv:a) plus(lvalue(lv:b) lvalue(lv:c)))"},
      {"a - b - c", "minus(minus(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a + b * c", "plus(lvalue(lv:a) mult(lvalue(lv:b) lvalue(lv:c)))"},
      {"a / b * c", "mult(div(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a * b % c", "mult(lvalue(lv:a) modulo(lvalue(lv:b) lvalue(lv:c)))"},
      {"a % b * c", "mult(modulo(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a / b % c", "div(lvalue(lv:a) modulo(lvalue(lv:b) lvalue(lv:c)))"},
      {"a % b % c", "modulo(modulo(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"-a * b", "mult(uminus(lvalue(lv:a)) lvalue(lv:b))"},
      {"!a && b", "and(not(lvalue(lv:a)) lvalue(lv:b))"},
      {"(a + b) * c", "mult(plus(lvalue(lv:a) lvalue(lv:b)) lvalue(lv:c))"},
      {"a - -b", "minus(lvalue(lv:a) uminus(lvalue(lv:b)))"},
  };
  for (auto &c : cases) EXPECT_EQ(expr(c.source), c.tree) << c.source;
}

TEST(Parser, SyntaxErrors) {
  const char *cases[] = {
      "for (;;) x();",
      "switch (x) { case -1: a(); }",
      "switch (x) { case null: a(); }",
      "switch (x) { default: }",
      "switch (x) { default: a(); case 1: b(); }",
      "x = a.b.c;",
      "a[1][2] = 3;",
      "f(1)(2);",
      "new a.b();",
      "(x) y;",
      "x = -null;",
      "x = 1",
      "function f() x();",
      "if (a) else b();",
      "var;",
      "1 = x;",
      "external \"k\" int;",
      "}",
  };
  for (const char *source : cases) {
    Parsed p = parse(source);
    EXPECT_EQ(p.result, 1) << source;
    EXPECT_EQ(p.errors, syntaxErrorAt(1)) << source;
    EXPECT_FALSE(p.rooted) << source;
  }
}

TEST(Parser, SyntaxErrorIsReportedOnceAtItsLine) {
  Parsed p = parse("a();\nb();\n\n\n\n\nc = ;\nd = ;\n");
  EXPECT_EQ(p.errors, syntaxErrorAt(7));
  EXPECT_FALSE(p.rooted);
  /* Found at end of input: the line reached there. */
  p = parse("x = (1\n\n");
  EXPECT_EQ(p.errors, syntaxErrorAt(3));
  EXPECT_FALSE(p.rooted);
  /* Every top-level item is complete when the stray "}" is read. */
  p = parse("a();\nfunction f() {}\n}\n");
  EXPECT_EQ(p.errors, syntaxErrorAt(3));
  EXPECT_FALSE(p.rooted);
}

TEST(Parser, ScannerErrorEndsTheInput) {
  /* What came before is a whole script: no syntax error follows. */
  Parsed p = parse("x = 1;\n@");
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(p.rooted);
  EXPECT_EQ(p.errors, (std::vector<Diagnostic>{{2, "Invalid character"}}));
  p = parse("x = 1;\ny = @");
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.errors, (std::vector<Diagnostic>{{2, "Invalid character"},
                                               {2, "syntax error"}}));
}

/* Every kind of value the parser holds on its stack is pending when the
** input stops; the leak checker sees that all of it is released. */
TEST(Parser, PendingRecordsAreReleasedOnError) {
  const char *cases[] = {
      "a(); function f(var a, b) { var x, y = 1 + g(2, \"s\", 1.5, true); h(",
      "external \"k\" cdecl int f(string s, bool b, long",
      "external \"k\" double",
      "on \"e\" { switch (x) { case 1: a(); case 2: default: b(); c(",
      "for (var i = 0, j = 1; i < 3; i = i + 1, j.k = a[1](2),",
      "if (a) { x = new p(1, (var) -!y % 2); } else while (b) z[q] =",
      "x = a.b; c = d[e]; f.g(h",
  };
  for (const char *source : cases) {
    Parsed p = parse(source);
    EXPECT_EQ(p.result, 1) << source;
    EXPECT_EQ(p.errors, syntaxErrorAt(1)) << source;
  }
}

TEST(Parser, StackLimit) {
  /* "x = " then n "(" around 1: the stack holds the start state, x, "=",
  ** the n "(" and, at the deepest point, the operand and its ")". */
  auto nested = [](int n) {
    return "x = " + std::string(n, '(') + "1" + std::string(n, ')') + ";";
  };
  EXPECT_EQ(tree(nested(4000)),
            "root[stms(exp(assignment(lv:x intconst:1)))]");
  EXPECT_EQ(parse(nested(9994)).result, 0);
  for (int n : {9995, 10000}) {
    Parsed p = parse(nested(n));
    EXPECT_EQ(p.result, 2) << n;
    EXPECT_EQ(p.errors, syntaxErrorAt(1)) << n;
    EXPECT_FALSE(p.rooted) << n;
  }
  /* Argument lists stay pending: two symbols per argument and the call's
  ** name and "(". The records on the stack are released. */
  std::string calls;
  for (int i = 0; i < 3000; i++) calls += "f(g, ";
  Parsed p = parse(calls);
  EXPECT_EQ(p.result, 2);
  EXPECT_EQ(p.errors, syntaxErrorAt(1));
}

/* A finished top-level item holds no room on the stack: any number of
** items parse, each with the records and lines it had, and the last one
** nests as deep as the second. */
TEST(Parser, AnyNumberOfTopLevelItems) {
  EXPECT_EQ(tree("function f() { }\nx();\ny();\non \"e\" ;\n"
                 "external \"k\" g();\nfunction h() { }\n", true),
            "root@7[function@1(function@1:f[](-))"
            " stms@4(exp@2(invoke@2:x[]) exp@3(invoke@3:y[]))"
            " event@4(on@4:e(skip@4))"
            " external@5(external@5:g:k(stdcall@5 void@5 []))"
            " function@6(function@6:h[](-))]");
  const int n = 12000;
  std::string source;
  for (int i = 0; i < n; i++)
    source += "function f" + std::to_string(i) + "() { }\n";
  source += "x = " + std::string(9993, '(') + "1" + std::string(9993, ')') +
            ";\n";
  Parsed p = parse(source, true);
  ASSERT_EQ(p.result, 0);
  EXPECT_TRUE(p.errors.empty());
  /* Function i stands on line i + 1, and its item with it. */
  for (int i : {0, 1, n / 2, n - 1}) {
    std::string item = "function@" + std::to_string(i + 1) + "(function@" +
                       std::to_string(i + 1) + ":f" + std::to_string(i) + "[]";
    EXPECT_NE(p.tree.find(item), std::string::npos) << item;
  }
  EXPECT_EQ(p.tree.compare(0, 16, "root@12002[funct"), 0);
  TestHost host;
  host.compile(source.substr(0, source.find("x = ")));
  ASSERT_TRUE(host.ok);
  EXPECT_EQ(dwordAt(host.image, dwordAt(host.image, 12)),
            static_cast<uint32_t>(n)); /* the function table's count */
}

TEST(Parser, StringLiteralCallbackSeesExpressionOperandsOnly) {
  Parsed p = parse(
      "on \"go\" {\n"
      "  x = \"a\";\n"
      "  switch (x) { case \"b\": f(\"c\", y.z); }\n"
      "}\n"
      "external \"lib\" g();\n"
      "a.m(\n\"d\"\n);\n");
  EXPECT_EQ(p.result, 0);
  std::vector<Diagnostic> seen = {{2, "a"}, {3, "b"}, {3, "c"}, {7, "d"}};
  EXPECT_EQ(p.literals, seen);
}

/* A host that hears every syntax error hears no literal after the first,
** as a host whose parse stops there. */
TEST(Parser, StringLiteralCallbackStopsAtTheFirstSyntaxError) {
  TestHost host;
  host.takeErrorsAt();
  host.compile("f(\"a\");\nx = ;\nf(\"b\");\ny = ;\n");
  EXPECT_EQ(host.located.size(), 2u);
  EXPECT_EQ(host.literals, (std::vector<Diagnostic>{{1, "a"}}));
}

/* A chain nested in the right operand of a chain nested in the right
** operand of another, through every pass that walks chains: listed, read
** by both symbol passes and translated in source order. */
TEST(Walk, NestedChainsInSourceOrder) {
  TestHost host;
  host.compile("var a; a = ((1 + 2) - (3 * (4 - 5 - 6))) < 7;");
  EXPECT_EQ(host.output, "  var a;\n  a=(((1+2)-(3*((4-5)-6)))<7);\n");
  EXPECT_EQ(codeLines(host.image),
            (std::vector<std::string>{
                "LINE 1", "DECLARE_LOCAL 0", "PUSH_INT 1", "PUSH_INT 2", "ADD",
                "PUSH_INT 3", "PUSH_INT 4", "PUSH_INT 5", "SUB", "PUSH_INT 6",
                "SUB", "MUL", "SUB", "PUSH_INT 7", "LT", "STORE_VAR 0",
                "RETURN"}));
  std::vector<Diagnostic> undefined;
  for (const char *name : {"u1", "u2", "u3", "u4", "u5", "u6", "u7"})
    undefined.push_back(
        {1, "Variable '" + std::string(name) + "' is referenced but not defined"});
  host.compile("((u1 + u2) - (u3 * (u4 - u5 - u6))) < u7;");
  EXPECT_EQ(host.errors, undefined);
  for (Diagnostic &d : undefined)
    d.message = "Function '" + d.message.substr(10, 2) +
                "' is referenced but not defined";
  host.compile("((u1() + u2()) - (u3() * (u4() - u5() - u6()))) < u7();");
  EXPECT_EQ(host.errors, undefined);
}

/* Kinds are named as the source spells them, also where that is a C++
** keyword or operator name; a value that no kind has has no name. */
TEST(Kinds, Names) {
  EXPECT_STREQ(kindName(EXP_and), "and");
  EXPECT_STREQ(kindName(EXP_not), "not");
  EXPECT_STREQ(kindName(EXP_new), "new");
  EXPECT_STREQ(kindName(STM_if), "if");
  EXPECT_STREQ(kindName(CASE_default), "default");
  EXPECT_STREQ(kindName(EXT_TYPE_membuffer), "membuffer");
  EXPECT_STREQ(kindName(static_cast<EXPKind>(7)), "?");
  EXPECT_STREQ(kindName(static_cast<STMKind>(10)), "?");
}

/* An external's type and convention kinds are the numbers the image holds:
** the image format's words for them must be the kinds' own names. */
TEST(Kinds, ExternalTypesAreTheImageNumbers) {
  for (int k = 0; k < 8; k++)
    EXPECT_STREQ(kindName(static_cast<EXT_TYPEKind>(k)), typeName[k]) << k;
  for (int k = 0; k < 3; k++)
    EXPECT_STREQ(kindName(static_cast<CALL_TYPEKind>(k)), callTypeName[k]) << k;
}

}  // namespace
