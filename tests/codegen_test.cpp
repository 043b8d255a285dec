/* Compiled images of whole scripts: the exact bytes of two small ones, and
** the instruction sequences of the translation's edge cases, decoded from
** the image and compared with sequences worked out by hand. */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codegen/emit.h"
#include "format/instructions.h"
#include "image/image.h"
#include "support/host.h"

namespace {

using Lines = std::vector<std::string>;

/* A little-endian image written by hand: DWORDs and zero-ended texts. */
struct Bytes {
  std::vector<unsigned char> b;
  Bytes &w(uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes &s(const char *text) {
    b.insert(b.end(), text, text + std::strlen(text) + 1);
    return *this;
  }
};

struct Compiled {
  Image image;
  Lines code; /* one line per instruction, targets as "@index" */
  std::map<uint32_t, size_t> at; /* instruction offset -> index */
};

/* Jump and call targets print as the index of the instruction they reach,
** so that expected sequences need no offset arithmetic. */
Compiled compile(const std::string &source, TestHost &host) {
  Compiled c;
  host.compile(source);
  EXPECT_TRUE(host.ok) << source;
  for (const auto &e : host.errors) ADD_FAILURE() << e.line << ": " << e.message;
  std::string error;
  EXPECT_TRUE(ReadImage(host.image.data(), host.image.size(), c.image, error))
      << error;
  for (size_t i = 0; i < c.image.code.size(); i++)
    c.at[c.image.code[i].offset] = i;
  Lines text = CodeText(c.image);
  for (size_t i = 0; i < c.image.code.size(); i++) {
    const ImageInstruction &in = c.image.code[i];
    if (instructionInfo[in.opcode].operand != OPERAND_offset) {
      c.code.push_back(text[i]);
      continue;
    }
    auto target = c.at.find(in.operand);
    c.code.push_back(std::string(instructionInfo[in.opcode].name) + " @" +
                     (target == c.at.end() ? "?" + std::to_string(in.operand)
                                           : std::to_string(target->second)));
  }
  return c;
}

Compiled compile(const std::string &source) {
  TestHost host;
  return compile(source, host);
}

/* Table entries as (index of the entry instruction, name). */
std::vector<std::pair<size_t, std::string>>
entries(const Compiled &c, const std::vector<ImageEntry> &table) {
  std::vector<std::pair<size_t, std::string>> out;
  for (const auto &e : table) {
    auto it = c.at.find(e.entry);
    out.push_back({it == c.at.end() ? SIZE_MAX : it->second, e.name});
  }
  return out;
}

TEST(Image, EmptyScript) {
  TestHost host;
  host.compile("");
  ASSERT_TRUE(host.ok);
  Bytes want;
  want.w(0xDEC0ADDE).w(258).w(44).w(56).w(60).w(64).w(68).w(72);
  want.s("demo.script");
  want.w(LINE).w(1).w(RETURN);
  want.w(0).w(0).w(0).w(0).w(0);
  EXPECT_EQ(host.size, 76u);
  EXPECT_EQ(host.image, want.b);
}

TEST(Image, OneLineScriptWithFunctionAndHandler) {
  TestHost host;
  host.compile(
      "var a = 1; function f(x) { return x; } on \"go\" { a = f(2); }");
  ASSERT_TRUE(host.ok);
  Bytes want;
  want.w(0xDEC0ADDE).w(258).w(44).w(184).w(194).w(210).w(221).w(225);
  want.s("demo.script");
  want.w(LINE).w(1);                            /* 44 */
  want.w(DECLARE_LOCAL).w(0);                   /* 52 */
  want.w(PUSH_INT).w(1);                        /* 60 */
  want.w(STORE_VAR).w(0);                       /* 68 */
  want.w(JUMP).w(132);                          /* 76 */
  want.w(ENTER);                                /* 84 */
  want.w(FORMAL_COUNT).w(1);                    /* 88 */
  want.w(DECLARE_LOCAL).w(1);                   /* 96 */
  want.w(STORE_VAR).w(1);                       /* 104 */
  want.w(LOAD_VAR).w(1);                        /* 112 */
  want.w(RETURN);                               /* 120 */
  want.w(PUSH_NULL);                            /* 124 */
  want.w(RETURN);                               /* 128 */
  want.w(JUMP).w(180);                          /* 132 */
  want.w(ENTER);                                /* 140 */
  want.w(PUSH_INT).w(2);                        /* 144 */
  want.w(PUSH_INT).w(1);                        /* 152 */
  want.w(CALL_SCRIPT).w(84);                    /* 160 */
  want.w(STORE_VAR).w(0);                       /* 168 */
  want.w(EVENT_EXIT);                           /* 176 */
  want.w(RETURN);                               /* 180 */
  want.w(1).w(84).s("f");                       /* 184 functions */
  want.w(2).w(0).s("a").w(1).s("x");            /* 194 symbols */
  want.w(1).w(140).s("go");                     /* 210 events */
  want.w(0);                                    /* 221 externals */
  want.w(0);                                    /* 225 methods */
  EXPECT_EQ(host.size, 229u);
  EXPECT_EQ(host.image, want.b);
}

TEST(Loops, BreakAndContinueAtEachDepthOfNestedLoops) {
  Compiled c = compile(
      "var c, d; while (c) { while (d) { break; continue; } break; continue; }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "LOAD_VAR 0", "JUMP_IF_FALSE @13",   /* 3: outer condition */
      "LOAD_VAR 1", "JUMP_IF_FALSE @10",   /* 5: inner condition */
      "JUMP @10", "JUMP @5",               /* inner break, continue */
      "JUMP @5",                           /* inner loop back */
      "JUMP @13", "JUMP @3",               /* outer, after the inner ended */
      "JUMP @3",                           /* outer loop back */
      "RETURN"}));
}

