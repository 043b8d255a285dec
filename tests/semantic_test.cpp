#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orvel/orvel.h"
#include "support/code.h"
#include "support/host.h"

namespace {

using Lines = std::vector<std::string>;

/* The code of a script that compiles. */
Lines code(const std::string &source) {
  TestHost host;
  host.compile(source);
  EXPECT_EQ(host.errors, std::vector<Diagnostic>{}) << source;
  return host.ok ? codeLines(host.image) : Lines{};
}

/* The names of a split declaration share its storage kind and its
** initialiser, each name evaluating the initialiser again, and keep its
** lines: DECLARE at the storage kind's line, the store at the
** declaration's, none at the end of input, where weeding runs. */
TEST(Weeding, SplitDeclarationsKeepTheirTypeInitialiserAndLines) {
  EXPECT_EQ(code("global a,\n"  /* 1 */
                 "  b,\n"       /* 2 */
                 "  c = 1;\n"   /* 3 */
                 "a = 2;\n"),   /* 4; the end of input is on 5 */
            (Lines{"LINE 1", "DECLARE_GLOBAL 0", "LINE 3", "PUSH_INT 1",
                   "STORE_VAR 0",
                   "LINE 1", "DECLARE_GLOBAL 1", "LINE 3", "PUSH_INT 1",
                   "STORE_VAR 1",
                   "LINE 1", "DECLARE_GLOBAL 2", "LINE 3", "PUSH_INT 1",
                   "STORE_VAR 2",
                   "LINE 4", "PUSH_INT 2", "STORE_VAR 0",
                   "LINE 5", "RETURN"}));
}

/* Calls and object creations in a handler, of functions defined after it:
** a script function's call goes to its entry, an external's and a host
** function's by name. */
TEST(ResolutionPass, CallsLinkToTheirFunctions) {
  TestHost::predeclareFunc("host");
  EXPECT_EQ(code("on \"go\" { g(); x(); host(); new g; } function g() { } "
                 "external \"lib.dll\" x();"),
            (Lines{"LINE 1",
                   "JUMP @6", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
                   "JUMP @25", "ENTER",                         /* 6: go */
                   "PUSH_INT 0", "CALL_SCRIPT @2", "DISCARD",
                   "PUSH_INT 0", "CALL_EXTERNAL 0", "DISCARD",
                   "PUSH_INT 0", "CALL_EXTERNAL 1", "DISCARD",
                   "MAKE_OBJECT", "THIS_FROM_TOP", "PUSH_INT 0",
                   "CALL_SCRIPT @2", "THIS_RESTORE", "DISCARD", "DISCARD",
                   "EVENT_EXIT",
                   "RETURN"}));                                 /* 25 */
}

/* A million statements in one sequence and a million operands in one
** chain go through every pass without deep recursion, and the errors
** still come in source order: of undefined variables from the
** declaration pass, of undefined functions from the resolution pass. */
TEST(SymbolPasses, DeepChainsKeepSourceOrder) {
  const int n = 1000000;
  for (bool calls : {false, true}) {
    auto bad = [&](const char *name) {
      return std::string(name) + (calls ? "()" : "");
    };
    std::string source = "var x; " + bad("first") + ";\n";
    source.reserve(6 * n);
    for (int i = 2; i < n; i++) {
      if (i == n / 2) {
        source += bad("left");
        for (int k = 0; k < n; k++) source += "+x";
        source += "+" + bad("right") + ";\n";
      } else {
        source += "x;\n";
      }
    }
    source += bad("last") + ";";
    const char *fmt = calls ? "Function '%s' is referenced but not defined"
                            : "Variable '%s' is referenced but not defined";
    auto msg = [&](const char *name) {
      char buf[80];
      std::snprintf(buf, sizeof buf, fmt, name);
      return std::string(buf);
    };
    std::vector<Diagnostic> want = {{1, msg("first")},
                                    {500000, msg("left")},
                                    {500000, msg("right")},
                                    {1000000, msg("last")}};
    TestHost host;
    host.takeOutput(false);
    host.compile(source);
    EXPECT_EQ(host.errors, want) << (calls ? "calls" : "variables");
  }
}

/* ---- whole compiles: messages and lines as a host sees them ---- */

struct Case {
  const char *script;
  std::vector<Diagnostic> errors;
  // Host names to register before the compile, each with the value passed on as its kind. The
  // defaults let a row leave both out.
  std::vector<std::pair<const char *, int32_t>> vars = {}, funcs = {};
};

/* Every row is a whole compile; the sanitizer build checks the release of
** trees stopped after weeding, after the declaration pass and after the
** resolution pass. */
void runCases(const std::vector<Case> &cases) {
  TestHost host;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    // Names are registered for each row and must last for one compile only: HostNames gives count
    // kind 1 in its first rows and kind 0 in a later one, where an older record would win.
    for (const auto &v : c.vars) TestHost::predeclareVar(v.first, v.second);
    for (const auto &f : c.funcs) TestHost::predeclareFunc(f.first, f.second);
    host.compile(c.script);
    // The whole list is compared, so order, line and text all count. A failed compile must also
    // leave no output; for a row without errors, ok and size are not checked.
    EXPECT_EQ(host.errors, c.errors);
    if (!c.errors.empty()) {
      EXPECT_FALSE(host.ok);
      EXPECT_EQ(host.size, 0u);
    }
  }
}

