/* Where errors really are: every error class reported through ErrorAt with
** the file, line and column of the offending token or record (inside
** includes, with CR LF line ends and tabs), the syntax error texts, and
** Error still getting exactly its old lines and texts. Then the listing
** through Output. Columns are byte columns: a tab counts 1. */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "orvel/index.h"
#include "orvel/orvel.h"
#include "support/host.h"
#include "support/location.h"

namespace {

// One failing compile. The included files are given by name and content. An expected error reads
// as file, line, column, line of the main script, and message. The main line is where the compiler
// stood in the main script, so it can lie beyond the token's own line, and for an error in an
// include it is the line of the include directive there.
struct Case {
  const char *what;
  std::map<std::string, std::string> includes;
  std::string source;
  std::vector<Located> expected;
};

const std::string eofError = "expected expression at end of input";

// Builds an assignment whose value sits in n pairs of parentheses: parens(2, "1") gives "x =
// ((1));". The text before the first parenthesis takes four columns, so parenthesis k stands at
// column k + 4 and the inner text starts at column n + 5.
std::string parens(int n, const char *inner) {
  return "x = " + std::string(n, '(') + inner + std::string(n, ')') + ";";
}

const std::vector<Case> &cases() {
  static const std::vector<Case> table = {
      /* Scanner errors; the parser then meets the input's end where the
      ** scanner stopped. */
      {"invalid character after CR LF and a tab", {},
       "x = 1;\r\n\ty = @;",
       {{"demo.script", 2, 6, 2, "Invalid character"},
        {"demo.script", 2, 6, 2, eofError}}},
      {"unterminated string at its quote", {},
       "a = 1;\nb = \"abc\nc = 2;",
       {{"demo.script", 2, 5, 2, "Unterminated string constant"},
        {"demo.script", 2, 5, 2, eofError}}},
      {"long string at its quote", {},
       "s = \"" + std::string(4097, 'x') + "\";",
       {{"demo.script", 1, 5, 1, "String constant too long"},
        {"demo.script", 1, 5, 1, eofError}}},
      {"long string with escapes at its quote", {},
       "t = \"~~" + std::string(4096, 'x') + "\";",
       {{"demo.script", 1, 5, 1, "String constant too long"},
        {"demo.script", 1, 5, 1, eofError}}},
      {"unclosed comment at the outermost opening", {},
       "x = 1;\n/* a /* b */\n c",
       {{"demo.script", 2, 1, 3, "Unclosed comment."}}},
      {"error on a line that starts inside a block comment", {},
       "/* a\n*/ zz = 1;",
       {{"demo.script", 2, 4, 2,
         "Variable 'zz' is referenced but not defined"}}},
      {"include name expected at the byte found", {},
       "#include <a.inc>",
       {{"demo.script", 1, 10, 1, "Include filename expected"}}},
      {"include name missing at the end, at the directive", {},
       "x = 1;\n#include",
       {{"demo.script", 2, 1, 2, "Include filename expected"}}},
      {"include not found at the name's quote", {},
       "x = 1;\n  #include \"nope.inc\"",
       {{"demo.script", 2, 12, 2, "Error opening include file nope.inc"}}},
      {"includes too deep, in the included file", {{"self.inc", "#include \"self.inc\""}},
       "#include \"self.inc\"",
       {{"self.inc", 1, 10, 1, "Includes nested too deeply (20)"}}},
      {"byte-order mark of an include is no column",
       {{"d.inc", "\xEF\xBB\xBFvar w = @;"}},
       "#include \"d.inc\"",
       {{"d.inc", 1, 9, 1, "Invalid character"},
        {"d.inc", 1, 9, 1, eofError}}},

      /* Syntax errors say what was expected before the token met, as
      ** written; a missing ';' is placed just past the token before it. */
      {"identifier", {}, "x = 1 b;",
       {{"demo.script", 1, 6, 1, "expected ';' before 'b'"}}},
      {"string literal", {}, "x = \"abc\" \"d\";",
       {{"demo.script", 1, 10, 1, "expected ';' before '\"d\"'"}}},
      {"string literal with an escape", {}, "x = 1 \"a~nb\";",
       {{"demo.script", 1, 6, 1, "expected ';' before '\"a~nb\"'"}}},
      {"second of the zeros of 007", {}, "x = (007);",
       {{"demo.script", 1, 7, 1, "expected ')' before '0'"}}},
      /* What was expected is what the parser could take where it read the
      ** token, before it reduced on it: a list may go on. */
      {"argument after an argument", {}, "f(1, 2 3);",
       {{"demo.script", 1, 8, 1, "expected ')' or ',' before '3'"}}},
      {"formal after a formal", {}, "function f(a b) {}",
       {{"demo.script", 1, 14, 1, "expected ')' or ',' before 'b'"}}},
      {"deep in brackets", {}, "x = " + std::string(20, '(') + "1 2" +
                                   std::string(20, ')') + ";",
       {{"demo.script", 1, 27, 1, "expected ')' before '2'"}}},
      {"after reductions deeper than the kept top", {},
       "x = y = z = w = v = u = 1 2;",
       {{"demo.script", 1, 26, 1, "expected ';' before '2'"}}},
      {"number after a leading zero", {}, "x = 05;",
       {{"demo.script", 1, 6, 1, "expected ';' before '5'"}}},
      {"long token cut", {}, "x = 1 " + std::string(100, 'a') + ";",
       {{"demo.script", 1, 6, 1,
         "expected ';' before '" + std::string(64, 'a') + "...'"}}},
      {"token of exactly 64 bytes kept whole", {},
       "x = 1 " + std::string(64, 'a') + ";",
       {{"demo.script", 1, 6, 1,
         "expected ';' before '" + std::string(64, 'a') + "'"}}},
      {"end of file after the last byte", {}, "x = 1",
       {{"demo.script", 1, 6, 1, "expected ';' at end of input"}}},
      {"end of file after a line feed", {}, "x = 1\n",
       {{"demo.script", 1, 6, 2, "expected ';' at end of input"}}},
      {"in a nested include with CR LF and tabs",
       {{"a.inc", "\r\n#include \"b.inc\"\r\n"},
        {"b.inc", "x = 1\r\n\t\ty = 2;\r\n"}},
       "z = 0;\n\n#include \"a.inc\"\n",
       {{"b.inc", 1, 6, 3, "expected ';' before 'y'"}}},
      /* "x = " and 9995 "(": shifting the first ")" fills the 10000th
      ** stack entry; with 10000 "(" the 9997th does. Both are column
      ** 10001. */
      {"stack overflow at a closing parenthesis", {}, parens(9995, "1"),
       {{"demo.script", 1, 10001, 1, "syntax error: nesting too deep"}}},
      {"stack overflow at an opening parenthesis", {}, parens(10000, "1"),
       {{"demo.script", 1, 10001, 1, "syntax error: nesting too deep"}}},

      /* Weeding, declaration and resolution errors at their record: the
      ** statement's keyword, the name declared or used. */
      {"break", {}, "var x = 1;\nif (x) { break; }",
       {{"demo.script", 2, 10, 2, "Invalid break"}}},
      {"continue in an include with CR LF and a tab",
       {{"a.inc", "var y = 1;\r\n\tcontinue;\r\n"}},
       "var x;\n#include \"a.inc\"\n",
       {{"a.inc", 2, 2, 2, "Invalid continue"}}},
      {"event handler return", {}, "on \"e\" { return 1; }",
       {{"demo.script", 1, 10, 1, "Event handler cannot return a value"}}},
      {"function declared twice", {}, "function f() {}\nfunction f() {}",
       {{"demo.script", 2, 10, 2, "Duplicate declaration of function 'f'"}}},
      {"external after a function", {},
       "function f() {}\nexternal \"k\" int f();",
       {{"demo.script", 2, 18, 2, "Duplicate declaration of function 'f'"}}},
      {"formal", {}, "function g(a, var a) {}",
       {{"demo.script", 1, 19, 1, "Duplicate declaration of formal 'a'"}}},
      {"name in a declaration list", {}, "var a, b, a;",
       {{"demo.script", 1, 11, 1, "Duplicate declaration of variable 'a'"}}},
      {"for initialiser", {}, "var i;\nfor (var i = 0; i < 1; i = i + 1) {}",
       {{"demo.script", 2, 10, 2, "Duplicate declaration of variable 'i'"}}},
      {"undefined variable", {}, "var x = y;",
       {{"demo.script", 1, 9, 1,
         "Variable 'y' is referenced but not defined"}}},
      {"function used as a variable", {}, "function f() {}\nvar z = f;",
       {{"demo.script", 2, 9, 2, "Identifier 'f' is not a variable"}}},
      {"undefined function in a nested include",
       {{"a.inc", "\r\n#include \"b.inc\"\r\n"},
        {"b.inc", "z = 1;\r\n\t\tg(1);\r\n"}},
       "var z = 0;\n\n#include \"a.inc\"\n",
       {{"b.inc", 2, 3, 3, "Function 'g' is referenced but not defined"}}},
      {"variable called", {}, "var v;\nv(1);",
       {{"demo.script", 2, 1, 2, "Trying to use variable v as a function"}}},
      {"new at the class name", {}, "var o = new Obj();",
       {{"demo.script", 1, 13, 1,
         "Object 'Obj' is referenced but no constuctor is defined"}}},
      {"method of an undefined name", {}, "u.m();",
       {{"demo.script", 1, 1, 1,
         "Method is called for 'u' which is not defined"}}},
      {"method of a function", {}, "function h() {}\nh.m();",
       {{"demo.script", 2, 1, 2,
         "Trying to call method of a non-variable h"}}},
      {"an assignment used as a value", {}, "var x, y;\nx = y =\n 1;",
       {{"demo.script", 2, 5, 3, "Assignment cannot be used as a value"}}},
      {"an include opened twice", {{"c.inc", "z = q;"}},
       "var z;\n#include \"c.inc\"\n#include \"c.inc\"",
       {{"c.inc", 1, 5, 2, "Variable 'q' is referenced but not defined"},
        {"c.inc", 1, 5, 3, "Variable 'q' is referenced but not defined"}}},
  };
  return table;
}

// With ErrorAt taken, the located errors must match in number and order, and the plain list must
// stay empty, so no error is reported through both ways.
TEST(Location, ErrorsWhereTheyAre) {
  for (const Case &c : cases()) {
    TestHost host;
    // Includes and the error hook have to be in place before the compile, which looks the files up
    // and reports as it goes.
    host.files = c.includes;
    host.takeErrorsAt();
    host.compile(c.source);
    EXPECT_FALSE(host.ok) << c.what;
    EXPECT_EQ(host.located, c.expected) << c.what;
    EXPECT_TRUE(host.errors.empty()) << c.what;
  }
}

/* Without ErrorAt, Error gets the same lines and, for syntax errors, the
** plain text. */
TEST(Location, ErrorKeepsItsTexts) {
  for (const Case &c : cases()) {
    std::vector<Diagnostic> expected;
    for (const Located &l : c.expected) {
      bool syntax = l.message.compare(0, 12, "syntax error") == 0 ||
                    l.message.compare(0, 9, "expected ") == 0;
      expected.push_back({l.mainLine, syntax ? "syntax error" : l.message});
    }
    TestHost host;
    host.files = c.includes;
    host.compile(c.source);
    EXPECT_EQ(host.errors, expected) << c.what;
  }
}

// With no source read there is no place to name, so line, column and main line are all 0, while
// the file is still the name that was asked for.
TEST(Location, ScriptThatCannotBeOpened) {
  TestHost host;
  host.takeErrorsAt();
  host.compileFile("missing.script");
  EXPECT_EQ(host.located,
            (std::vector<Located>{
                {"missing.script", 0, 0, 0, "Error opening script."}}));
  EXPECT_TRUE(host.errors.empty());
}

/* Each input takes its bytes and one more position for its end; one that
** would pass the 32-bit space gets none. */
TEST(Location, PositionSpace) {
  // The 10 bytes of main take positions 0 to 9 and its end takes 10, so the next input starts at
  // 11.
  EXPECT_EQ(OpenSource(&C->sources, "main", 10, NOPOS), 0u);
  // Makes position 4 the first of main's second line. Columns count from the line's start, so
  // position 4 becomes column 1.
  LineStart(&C->sources, 4);
  // The last argument is the place in main that includes this input. Its three bytes and its end
  // take 11 to 14.
  EXPECT_EQ(OpenSource(&C->sources, "inc", 3, 5), 11u);
  // The next free position is 15, so the end of this input would be 15 + 0xFFFFFFF0 = 0xFFFFFFFF,
  // the last 32-bit number. It is refused, and position 15 stays unassigned, as the table below
  // confirms.
  EXPECT_EQ(OpenSource(&C->sources, "huge", 0xFFFFFFF0u, NOPOS), NOPOS);
  // Goes back to main after the include, so that the line start at 8 counts as main's third line
  // and not as a line of inc.
  ResumeSource(&C->sources, 0);
  LineStart(&C->sources, 8);
  struct { uint32_t pos; const char *file; int32_t line, column; } cases[] = {
      {0, "main", 1, 1},  {3, "main", 1, 4},  {4, "main", 2, 1},
      {9, "main", 3, 2},  {10, "main", 3, 3}, {11, "inc", 1, 1},
      {14, "inc", 1, 4},  {15, "main", 0, 0}, {NOPOS, "main", 0, 0},
  };
  for (const auto &c : cases) {
    SourceLocation l = LocateSource(&C->sources, c.pos);
    EXPECT_STREQ(l.file, c.file) << c.pos;
    EXPECT_EQ(l.line, c.line) << c.pos;
    EXPECT_EQ(l.column, c.column) << c.pos;
  }
  /* The include's own place: where main names it. */
  const SourceLocation *site = LocateSource(&C->sources, 12).includedFrom;
  ASSERT_NE(site, nullptr);
  EXPECT_STREQ(site->file, "main");
  EXPECT_EQ(site->line, 2);
  EXPECT_EQ(site->column, 2);
  EXPECT_EQ(site->includedFrom, nullptr);
  EXPECT_EQ(LocateSource(&C->sources, 3).includedFrom, nullptr);
  // After a reset positions start again from 0. The second reset leaves the shared table empty for
  // whatever runs next.
  ResetSources(&C->sources);
  EXPECT_EQ(OpenSource(&C->sources, "next", 1, NOPOS), 0u);
  ResetSources(&C->sources);
}

std::vector<std::string> warned;

void collectWarning(void *, const OrvelLocation *where, const char *name,
                    const char *) {
  warned.push_back(std::to_string(where->line) + ":" +
                   std::to_string(where->column) + " " + name);
}

/* What a host finds through the index, the errors and the warnings: each
** construct at its first token, or at the name it declares or uses. */
TEST(Location, ConstructsKeepWhereTheyStart) {
  const std::string source =
      "on \"go\" {\n"
      "  for (var i = 0; i < 2; i = i + 1) f(i);\n"
      "}\n"
      "external \"k\" int g();\n"
      "function f(a) { var b, c = a.m(1) + new T; }";
  TestHost host;
  host.takeErrorsAt();
  OrvelIndex *index = OrvelNewIndex();
  OrvelIndexNextCompile(index);
  host.compile(source);
  /* Once for each name that shares the initialiser. */
  const Located noT = {"demo.script", 5, 41, 5,
                       "Object 'T' is referenced but no constuctor is defined"};
  EXPECT_EQ(host.located, (std::vector<Located>{noT, noT}));
  const char *const declKind[] = {"function", "method",   "event",
                                  "external", "variable", "formal"};
  int32_t n = 0;
  const OrvelDecl *d = OrvelIndexDecls(index, &n);
  std::multiset<std::string> decls;
  for (int32_t k = 0; k < n; k++)
    decls.insert(std::string(declKind[d[k].kind]) + " " + d[k].name + " " +
                 std::to_string(d[k].where.line) + ":" +
                 std::to_string(d[k].where.column) + "+" +
                 std::to_string(d[k].length));
  EXPECT_EQ(decls, (std::multiset<std::string>{
                       "event go 1:4+4", "variable i 2:12+1",
                       "external g 4:18+1", "function f 5:10+1",
                       "formal a 5:12+1", "variable b 5:21+1",
                       "variable c 5:24+1"}));
  const char *const useKind[] = {"read", "write",    "call",
                                 "new",  "receiver", "member"};
  const OrvelUse *u = OrvelIndexUses(index, &n);
  std::multiset<std::string> uses;
  for (int32_t k = 0; k < n; k++)
    uses.insert(std::string(useKind[u[k].kind]) + " " +
                std::to_string(u[k].where.line) + ":" +
                std::to_string(u[k].where.column) + "+" +
                std::to_string(u[k].length));
  /* The initialiser that b and c share is one use of each name. */
  EXPECT_EQ(uses, (std::multiset<std::string>{
                      "read 2:19+1", "write 2:26+1", "read 2:30+1",
                      "call 2:37+1", "read 2:39+1", "receiver 5:28+1",
                      "member 5:30+1", "new 5:41+1"}));
  OrvelFreeIndex(index);

  /* Statements where they start, a block at its brace; an expression at its
  ** first operand; a method named by a member at the member. */
  warned.clear();
  callbacks.Warning = collectWarning;
  host.compile(
      "function f(a) { return a; }\n"
      "on \"go\" { return; { f(1); } }\n"
      "function h() { return; for (var i = 0; i < 2; i = i + 1) f(i); }\n"
      "function k(o) { o.m(1) + f(2); }\n"
      "method m() { }\n");
  callbacks.Warning = nullptr;
  EXPECT_TRUE(host.ok);
  EXPECT_EQ(warned, (std::vector<std::string>{
                        "2:19 unreachable-code", "3:24 unreachable-code",
                        "4:17 unused-value", "4:19 argument-count"}));
}

/* Several buffers' worth of listing, and one name longer than the buffer. */
std::string bigScript() {
  // The numbered names differ from each other, so the script compiles without duplicate
  // declarations.
  std::string s = "var " + std::string(70000, 'n') + " = 1;\n";
  for (int i = 0; i < 5000; i++)
    s += "var v" + std::to_string(i) + " = " + std::to_string(i) + " + 1;\n";
  return s;
}

TEST(Location, ListingThroughOutput) {
  const std::string source = bigScript();
  TestHost plain;
  plain.compile(source);
  ASSERT_TRUE(plain.ok);
  // Guards the test's own premise: the listing must exceed 2 << 16 = 131072 bytes, or the
  // comparisons below would say little about long output.
  ASSERT_GT(plain.output.size(), size_t(2) << 16);

  TestHost taken;
  // With the output taken, the text must arrive in listing in full and nothing may be printed. It
  // is compared as a plain condition to keep a failure from dumping both texts.
  taken.takeOutput();
  taken.compile(source);
  EXPECT_TRUE(taken.ok);
  EXPECT_EQ(taken.output, "");
  EXPECT_TRUE(taken.listing == plain.output);
  // Where the listing goes must have no effect on the compiled image.
  EXPECT_EQ(taken.image, plain.image);

  TestHost dropped;
  // Here the listing is given up, yet the compile must still succeed, print nothing and yield the
  // same image.
  dropped.takeOutput(false);
  dropped.compile(source);
  EXPECT_TRUE(dropped.ok);
  EXPECT_EQ(dropped.output, "");
  EXPECT_EQ(dropped.image, plain.image);
}

}  // namespace