/* Same depth, different identities. */
TEST(Loops, SiblingLoopsKeepTheirOwnTargets) {
  Compiled c = compile("var c; while (c) { break; } while (c) { break; }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "LOAD_VAR 0", "JUMP_IF_FALSE @6", "JUMP @6", "JUMP @2",
      "LOAD_VAR 0", "JUMP_IF_FALSE @10", "JUMP @10", "JUMP @6",
      "RETURN"}));
}

/* Several initialisers of both kinds, several updates; continue goes to
** the updates. */
TEST(Loops, ForWithSeveralInitsAndUpdates) {
  Compiled c = compile("var j; for (var i = 0, j = 1; i < 3; i = i + 1, "
                       "j = j + 2) { continue; }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "DECLARE_LOCAL 1", "PUSH_INT 0", "STORE_VAR 1", /* var i = 0 */
      "PUSH_INT 1", "STORE_VAR 0",                     /* j = 1 */
      "LOAD_VAR 1", "PUSH_INT 3", "LT", "JUMP_IF_FALSE @21", /* 7 */
      "JUMP @12",                                            /* continue */
      "LOAD_VAR 1", "PUSH_INT 1", "ADD", "STORE_VAR 1",      /* 12 */
      "LOAD_VAR 0", "PUSH_INT 2", "ADD", "STORE_VAR 0",
      "JUMP @7",
      "RETURN"}));
}

TEST(Loops, ForWithoutInitsOrUpdatesDropsCallResultsOfInits) {
  TestHost::predeclareFunc("f");
  Compiled c = compile("var c; for (; c; ) { } for (f(); c; ) ;");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "LOAD_VAR 0", "JUMP_IF_FALSE @5", "JUMP @2",
      "PUSH_INT 0", "CALL_EXTERNAL 1", "DISCARD",
      "LOAD_VAR 0", "JUMP_IF_FALSE @11", "JUMP @8",
      "RETURN"}));
}

/* The conditional jump of a loop never gets a LINE; the backward jump
** reaches the LINE that the condition's first instruction brought. */
TEST(Loops, LineRuleFollowsEmissionOrder) {
  Compiled c = compile("var c;\nwhile (c)\n  c = 0;");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "LINE 2", "LOAD_VAR 0", "JUMP_IF_FALSE @9",
      "LINE 3", "PUSH_INT 0", "STORE_VAR 0", "JUMP @2",
      "RETURN"}));
}