const char *kBreak = "Invalid break";
const char *kContinue = "Invalid continue";
const char *kEventReturn = "Event handler cannot return a value";

TEST(Weeding, ContextChecks) {
  // break needs a loop or a switch around it and continue needs a loop, possibly with a switch in
  // between. Event handlers may return but not with a value, even from deep inside loops, while
  // functions and the top level may return one. Errors do not stop the walk: the last row collects
  // five.
  runCases({
      {"var a, b, c = 1;\nvar d;\n", {}},
      {"var i;\nfor (; i < 3; ) { }\n", {}},
      {"var x, y;\nwhile (x) { switch (y) { case 1: continue; } }\n", {}},
      {"switch (1) { case 1: continue; }\n", {{1, kContinue}}},
      {"switch (1) { case 1: break; }\n", {}},
      {"switch (1) { default: break; }\n", {}},
      {"while (1) { }\nbreak;\n", {{2, kBreak}}},
      {"for (; 1; ) { }\ncontinue;\n", {{2, kContinue}}},
      {"while (1) { if (1) { break; } else { continue; } }\n", {}},
      {"switch (1) { case 1: while (1) { break; } break; }\n", {}},
      {"function f() { break; }\n", {{1, kBreak}}},
      {"on \"e\" { return 1; }\n", {{1, kEventReturn}}},
      {"on \"e\" { while (1) { switch (1) { case 1: return 2; } } }\n",
       {{1, kEventReturn}}},
      {"on \"e\" return;\n", {}},
      {"on \"e\" { return; }\n", {}},
      {"function f() { return 1; }\nreturn 2;\n", {}},
      /* A weeding error keeps the symbol passes from running. */
      {"break;\nu = 1;\nh();\n", {{1, kBreak}}},
      {"break;\n"
       "function f() { continue; }\n"
       "on \"e\" { return 1; }\n"
       "switch (1) { case 1: continue; }\n"
       "var a, b = 1;\n"
       "{ { { break; } } }\n",
       {{1, kBreak}, {2, kContinue}, {3, kEventReturn}, {4, kContinue},
        {6, kBreak}}},
  });
}

const char *kAssignValue = "Assignment cannot be used as a value";

