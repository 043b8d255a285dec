// Warnings of the core: which constructs warn, where, with which name, and
// that a warning changes nothing of the compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "support/host.h"

namespace {

// Filled by collect() while a script compiles. It outlives each test, so SetUp() and the loop in
// Table both empty it; otherwise lines from an earlier case would show up in the next comparison.
std::vector<std::string> warned;

// "FILE:LINE:COLUMN NAME: MESSAGE", with the include sites after " <- ".
void collect(void *, const OrvelLocation *where, const char *name,
             const char *message) {
  std::string w;
  // Goes from the warning's own place outwards through the include sites. Comparing with `where`
  // leaves the arrow off the first place only, which gives "b.inc:2:2 <- a.inc:1:10 <-
  // t.script:2:10".
  for (const OrvelLocation *at = where; at; at = at->includedFrom)
    w += (at == where ? "" : " <- ") + std::string(at->file) + ":" +
         std::to_string(at->line) + ":" + std::to_string(at->column);
  warned.push_back(w + " " + name + ": " + message);
}

// `expected` is compared as a whole, so it fixes the order of the warnings and a surplus one fails
// the case. `what` only labels a failure.
struct Case {
  const char *what;
  std::string script;
  std::vector<std::string> expected;
};

// The C++ escapes put real zero bytes into the script. This must stay an array: `sizeof` counts
// past those bytes, while a string built from a plain pointer would end at the first. The second
// line holds two zero bytes but expects one warning.
const char kNul[] = "var s = \"a\0b\";\nvar t = \"~n\0~n\0\";\n";
const char kNoEffect[] = "Expression has no effect: its value is not used";

// Lines and columns in the expected places count from 1. The integer results are the low 32 bits
// read as signed: 99999999999 - 23 * 4294967296 = 1215752191, and 2147483648 turns into
// -2147483648. Statements a case expects nothing for, such as `f(x);` or `host(1);`, check that no
// warning comes.
std::vector<Case> cases() {
  const std::string noEffect = std::string(" unused-value: ") + kNoEffect;
  return {
      {"values dropped with no effect, in statements and for headers",
       "var x;\nx;\nx + 1;\n\"s\";\n(var) x;\nx = 1;\n"
       "for (x; x < 1; f(x)) { }\nfunction f(a) { return a; }\nf(x);\n"
       "(var) f(2);\nnew f(3);\n",
       {"t.script:2:1" + noEffect, "t.script:3:1" + noEffect,
        "t.script:4:1" + noEffect, "t.script:5:1" + noEffect,
        "t.script:7:6" + noEffect}},
      {"calls of script functions and methods by name",
       "function f(a, b) { return a + b; }\nmethod m() { }\nvar o;\nf(1);\n"
       "f(1, 2);\no.m(3);\no.m();\nhost(1);\n",
       {"t.script:4:1 argument-count: Function 'f' takes 2 arguments but is "
        "given 1",
        "t.script:6:3 argument-count: Method 'm' takes 0 arguments but is "
        "given 1"}},
      {"the first statement after return, break or continue",
       "function f() { return 1; ; var y = 1; return y; }\n"
       "while (1) { break; continue; }\n"
       "while (1) { if (1) { continue; } f(); }\n",
       {"t.script:1:28 unreachable-code: Statement is never reached",
        "t.script:2:20 unreachable-code: Statement is never reached"}},
      {"integer and floating constants out of range",
       "var a = 2147483647;\nvar b = 2147483648;\nvar c = 99999999999;\n"
       "var d = 1" + std::string(400, '0') + ".0;\nvar e = 0." +
           std::string(400, '0') + "1;\n" +
           // Subnormal, so in range.
           "var f = 0." + std::string(319, '0') + "1;\n",
       {"t.script:2:9 overflow: Integer constant does not fit in 32 bits: it "
        "becomes -2147483648",
        "t.script:3:9 overflow: Integer constant does not fit in 32 bits: it "
        "becomes 1215752191",
        "t.script:4:9 overflow: Floating constant out of range: it becomes "
        "infinity",
        "t.script:5:9 overflow: Floating constant out of range: it becomes 0"}},
      {"a zero byte in a string, once per string, with or without escapes",
       std::string(kNul, sizeof kNul - 1),
       {"t.script:1:11 string-nul: Zero byte in a string constant: the "
        "string ends there",
        "t.script:2:12 string-nul: Zero byte in a string constant: the "
        "string ends there"}},
      {"locals and formals never read, at the end of their function",
       "function f(a, b) { var c; var d = 1; var e; e = 2; return a + d; }\n"
       "on \"go\" { var u; var v; v[1] = 2; for (var i = 0; i < 2; i = i + 1) "
       "{ } }\nvar g;\nfunction h(o) { o.m(); }\n",
       {"t.script:1:15 unused-variable: Formal 'b' is never read",
        "t.script:1:24 unused-variable: Variable 'c' is never read",
        "t.script:1:42 unused-variable: Variable 'e' is never read",
        "t.script:2:15 unused-variable: Variable 'u' is never read"}},
      {"the initialiser that the names of a declaration share, once",
       "function f(a) { return a; }\nvar x, y, z = f();\n",
       {"t.script:2:15 argument-count: Function 'f' takes 1 argument but is "
        "given 0"}},
      {"inside an include, with the chain of sites",
       "var x;\n#include \"a.inc\"\n",
       {"b.inc:2:2 <- a.inc:1:10 <- t.script:2:10" + noEffect}},
  };
}

class Warnings : public testing::Test {
 protected:
  TestHost host;
  void SetUp() override {
    warned.clear();
    // The two files put the dropped value at a different place from either include site: the
    // newline and the blank before `x` make it 2:2, and the quoted name after `#include ` starts
    // at column 10.
    host.files["a.inc"] = "#include \"b.inc\"\n";
    host.files["b.inc"] = "\n x;\n";
  }
};

TEST_F(Warnings, Table) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    warned.clear();
    // Set in each round because the second compile below clears it.
    callbacks.Warning = collect;
    // Declared in the same way before both compiles, so that the callback is the only difference
    // between them.
    TestHost::predeclareFunc("host");
    host.compile(c.script, "t.script");
    EXPECT_TRUE(host.ok) << (host.errors.empty() ? "" : host.errors[0].message);
    EXPECT_EQ(warned, c.expected);
    // The same compile without the callback writes the same image.
    std::vector<unsigned char> image = host.image;
    callbacks.Warning = nullptr;
    TestHost::predeclareFunc("host");
    host.compile(c.script, "t.script");
    EXPECT_EQ(host.image, image);
  }
}

// Where the names do not resolve, only the scanner's warnings come.
TEST_F(Warnings, NoneFromTheTreeAfterAnError) {
  // `x` is declared nowhere, so the compile fails and its dropped value draws no warning. The
  // constant is 2 to the power 32, whose low 32 bits are 0.
  callbacks.Warning = collect;
  host.compile("x;\nvar y = 4294967296;\n", "t.script");
  EXPECT_FALSE(host.ok);
  EXPECT_EQ(warned, (std::vector<std::string>{
                        "t.script:2:9 overflow: Integer constant does not fit "
                        "in 32 bits: it becomes 0"}));
  // `callbacks` is not part of the fixture, so it must be reset by hand or the next test would
  // start with collect() still installed.
  callbacks.Warning = nullptr;
}

}  // namespace