/* Each instruction carries the line of the record that emits it: the
** storage kind's for a declaration, the declaration's for its store, the
** target's for an assignment's store; the switch's for SWITCH_HOLD and
** the case's for its test and its closing jump; none for a for loop's
** conditional jump; the root's for the final RETURN. */
TEST(Lines, EachInstructionCarriesItsRecordsLine) {
  Compiled c = compile("const k =\n"  /* 1 */
                       "  4\n"        /* 2 */
                       ";\n"          /* 3 */
                       "var a;\n"     /* 4 */
                       "for (; a <\n" /* 5 */
                       "  k; )\n"     /* 6 */
                       "{\n"          /* 7 */
                       "  a = k;\n"   /* 8 */
                       "}\n"          /* 9 */
                       "switch (a)\n" /* 10 */
                       "{\n"          /* 11 */
                       "  case 1\n"   /* 12 */
                       "  :\n"        /* 13 */
                       "  a\n"        /* 14 */
                       "  =\n"        /* 15 */
                       "  2;\n"       /* 16 */
                       "}\n");        /* 17; the end of input is on 18 */
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_CONST 0", "LINE 2", "PUSH_INT 4",
      "LINE 3", "STORE_VAR 0",
      "LINE 4", "DECLARE_LOCAL 1",
      "LINE 5", "LOAD_VAR 1", "LINE 6", "LOAD_VAR 0", "LT",  /* 8 */
      "JUMP_IF_FALSE @19",
      "LINE 8", "LOAD_VAR 0", "STORE_VAR 1",
      "LINE 9", "JUMP @8",
      "LINE 10", "LOAD_VAR 1", "LINE 17", "SWITCH_HOLD",      /* 19 */
      "LINE 12", "PUSH_INT 1", "LINE 17", "SWITCH_RECALL", "EQ",
      "JUMP_IF_FALSE @35",
      "LINE 16", "PUSH_INT 2", "LINE 15", "STORE_VAR 1",
      "LINE 17", "JUMP @35",
      "LINE 18", "RETURN"}));                                /* 35 */
}

/* Nobody takes the value of an update: a call drops its result, any
** other value is dropped after it. */
TEST(Loops, UpdatesLeaveNothing) {
  TestHost::predeclareFunc("f");
  EXPECT_EQ(compile("var c; for (; c; f(), c) ;").code,
            (Lines{"LINE 1", "DECLARE_LOCAL 0", "LOAD_VAR 0",
                   "JUMP_IF_FALSE @10", "PUSH_INT 0", "CALL_EXTERNAL 1",
                   "DISCARD", "LOAD_VAR 0", "DISCARD", "JUMP @2",
                   "RETURN"}));
}

/* Where a value is not used (a statement, a for initialiser or update)
** the stack is left as it was: a call drops its own result, an assignment
** leaves none, anything else is followed by one DISCARD with the
** expression's line. x is symbol 0, a 1, the host function f 2. */
TEST(DroppedValues, EachFormLeavesTheStackAsItFoundIt) {
  const Lines head = {"LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1"};
  const struct { const char *form; Lines code; } rows[] = {
      {"x;", {"LOAD_VAR 0", "DISCARD"}},
      {"x + 1;", {"LOAD_VAR 0", "PUSH_INT 1", "ADD", "DISCARD"}},
      {"null;", {"PUSH_NULL", "DISCARD"}},
      {"-x;", {"PUSH_INT 0", "LOAD_VAR 0", "SUB", "DISCARD"}},
      {"a.b;", {"LOAD_OBJECT_VAR 1", "PUSH_STRING \"b\"", "GET_MEMBER",
                "DISCARD"}},
      {"(var) x;", {"LOAD_VAR 0", "DISCARD"}},
      {"(global) (const) a == x;",
       {"LOAD_VAR 1", "LOAD_VAR 0", "EQ", "DISCARD"}},
      {"(const) f();", {"PUSH_INT 0", "CALL_EXTERNAL 2", "DISCARD"}},
      {"(var) (x = 1);", {"PUSH_INT 1", "STORE_VAR 0"}},
      {"a[x] = 2;",
       {"PUSH_INT 2", "LOAD_OBJECT_VAR 1", "LOAD_VAR 0", "SET_MEMBER"}},
      /* The string is stamped before the ";" on the next line is read. */
      {"\"s\"\n;", {"PUSH_STRING \"s\"", "DISCARD", "LINE 2"}},
      {"for (x, a = 1, f(); x; x + 1, f(x), a = 2) ;",
       {"LOAD_VAR 0", "DISCARD", "PUSH_INT 1", "STORE_VAR 1", "PUSH_INT 0",
        "CALL_EXTERNAL 2", "DISCARD",
        "LOAD_VAR 0", "JUMP_IF_FALSE @23",                     /* 10 */
        "LOAD_VAR 0", "PUSH_INT 1", "ADD", "DISCARD",
        "LOAD_VAR 0", "PUSH_INT 1", "CALL_EXTERNAL 2", "DISCARD",
        "PUSH_INT 2", "STORE_VAR 1", "JUMP @10"}},
  };
  for (const auto &r : rows) {
    TestHost::predeclareFunc("f");
    Compiled c = compile(std::string("var x, a; ") + r.form);
    Lines want = head;
    want.insert(want.end(), r.code.begin(), r.code.end());
    want.push_back("RETURN");
    EXPECT_EQ(c.code, want) << r.form;
  }
}