/* Every place whose value translation would use, each error at the line
** of the assignment record (the token after its right side); dropped
** values, also under casts, take an assignment. */
TEST(Weeding, AssignmentsUsedAsValues) {
  const char *decls = "var x, y, a, o; function f(p) { } function P() { }\n";
  const struct { const char *body; std::vector<Diagnostic> errors; } rows[] = {
      {"x = 1; (var) (x = 1); for (x = 0, y = 1; x; x = 1, (var) (y = 2)) ;",
       {}},
      {"x = y = 1;", {{2, kAssignValue}}},
      {"x = (var) (y = 1);", {{2, kAssignValue}}},
      {"x + (y = 1);", {{2, kAssignValue}}},
      {"-(x = 1); !(x = 1);", {{2, kAssignValue}, {2, kAssignValue}}},
      {"f(x = 1);", {{2, kAssignValue}}},
      {"new P(x = 1);", {{2, kAssignValue}}},
      {"o.m(x = 1);", {{2, kAssignValue}}},
      {"a[x = 1];", {{2, kAssignValue}}},
      {"a[x = 1] = 2;", {{2, kAssignValue}}},
      {"o[x = 1]();", {{2, kAssignValue}}},
      {"if (x = 1) ; if (x = 1) ; else ;",
       {{2, kAssignValue}, {2, kAssignValue}}},
      {"while (x = 1) ;", {{2, kAssignValue}}},
      {"for (; x = 1; ) ;", {{2, kAssignValue}}},
      {"for (var i = (x = 1); x; ) ;", {{2, kAssignValue}}},
      {"function g() { return x = 1; }", {{2, kAssignValue}}},
      {"switch (x = 1) { }", {{2, kAssignValue}}},
      {"switch (x) { case (y = 1): }", {{2, kAssignValue}}},
      {"var v = x = 1;", {{2, kAssignValue}}},
      /* The names of a split share one initialiser. */
      {"var v, w = (x = 1);", {{2, kAssignValue}}},
      /* The handler's own error, and its value is not walked. */
      {"on \"e\" { return x = 1; }", {{2, kEventReturn}}},
      /* The order of the walk: the right side before the target's index,
      ** the arguments (last first) before the method expression. */
      {"a[x = 1\n] = (y = 2\n);", {{4, kAssignValue}, {3, kAssignValue}}},
      {"o[x = 1\n](y = 2\n, y = 3\n);",
       {{5, kAssignValue}, {4, kAssignValue}, {3, kAssignValue}}},
      {"break;\nx = y = 1;\non \"e\" return 1;\n",
       {{2, kBreak}, {3, kAssignValue}, {4, kEventReturn}}},
  };
  std::vector<Case> cases;
  // scripts owns the text that cases points into. It is filled completely before the first c_str()
  // is taken, because growing the vector moves the strings and can leave earlier pointers
  // dangling.
  std::vector<std::string> scripts;
  for (const auto &r : rows) scripts.push_back(decls + std::string(r.body));
  for (size_t i = 0; i < scripts.size(); i++)
    cases.push_back({scripts[i].c_str(), rows[i].errors});
  runCases(cases);
}

std::string msg(const char *format, const char *name) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, name);
  return buf;
}

const char *kDupFunction = "Duplicate declaration of function '%s'";
const char *kDupFormal = "Duplicate declaration of formal '%s'";
const char *kDupVariable = "Duplicate declaration of variable '%s'";
const char *kUndefined = "Variable '%s' is referenced but not defined";
const char *kNotVariable = "Identifier '%s' is not a variable";

TEST(DeclarationPass, Declarations) {
  runCases({
      {"var g;\nfunction f() { g = 1; }\n", {}},
      {"function f() { g = 1; }\nvar g;\n", {{1, msg(kUndefined, "g")}}},
      {"function f() { h(); }\nfunction h() { }\n", {}},
      {"function f(a, a) { }\n", {{1, msg(kDupFormal, "a")}}},
      {"function f(a) {\nvar a;\n}\n", {{2, msg(kDupVariable, "a")}}},
      {"function f() {\n"
       "for (var i = 0; i < 2; i = i + 1) { }\n"
       "for (var i = 0; i < 2; i = i + 1) { }\n"
       "}\n",
       {{3, msg(kDupVariable, "i")}}},
      {"var x;\nfunction f() { var x; }\n", {}},
      {"var a, a;\n", {{1, msg(kDupVariable, "a")}}},
      {"var f;\nfunction f() { }\n", {{2, msg(kDupFunction, "f")}}},
      {"function f() { }\nvar f;\n", {{2, msg(kDupVariable, "f")}}},
      {"function m() { }\nmethod m() { }\n", {{2, msg(kDupFunction, "m")}}},
      {"external \"k.dll\" e();\nexternal \"k.dll\" e();\n",
       {{2, msg(kDupFunction, "e")}}},
      {"function e() { }\nexternal \"k.dll\" e();\n",
       {{2, msg(kDupFunction, "e")}}},
      {"function f() { }\nf = 1;\n", {{2, msg(kNotVariable, "f")}}},
      {"on \"e\" { var a; }\non \"e\" { var a; }\n", {}},
      {"on \"e\" { var a; }\nfunction f() { a = 1; }\n",
       {{2, msg(kUndefined, "a")}}},
      {"function f() { global v; }\nfunction g() { v = 1; }\n",
       {{2, msg(kUndefined, "v")}}},
      /* The initialiser is walked before its name is entered. */
      {"var x = x;\n", {{1, msg(kUndefined, "x")}}},
      {"var x;\nfunction f() { var x = x; }\n", {}},
      {"var a, b = a;\n", {{1, msg(kUndefined, "a")}}},
      /* The names of a split share the initialiser: each walks it. */
      {"var a,\nb,\nc = x;\n",
       {{3, msg(kUndefined, "x")}, {3, msg(kUndefined, "x")},
        {3, msg(kUndefined, "x")}}},
      /* Targets before right sides, names before their index. */
      {"b[u1] = u2;\n",
       {{1, msg(kUndefined, "b")}, {1, msg(kUndefined, "u1")},
        {1, msg(kUndefined, "u2")}}},
      /* A method call's arguments before its method expression; with
      ** the receiver undefined too, only the resolution pass would say so. */
      {"var o;\no[a](b);\n",
       {{2, msg(kUndefined, "b")}, {2, msg(kUndefined, "a")}}},
      {"o[a](b);\n",
       {{1, msg(kUndefined, "b")}, {1, msg(kUndefined, "a")}}},
      /* A duplicate function's body is never examined, and the resolution
      ** pass does not run after a declaration error. */
      {"function f() { }\nfunction f() { u = 1; }\nh();\n",
       {{2, msg(kDupFunction, "f")}}},
      {"var a, b = 1;\n"
       "function f(p, p) { }\n"
       "function f() { var q, q; }\n"
       "a = c;\n",
       {{2, msg(kDupFormal, "p")}, {3, msg(kDupFunction, "f")},
        {4, msg(kUndefined, "c")}}},
  });
}

TEST(DeclarationPass, HostNames) {
  // The third and fourth fields are the variables and functions to register. The number decides
  // what a name becomes, not the list it is in: 1 makes a variable and 0 a function, so count with
  // 0 cannot be assigned to although it is in the variable list. With dual in both lists the
  // variable is kept, and calling it is an error.
  runCases({
      {"count = 1;\n", {}, {{"count", 1}}},
      {"var count;\n", {{1, msg(kDupVariable, "count")}}, {{"count", 1}}},
      {"function count() { }\n", {{1, msg(kDupFunction, "count")}},
       {{"count", 1}}},
      /* The entry's value is the kind. */
      {"count = 1;\n", {{1, msg(kNotVariable, "count")}}, {{"count", 0}}},
      {"print(1);\n", {}, {}, {{"print", 0}}},
      {"print = 1;\n", {{1, msg(kNotVariable, "print")}}, {}, {{"print", 0}}},
      {"function print() { }\n", {{1, msg(kDupFunction, "print")}}, {},
       {{"print", 0}}},
      {"external \"k.dll\" print();\n", {{1, msg(kDupFunction, "print")}},
       {}, {{"print", 0}}},
      {"on \"e\" { obj.m(); print(obj); }\n", {}, {{"obj", 1}},
       {{"print", 0}}},
      /* Variables are entered first; a repeated name keeps its first
      ** record. */
      {"dual = 1;\n", {}, {{"dual", 1}}, {{"dual", 0}}},
      {"dual();\n", {{1, msg("Trying to use variable %s as a function",
                             "dual")}},
       {{"dual", 1}}, {{"dual", 0}}},
      /* A value other than 0 and 1 is neither a variable nor a function. */
      {"odd = 1;\n", {{1, msg(kNotVariable, "odd")}}, {{"odd", 2}}},
      {"odd();\nodd.m();\nnew odd;\n",
       {{1, msg("Trying to use variable %s as a function", "odd")},
        {2, msg("Trying to call method of a non-variable %s", "odd")},
        {3, msg("Trying to use variable %s as an object", "odd")}},
       {}, {{"odd", 2}}},
  });
}

const char *kNoFunction = "Function '%s' is referenced but not defined";
const char *kVarAsFunction = "Trying to use variable %s as a function";
const char *kNoObject =
    "Object '%s' is referenced but no constuctor is defined";
const char *kVarAsObject = "Trying to use variable %s as an object";
const char *kNoReceiver = "Method is called for '%s' which is not defined";
const char *kNotReceiver = "Trying to call method of a non-variable %s";