TEST(Switch, CasesFallThroughIntoTheNextBodyAndDefault) {
  Compiled c = compile("var v, x; switch (v) { case 1: x = 1; "
                       "case 2: x = 2; break; default: x = 3; }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "LOAD_VAR 0", "SWITCH_HOLD",
      "PUSH_INT 1", "SWITCH_RECALL", "EQ", "JUMP_IF_FALSE @12",
      "PUSH_INT 1", "STORE_VAR 1", "JUMP @16",          /* into case 2 */
      "PUSH_INT 2", "SWITCH_RECALL", "EQ", "JUMP_IF_FALSE @20", /* 12 */
      "PUSH_INT 2", "STORE_VAR 1", "JUMP @22", "JUMP @20", /* 16: break */
      "PUSH_INT 3", "STORE_VAR 1",                      /* 20: default */
      "RETURN"}));
}

TEST(Switch, WithoutCasesOrWithOnlyDefault) {
  EXPECT_EQ(compile("var v; switch (v) { }").code,
            (Lines{"LINE 1", "DECLARE_LOCAL 0", "LOAD_VAR 0", "SWITCH_HOLD",
                   "RETURN"}));
  EXPECT_EQ(compile("var v; switch (v) { default: break; }").code,
            (Lines{"LINE 1", "DECLARE_LOCAL 0", "LOAD_VAR 0", "SWITCH_HOLD",
                   "JUMP @5", "RETURN"}));
}

/* break leaves the switch; continue inside it evaluates the switch again;
** continue after it goes to the loop condition. The last case's jump
** reaches the end. */
TEST(Switch, BreakAndContinueInsideALoop) {
  Compiled c = compile("var c, v; while (c) { switch (v) { case 1: break; "
                       "case 2: continue; } continue; }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "LOAD_VAR 0", "JUMP_IF_FALSE @21",                 /* 3 */
      "LOAD_VAR 1", "SWITCH_HOLD",                       /* 5 */
      "PUSH_INT 1", "SWITCH_RECALL", "EQ", "JUMP_IF_FALSE @13",
      "JUMP @19", "JUMP @17",
      "PUSH_INT 2", "SWITCH_RECALL", "EQ", "JUMP_IF_FALSE @19", /* 13 */
      "JUMP @5", "JUMP @19",                             /* 17 */
      "JUMP @3", "JUMP @3",                              /* 19 */
      "RETURN"}));
}

TEST(Statements, IfWithAndWithoutElse) {
  Compiled c = compile("var c, x; if (c) x = 1; else x = 2; if (c) x = 3;");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "LOAD_VAR 0", "JUMP_IF_FALSE @8", "PUSH_INT 1", "STORE_VAR 1",
      "JUMP @10", "PUSH_INT 2", "STORE_VAR 1",
      "LOAD_VAR 0", "JUMP_IF_FALSE @14", "PUSH_INT 3", "STORE_VAR 1",
      "RETURN"}));
}

/* Each name of a split declaration evaluates the initialiser again; a
** declared name is numbered before the names of its initialiser. */
TEST(Statements, DeclarationsOfEachStorageKind) {
  Compiled c = compile("external \"k.lib\" f(); global g = 1; const k; "
                       "var a, b = f(); return;");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_GLOBAL 0", "PUSH_INT 1", "STORE_VAR 0",
      "DECLARE_CONST 1",
      "DECLARE_LOCAL 2", "PUSH_INT 0", "CALL_EXTERNAL 3", "STORE_VAR 2",
      "DECLARE_LOCAL 4", "PUSH_INT 0", "CALL_EXTERNAL 3", "STORE_VAR 4",
      "PUSH_NULL", "RETURN",
      "RETURN"}));
  EXPECT_EQ(c.image.symbols, (Lines{"g", "k", "a", "f", "b"}));
}

TEST(Expressions, ConstantsAndUnaryOperators) {
  Compiled c = compile("var a; a = null; a = true; a = false; a = 7; "
                       "a = -2.5; a = !a; a = \"s t\";");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "PUSH_NULL", "STORE_VAR 0", "PUSH_BOOL 1", "STORE_VAR 0",
      "PUSH_BOOL 0", "STORE_VAR 0", "PUSH_INT 7", "STORE_VAR 0",
      "PUSH_INT 0", "PUSH_DOUBLE 2.5", "SUB", "STORE_VAR 0",
      "LOAD_VAR 0", "NOT", "STORE_VAR 0",
      "PUSH_STRING \"s t\"", "STORE_VAR 0",
      "RETURN"}));
}

TEST(Expressions, EachTwoOperandOperator) {
  struct { const char *op, *mnemonic; } rows[] = {
      {"==", "EQ"},  {"!=", "NE"},  {"===", "STRICT_EQ"},
      {"!==", "STRICT_NE"}, {"<", "LT"}, {">", "GT"}, {"<=", "LE"},
      {">=", "GE"},  {"+", "ADD"},  {"-", "SUB"}, {"*", "MUL"},
      {"/", "DIV"},  {"%", "MOD"},  {"&&", "AND"}, {"||", "OR"},
  };
  for (const auto &r : rows) {
    Compiled c = compile(std::string("var a, b; a = a ") + r.op + " b;");
    EXPECT_EQ(c.code, (Lines{"LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
                             "LOAD_VAR 0", "LOAD_VAR 1", r.mnemonic,
                             "STORE_VAR 0", "RETURN"}))
        << r.op;
  }
}

TEST(Expressions, OperandOrderFollowsTheTree) {
  EXPECT_EQ(compile("var a; a = 1 - 2 - 3 * 4;").code,
            (Lines{"LINE 1", "DECLARE_LOCAL 0", "PUSH_INT 1", "PUSH_INT 2",
                   "SUB", "PUSH_INT 3", "PUSH_INT 4", "MUL", "SUB",
                   "STORE_VAR 0", "RETURN"}));
  EXPECT_EQ(compile("var a; a = 1 - (2 - 3);").code,
            (Lines{"LINE 1", "DECLARE_LOCAL 0", "PUSH_INT 1", "PUSH_INT 2",
                   "PUSH_INT 3", "SUB", "SUB", "STORE_VAR 0", "RETURN"}));
}

TEST(Expressions, MemberReadsAndStores) {
  Compiled c = compile("var a, b, c; a.b = c; c = a.b; a[b] = a[c + 1];");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1", "DECLARE_LOCAL 2",
      "LOAD_VAR 2", "LOAD_OBJECT_VAR 0", "PUSH_STRING \"b\"", "SET_MEMBER",
      "LOAD_OBJECT_VAR 0", "PUSH_STRING \"b\"", "GET_MEMBER", "STORE_VAR 2",
      "LOAD_OBJECT_VAR 0", "LOAD_VAR 2", "PUSH_INT 1", "ADD", "GET_MEMBER",
      "LOAD_OBJECT_VAR 0", "LOAD_VAR 1", "SET_MEMBER",
      "RETURN"}));
}

/* A cast compiles as its operand, keeping whether the value is wanted. */
TEST(Expressions, CastIsItsOperand) {
  Compiled c = compile("var a, b; function f() { } a = (var) b; "
                       "a = (global) 1 + (const) b; (var) f();");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "LOAD_VAR 1", "STORE_VAR 0",
      "PUSH_INT 1", "LOAD_VAR 1", "ADD", "STORE_VAR 0",
      "PUSH_INT 0", "CALL_SCRIPT @13", "DISCARD",
      "JUMP @17", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
      "RETURN"}));
}

/* Arguments are pushed last first, then their count. */
TEST(Calls, ScriptFunctionAsStatementAndAsValue) {
  Compiled c = compile("var x; function f(p, q) { } f(1, 2); x = f(3, 4);");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "PUSH_INT 2", "PUSH_INT 1", "PUSH_INT 2", "CALL_SCRIPT @13", "DISCARD",
      "PUSH_INT 4", "PUSH_INT 3", "PUSH_INT 2", "CALL_SCRIPT @13",
      "STORE_VAR 0",
      "JUMP @21", "ENTER", "FORMAL_COUNT 2",            /* 12 */
      "DECLARE_LOCAL 1", "STORE_VAR 1", "DECLARE_LOCAL 2", "STORE_VAR 2",
      "PUSH_NULL", "RETURN",
      "RETURN"}));
  EXPECT_EQ(c.image.symbols, (Lines{"x", "p", "q"}));
}