TEST(ResolutionPass, Calls) {
  // A call reports its own name first and then its arguments: f(g(1), h()) gives f, h, g. An
  // assignment is walked right side first, so j precedes k in a[k()] = j(), unlike the declaration
  // pass, which takes the target first. In var a, b = u(); the shared initialiser is walked once
  // for each name, so u is reported twice, whereas weeding reports an assignment in that place
  // once.
  runCases({
      {"function f() { g(); }\nfunction g() { }\n", {}},
      {"h();\n", {{1, msg(kNoFunction, "h")}}},
      {"var v;\nv();\n", {{2, msg(kVarAsFunction, "v")}}},
      {"function f() { }\nfunction g(f) { f(); }\n",
       {{2, msg(kVarAsFunction, "f")}}},
      {"new X();\nnew X;\n",
       {{1, msg(kNoObject, "X")}, {2, msg(kNoObject, "X")}}},
      {"function X() { }\nnew X();\nnew X;\n", {}},
      {"var X;\nnew X();\nnew X;\n",
       {{2, msg(kVarAsObject, "X")}, {3, msg(kVarAsObject, "X")}}},
      {"o.m(1);\n", {{1, msg(kNoReceiver, "o")}}},
      {"function o() { }\no.m(1);\n", {{2, msg(kNotReceiver, "o")}}},
      {"var o;\no.m(1);\no[1](2);\n", {}},
      {"external \"k.dll\" e();\ne();\nnew e;\n", {}},
      {"on \"e\" { g(); }\nfunction g() { }\n", {}},
      /* Arguments are kept last first, and walked that way. */
      {"f(g(1), h());\n",
       {{1, msg(kNoFunction, "f")}, {1, msg(kNoFunction, "h")},
        {1, msg(kNoFunction, "g")}}},
      {"var o;\no[k()](j());\n",
       {{2, msg(kNoFunction, "j")}, {2, msg(kNoFunction, "k")}}},
      {"var a;\na[k()] = j();\n",
       {{2, msg(kNoFunction, "j")}, {2, msg(kNoFunction, "k")}}},
      {"var a, b = u();\n",
       {{1, msg(kNoFunction, "u")}, {1, msg(kNoFunction, "u")}}},
      {"h1();\n"
       "function f() { return h2() + new h3 + q.m(h4()); }\n"
       "on \"e\" { var w; w(); }\n",
       {{1, msg(kNoFunction, "h1")}, {2, msg(kNoFunction, "h2")},
        {2, msg(kNoObject, "h3")}, {2, msg(kNoReceiver, "q")},
        {2, msg(kNoFunction, "h4")}, {3, msg(kVarAsFunction, "w")}}},
      {"print();\n", {{1, msg(kVarAsFunction, "print")}}, {}, {{"print", 1}}},
  });
}

/* The command-line program shows the listing, then the errors in source
** order, writes an empty output and exits 1. */
TEST(SemanticErrors, ListingThenErrorsThenEmptyOutput) {
  std::string dir = testing::TempDir();
  std::string in = dir + "/sem_errors.script", out = dir + "/sem_errors.out";
  FILE *f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("var a, b = 1;\nfunction f() { }\nf();\ng();\nnew h;\n", f);
  std::fclose(f);
  std::string cmd = std::string(ORVELC_PATH) + " " + in + " " + out;
  // popen delivers only standard output here, so the listing and the errors both have to be
  // written there.
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    text.append(buf, n);
  // pclose returns a wait status, not the exit code. WEXITSTATUS has a meaning only after a normal
  // exit, which is checked first.
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string errors =
      "Error at 4: Function 'g' is referenced but not defined\n"
      "Error at 5: Object 'h' is referenced but no constuctor is defined\n"
      "Compiled size 0\n";
  // Sizes are unsigned, so without this check a short output would make the subtraction below wrap
  // to a huge offset.
  ASSERT_GE(text.size(), errors.size());
  EXPECT_EQ(text.substr(text.size() - errors.size()), errors);
  // The expected error texts write Function with a capital letter, so they cannot match this
  // search; the position found shows that the listing comes before them.
  size_t listing = text.find("function f");
  EXPECT_NE(listing, std::string::npos);
  EXPECT_LT(listing, text.size() - errors.size());
  f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // End of file on the first read means that the output file was created but holds nothing.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
}

}  // namespace