TEST(Calls, ExternalAndHostFunctionsByName) {
  TestHost::predeclareFunc("h");
  Compiled c = compile("external \"k.lib\" g(); var x; g(); x = g(1); h();");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "PUSH_INT 0", "CALL_EXTERNAL 1", "DISCARD",
      "PUSH_INT 1", "PUSH_INT 1", "CALL_EXTERNAL 1", "STORE_VAR 0",
      "PUSH_INT 0", "CALL_EXTERNAL 2", "DISCARD",
      "RETURN"}));
  EXPECT_EQ(c.image.symbols, (Lines{"x", "g", "h"}));
  ASSERT_EQ(c.image.externals.size(), 1u); /* none for host functions */
}

/* The unwanted result goes before THIS_RESTORE. */
TEST(Calls, MethodCallsAsStatementAndAsValue) {
  Compiled c = compile("var o, x; o.m(5); x = o.m(); o[x](6, 7);");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "DECLARE_LOCAL 1",
      "THIS_FROM_VAR 0", "PUSH_INT 5", "PUSH_INT 1", "LOAD_VAR 0",
      "PUSH_STRING \"m\"", "CALL_MEMBER", "DISCARD", "THIS_RESTORE",
      "THIS_FROM_VAR 0", "PUSH_INT 0", "LOAD_VAR 0", "PUSH_STRING \"m\"",
      "CALL_MEMBER", "THIS_RESTORE", "STORE_VAR 1",
      "THIS_FROM_VAR 0", "PUSH_INT 7", "PUSH_INT 6", "PUSH_INT 2",
      "LOAD_VAR 0", "LOAD_VAR 1", "CALL_MEMBER", "DISCARD", "THIS_RESTORE",
      "RETURN"}));
}

/* The constructor's result is dropped after THIS_RESTORE; an unwanted
** object is dropped after that. */
TEST(Calls, NewWithAndWithoutArguments) {
  Compiled c = compile("var x; function P(a) { } external \"k.lib\" Q(); "
                       "new P; x = new P(8); x = new Q();");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0",
      "MAKE_OBJECT", "THIS_FROM_TOP", "PUSH_INT 0", "CALL_SCRIPT @25",
      "THIS_RESTORE", "DISCARD", "DISCARD",
      "MAKE_OBJECT", "THIS_FROM_TOP", "PUSH_INT 8", "PUSH_INT 1",
      "CALL_SCRIPT @25", "THIS_RESTORE", "DISCARD", "STORE_VAR 0",
      "MAKE_OBJECT", "THIS_FROM_TOP", "PUSH_INT 0", "CALL_EXTERNAL 1",
      "THIS_RESTORE", "DISCARD", "STORE_VAR 0",
      "JUMP @31", "ENTER", "FORMAL_COUNT 1", "DECLARE_LOCAL 2",  /* 24 */
      "STORE_VAR 2", "PUSH_NULL", "RETURN",
      "RETURN"}));
  EXPECT_EQ(c.image.symbols, (Lines{"x", "Q", "a"}));
}

TEST(Toplevel, TwoMethodsAndOneFunctionInTheirTables) {
  Compiled c = compile("method m1() { } method m2() { } function f() { }");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1",
      "JUMP @6", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
      "JUMP @11", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
      "JUMP @16", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
      "RETURN"}));
  using E = std::vector<std::pair<size_t, std::string>>;
  EXPECT_EQ(entries(c, c.image.functions), (E{{12, "f"}}));
  EXPECT_EQ(entries(c, c.image.methods), (E{{7, "m2"}, {2, "m1"}}));
}

/* Statements first wherever they stand, then functions, then handlers,
** each in source order; the event table lists the last handler first. */
TEST(Toplevel, PassOrderAndHandlers) {
  Compiled c = compile("var x; on \"a\" { return; } function f() { } "
                       "on \"b\" x = 1; x = 2;");
  EXPECT_EQ(c.code, (Lines{
      "LINE 1", "DECLARE_LOCAL 0", "PUSH_INT 2", "STORE_VAR 0",
      "JUMP @9", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL", "RETURN",
      "JUMP @13", "ENTER", "EVENT_EXIT", "EVENT_EXIT",
      "JUMP @18", "ENTER", "PUSH_INT 1", "STORE_VAR 0", "EVENT_EXIT",
      "RETURN"}));
  using E = std::vector<std::pair<size_t, std::string>>;
  EXPECT_EQ(entries(c, c.image.events), (E{{14, "b"}, {10, "a"}}));
  EXPECT_EQ(entries(c, c.image.functions), (E{{5, "f"}}));
}

/* A return inside a handler leaves the handler, however deep it stands. */
TEST(Toplevel, ReturnNestedInAHandlerIsEventExit) {
  EXPECT_EQ(compile("on \"e\" { while (1) return; }").code,
            (Lines{"LINE 1", "JUMP @8", "ENTER", "PUSH_INT 1",
                   "JUMP_IF_FALSE @7", "EVENT_EXIT", "JUMP @3", "EVENT_EXIT",
                   "RETURN"}));
}

TEST(Toplevel, ExternalsWithEveryTypeAndConvention) {
  Compiled c = compile(
      "external \"k.lib\" cdecl long f(string, bool);"
      "external \"u.dll\" g();"
      "external \"m.so\" thiscall membuffer h(bool, long, short, int, byte, "
      "string, float, double, membuffer);"
      "external \"s.dll\" stdcall double d(float x);");
  EXPECT_EQ(c.code, (Lines{"LINE 1", "RETURN"}));
  ASSERT_EQ(c.image.externals.size(), 4u);
  struct { const char *library, *function; uint32_t call, ret;
           std::vector<uint32_t> params; } want[] = {
      {"s.dll", "d", 0, 6, {5}},
      {"m.so", "h", 2, 7, {1, 2, 2, 2, 3, 4, 5, 6, 7}},
      {"u.dll", "g", 0, 0, {}},
      {"k.lib", "f", 1, 2, {4, 1}},
  };
  for (size_t i = 0; i < 4; i++) {
    const ImageExternal &e = c.image.externals[i];
    EXPECT_EQ(e.library, want[i].library);
    EXPECT_EQ(e.function, want[i].function);
    EXPECT_EQ(e.call_type, want[i].call);
    EXPECT_EQ(e.return_type, want[i].ret);
    EXPECT_EQ(e.param_types, want[i].params) << e.function;
  }
  EXPECT_TRUE(c.image.symbols.empty());
}

/* Many string constants push the image through several growth steps; every
** byte written before a step survives it. */
TEST(Image, ManyLongStringsSurviveGrowth) {
  std::string source = "var s;";
  std::vector<std::string> texts;
  for (int i = 0; i < 12; i++) {
    texts.push_back(std::string(4000, static_cast<char>('a' + i)));
    source += " s = \"" + texts.back() + "\";";
  }
  Compiled c = compile(source);
  std::vector<std::string> pushed;
  for (const auto &in : c.image.code)
    if (in.opcode == PUSH_STRING) pushed.push_back(in.text);
  EXPECT_EQ(pushed, texts);
}

/* A million-term operator chain and a million statements. */
TEST(Image, DeepChainsCompile) {
  const size_t n = 1000000;
  std::string source = "var a; a = 1";
  source.reserve(6 * n);
  for (size_t i = 1; i < n; i++) source += " + 1";
  source += ";";
  for (size_t i = 0; i < n; i++) source += "a;";
  TestHost host;
  host.compile(source);
  ASSERT_TRUE(host.ok);
  Image image;
  std::string error;
  ASSERT_TRUE(ReadImage(host.image.data(), host.image.size(), image, error));
  /* LINE, DECLARE_LOCAL, 1, then n - 1 times (1, ADD), the store, n times
  ** (load, DISCARD) and the final RETURN. */
  const std::vector<ImageInstruction> &code = image.code;
  ASSERT_EQ(code.size(), 4 * n + 3);
  EXPECT_EQ(code[2].opcode, PUSH_INT);
  for (size_t i = 3; i < 2 * n + 1; i += 2) {
    ASSERT_EQ(code[i].opcode, PUSH_INT) << i;
    ASSERT_EQ(code[i + 1].opcode, ADD) << i;
  }
  EXPECT_EQ(code[2 * n + 1].opcode, STORE_VAR);
  for (size_t i = 2 * n + 2; i < 4 * n + 2; i += 2) {
    ASSERT_EQ(code[i].opcode, LOAD_VAR) << i;
    ASSERT_EQ(code[i + 1].opcode, DISCARD) << i;
  }
  EXPECT_EQ(code.back().opcode, RETURN);
}

} // namespace
