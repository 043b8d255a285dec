/* verify_test.cpp: the verifier on hand-made images, each a good one with
** one fault put in; the contract of the C function; and the images of the
** script corpus, which all verify. */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format/instructions.h"
#include "image/image.h"
#include "image/verify.h"
#include "image_fixtures.h"
#include "orvel/verify.h"
#include "support/host.h"

namespace {

/* ---- a small assembler for hand-made images ---- */

struct Ins {
  int32_t op;
  // Written as it stands when target is empty; otherwise the offset of the target label takes its
  // place.
  uint32_t operand;
  std::string target; /* label of a jump's or CALL_SCRIPT's target */
  std::string text;   /* PUSH_STRING */
  std::vector<std::string> labels; /* names the mutations and jumps use */
};

Ins I(int32_t op, uint32_t operand = 0) { return {op, operand, "", "", {}}; }
Ins J(int32_t op, const char *target) { return {op, 0, target, "", {}}; }
// Labels its own copy and returns it, so calls can be nested to give one instruction several
// labels.
Ins At(const char *label, Ins ins) {
  ins.labels.push_back(label);
  return ins;
}

bool Has(const Ins &ins, const std::string &label) {
  for (const std::string &l : ins.labels)
    if (l == label) return true;
  return false;
}

// A program that can still be edited: the instructions in order, table entries as pairs of a label
// and a name, and symbols numbered by their position. Offsets come into being in Assemble, so a
// mutation may change the length of the code and jumps and table entries still follow their
// labels.
struct Fixture {
  std::vector<Ins> code;
  std::vector<std::pair<std::string, std::string>> functions, events;
  std::vector<std::string> symbols;

  size_t index(const std::string &label) const {
    for (size_t i = 0; i < code.size(); i++)
      if (Has(code[i], label)) return i;
    // Marks the test as failed but does not stop it; the 0 lets the caller go on with the first
    // instruction.
    ADD_FAILURE() << "no label " << label;
    return 0;
  }
  // The reference points into the vector, so it must not be kept across remove or insertBefore.
  Ins &at(const std::string &label) { return code[index(label)]; }
  /* The next instruction takes over the labels of a removed one. */
  void remove(const std::string &label) {
    size_t i = index(label);
    // There has to be a next instruction, so the last one cannot be removed. When "null" goes, its
    // label moves to the RETURN behind it, and the JUMP_IF_FALSE in f lands there.
    for (const std::string &l : code[i].labels) code[i + 1].labels.push_back(l);
    code.erase(code.begin() + i);
  }
  /* The inserted instruction takes over the labels. */
  void insertBefore(const std::string &label, Ins ins) {
    size_t i = index(label);
    // Jumps to the label now reach the new instruction first. With a PUSH_NULL put before "end",
    // the jump from "skip" lands on it at 320 and the RETURN moves to 324.
    ins.labels.swap(code[i].labels);
    code.insert(code.begin() + i, ins);
  }
};

// Bytes an instruction takes: a 4-byte opcode, then its operand with no padding. PUSH_STRING "m"
// takes 4 + 1 + 1 = 6, so in Good it runs from 194 to 200. Assemble relies on these sizes for its
// offsets, so they must agree with what it writes.
uint32_t Size(const Ins &ins) {
  switch (instructionInfo[ins.op].operand) {
    case OPERAND_none: return 4;
    case OPERAND_double: return 12;
    case OPERAND_string: return 4 + static_cast<uint32_t>(ins.text.size()) + 1;
    default: return 8;
  }
}

/* Source name "t", so the code starts at 34. */
std::vector<unsigned char> Assemble(const Fixture &f) {
  // The first pass finds the offset of each label and the second writes the code, which lets a
  // jump name a label further down. The start of 34 is the 32-byte header plus "t" and its
  // terminator.
  std::map<std::string, uint32_t> where;
  uint32_t at = 34;
  for (const Ins &ins : f.code) {
    for (const std::string &l : ins.labels) where[l] = at;
    at += Size(ins);
  }
  // A target that no instruction carries makes where.at throw, so a misspelt label cannot turn
  // into a wrong offset.
  ImageBytes code;
  for (const Ins &ins : f.code) {
    code.dw(static_cast<uint32_t>(ins.op));
    if (ins.op == PUSH_STRING) code.str(ins.text.c_str());
    else if (Size(ins) == 8)
      code.dw(ins.target.empty() ? ins.operand : where.at(ins.target));
  }
  // In the order of the header's offsets: functions, symbols, events, externals, methods. Each
  // table begins with its count; function and event entries are a code offset and a name, symbol
  // entries a number and a name.
  ImageBytes tables[5];
  tables[0].dw(static_cast<uint32_t>(f.functions.size()));
  for (const auto &e : f.functions)
    tables[0].dw(where.at(e.first)).str(e.second.c_str());
  tables[1].dw(static_cast<uint32_t>(f.symbols.size()));
  for (size_t i = 0; i < f.symbols.size(); i++)
    tables[1].dw(static_cast<uint32_t>(i)).str(f.symbols[i].c_str());
  tables[2].dw(static_cast<uint32_t>(f.events.size()));
  for (const auto &e : f.events)
    tables[2].dw(where.at(e.first)).str(e.second.c_str());
  // Externals and methods stay empty, but their counts must still be written, since the header
  // points at them.
  tables[3].dw(0);
  tables[4].dw(0);
  ImageBytes image;
  image.dw(0xDEC0ADDE).dw(258).dw(34);
  for (int i = 0; i < 5; i++) {
    // The first pass left at on the end of the code, where the first table starts. For Good that
    // is 324; its function table has 4 + 4 + 2 = 10 bytes, so the symbols start at 334.
    image.dw(at);
    at += static_cast<uint32_t>(tables[i].bytes.size());
  }
  image.str("t");
  // The parts must follow in the order in which the offsets were handed out above.
  for (const ImageBytes *part : {&code, &tables[0], &tables[1], &tables[2],
                                 &tables[3], &tables[4]})
    image.bytes.insert(image.bytes.end(), part->bytes.begin(),
                       part->bytes.end());
  return image.bytes;
}

/* function f(a, b) { if (a) return a + b; }
** var i = 0; while (i < 3) { o.m(i); i = f(i, 1); }
** switch (i) { case 1: }  on "go" { }
** Offsets, by hand: f's ENTER 42, its RETURNs 106 and 114, the loop head
** 134, PUSH_INT 3 at 142, CALL_MEMBER 200, THIS_RESTORE 208, CALL_SCRIPT
** 236, the back JUMP 252, SWITCH_RECALL 280, the handler's ENTER 312, its
** EVENT_EXIT 316, the final RETURN 320. */
Fixture Good() {
  Fixture f;
  // Arguments are pushed last first, then their count: f(i, 1) pushes 1, i and 2. A member call
  // adds the object and the member's name on top of the count, so o.m(i) has 4 values on the stack
  // at CALL_MEMBER. Labels that no jump uses, such as "add" and "cond", are there for the
  // mutations.
  f.code = {
      J(JUMP, "top"),
      At("f", I(ENTER)), At("formals", I(FORMAL_COUNT, 2)),
      I(STORE_VAR, 0), I(STORE_VAR, 1),
      I(LOAD_VAR, 0), At("if", J(JUMP_IF_FALSE, "null")),
      I(LOAD_VAR, 0), I(LOAD_VAR, 1), At("add", I(ADD)), I(RETURN),
      At("null", I(PUSH_NULL)), At("f end", I(RETURN)),
      At("top", I(PUSH_INT, 0)), I(STORE_VAR, 2),
      At("loop", I(LOAD_VAR, 2)), At("cond", I(PUSH_INT, 3)), I(LT),
      J(JUMP_IF_FALSE, "switch"),
      At("this", I(THIS_FROM_VAR, 3)), I(LOAD_VAR, 2),
      At("member count", I(PUSH_INT, 1)), I(LOAD_VAR, 3),
      {PUSH_STRING, 0, "", "m", {}}, I(CALL_MEMBER), I(DISCARD),
      At("restore", I(THIS_RESTORE)),
      At("arg 2", I(PUSH_INT, 1)), I(LOAD_VAR, 2), At("count", I(PUSH_INT, 2)),
      J(CALL_SCRIPT, "f"), At("store i", I(STORE_VAR, 2)),
      At("back", J(JUMP, "loop")),
      At("switch", I(LOAD_VAR, 2)), At("hold", I(SWITCH_HOLD)),
      I(PUSH_INT, 1), I(SWITCH_RECALL), I(EQ), J(JUMP_IF_FALSE, "skip"),
      J(JUMP, "skip"),
      At("skip", J(JUMP, "end")),
      At("handler", I(ENTER)), At("exit", I(EVENT_EXIT)),
      At("end", I(RETURN)),
  };
  f.functions = {{"f", "f"}};
  f.events = {{"handler", "go"}};
  // The positions are the operands of the variable instructions: i is 2 and o is 3.
  f.symbols = {"a", "b", "i", "o"};
  return f;
}

// The image has to pass the reader before its code is checked, so a fault put into a fixture must
// be one that ReadImage lets through. An empty why in the result means that the code was accepted.
Verification Verify(const std::vector<unsigned char> &bytes) {
  Image image;
  std::string error;
  Verification result;
  EXPECT_TRUE(ReadImage(bytes.data(), bytes.size(), image, error)) << error;
  VerifyCode(image, result);
  return result;
}

// There is one height for each of the 44 instructions, taken before it runs: ADD has 2 for its
// operands, and the RETURN after it has 1 for the sum.
TEST(Verifier, AcceptsTheGoodFixtureWithItsHeights) {
  Verification v = Verify(Assemble(Good()));
  EXPECT_EQ(v.why, "");
  EXPECT_TRUE(v.warnings.empty());
  /* f: 0 until FORMAL_COUNT 2, then the two formals; the top-level loop
  ** head at 0; the switch value held off the stack; the handler at 0. */
  const std::vector<int64_t> heights = {
      0,  0, 0, 2, 1, 0, 1, 0, 1, 2, 1, 0, 1,        /* f */
      0,  1, 0, 1, 2, 1, 0, 0, 1, 2, 3, 4, 1, 0,     /* to THIS_RESTORE */
      0,  1, 2, 3, 1, 0, 0, 1, 0, 1, 2, 1, 0, 0,     /* to the skip JUMP */
      0,  0, 0};
  EXPECT_EQ(v.heights, heights);
}

TEST(Verifier, AcceptsTheSmallestCodes) {
  EXPECT_EQ(Verify(EmptyImage()).why, "");
  Fixture f;
  // With empty tables there is just top-level code, and a RETURN that leaves nothing on the stack
  // is enough for it.
  f.code = {I(RETURN)};
  EXPECT_EQ(Verify(Assemble(f)).why, "");
}

TEST(Verifier, FindsTheFaultPutIntoAGoodImage) {
  struct Case {
    const char *what;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*mutate)(Fixture &);
    const char *why;
  };
  // Offsets in the messages are those after the mutation. Changing an op keeps them if the size
  // stays the same, as with ADD and NOT: NOT replaces one value where ADD joins two, so RETURN at
  // 106 sees 2. Dropping the 4-byte THIS_RESTORE moves the back JUMP from 252 to 248. A count of 3
  // makes CALL_SCRIPT want 3 arguments and the count itself, 4 values, where the stack holds 3.
  const Case cases[] = {
      {"an ADD turned into NOT before a RETURN",
       [](Fixture &f) { f.at("add").op = NOT; },
       "offset 106: RETURN with 2 values on the stack; the function at 42 "
       "must leave exactly one"},
      {"a STORE_VAR turned into LOAD_VAR",
       [](Fixture &f) { f.at("store i").op = LOAD_VAR; },
       "offset 252: reaches 134 with stack height 2, another path with 0"},
      {"a PUSH_NULL removed before a RETURN",
       [](Fixture &f) { f.remove("null"); },
       "offset 110: RETURN with 0 values on the stack; the function at 42 "
       "must leave exactly one"},
      {"a jump into the middle of a loop with another stack height",
       [](Fixture &f) { f.at("back").target = "cond"; },
       "offset 252: reaches 142 with stack height 0, another path with 1"},
      {"a THIS_RESTORE dropped", [](Fixture &f) { f.remove("restore"); },
       "offset 248: reaches 134 with 1 current object not restored, another "
       "path with 0"},
      {"a CALL_SCRIPT aimed at an ENTER that no table lists",
       [](Fixture &f) { f.functions.clear(); },
       "offset 236: CALL_SCRIPT calls 42, which is not the entry of a "
       "function or method"},
      {"a count that no PUSH_INT pushed",
       [](Fixture &f) { f.at("count").op = LOAD_VAR; },
       "offset 236: the argument count of CALL_SCRIPT is not pushed by a "
       "PUSH_INT"},
      {"a count above the arguments on the stack",
       [](Fixture &f) { f.at("count").operand = 3; },
       "offset 236: CALL_SCRIPT takes 4 values (3 arguments) but the stack "
       "holds 3"},
      {"a member call's count above its arguments",
       [](Fixture &f) { f.at("member count").operand = 2; },
       "offset 200: CALL_MEMBER takes 5 values (2 arguments) but the stack "
       "holds 4"},
      {"a jump out of a function",
       [](Fixture &f) { f.at("if").target = "loop"; },
       "offset 78: JUMP_IF_FALSE to 134 leaves the function at 42"},
      {"a function without its last RETURN",
       [](Fixture &f) { f.remove("f end"); },
       "offset 110: the function at 42 runs on past its end into the "
       "top-level code at 114"},
      {"a function that does not take its arguments",
       [](Fixture &f) { f.remove("formals"); },
       "offset 46: the function at 42 does not begin with FORMAL_COUNT"},
      {"a THIS_RESTORE with nothing to restore",
       [](Fixture &f) { f.at("this").op = DECLARE_LOCAL; },
       "offset 208: THIS_RESTORE without a THIS_FROM_TOP or THIS_FROM_VAR "
       "before it"},
      {"a SWITCH_RECALL with no value held",
       [](Fixture &f) { f.at("hold").op = DISCARD; },
       "offset 280: SWITCH_RECALL without a SWITCH_HOLD before it"},
      {"a value before the final RETURN",
       [](Fixture &f) { f.insertBefore("end", I(PUSH_NULL)); },
       "offset 324: RETURN with 1 value on the stack; the top-level code "
       "must leave none"},
      {"a value before a handler's EVENT_EXIT",
       [](Fixture &f) { f.insertBefore("exit", I(PUSH_NULL)); },
       "offset 320: EVENT_EXIT with 1 value on the stack; the handler at 312 "
       "must leave none"},
      {"a RETURN in a handler",
       [](Fixture &f) { f.at("exit").op = RETURN; },
       "offset 316: RETURN in the handler at 312, which leaves with "
       "EVENT_EXIT"},
      {"a handler listed as a function too",
       [](Fixture &f) { f.functions.push_back({"handler", "h"}); },
       "offset 312: entry of both an event handler and a function or method"},
      {"a jump back to a function's ENTER",
       [](Fixture &f) { f.at("if").target = "f"; },
       "offset 78: JUMP_IF_FALSE to 42 goes back to the start of the "
       "function at 42"},
      {"a code section that runs off its end",
       [](Fixture &f) { f.at("end").op = PUSH_NULL; },
       "offset 320: the top-level code runs past the end of the code"},
  };
  for (const Case &c : cases) {
    // Each case starts from a new Good, so faults do not add up.
    Fixture f = Good();
    c.mutate(f);
    EXPECT_EQ(Verify(Assemble(f)).why, c.why) << c.what;
  }
}

TEST(Verifier, WarnsOfACallWithAnotherNumberOfArguments) {
  Fixture f = Good();
  // The value pushed first is the last argument, so f(i, 1) becomes f(i). The count is lowered
  // with it to keep the stack in balance; what remains is a mismatch with FORMAL_COUNT 2, which is
  // a warning and no error. The call moves from 236 to 228 with the 8 bytes removed.
  f.remove("arg 2");
  f.at("count").operand = 1;
  Verification v = Verify(Assemble(f));
  EXPECT_EQ(v.why, "");
  EXPECT_EQ(v.warnings,
            std::vector<std::string>{"offset 228: CALL_SCRIPT passes 1 "
                                     "argument to the function at 42, which "
                                     "declares 2"});
}

/* Each rule below is one that nothing else in these tests would miss. */
TEST(Verifier, RulesWhereFactsMeetAndUnitsEnd) {
  // Holds a whole program, since these cases have shapes of their own and are not changes to Good.
  struct Case {
    const char *what;
    Fixture f;
    const char *why;
  };
  // Where paths meet, the stack heights agree, so the refusal rests on the other fact alone. In
  // the first two cases both paths arrive with 2 values, but the top one is not the same known
  // count. In the third both hold the same variable, yet through two different SWITCH_HOLDs, and
  // that is enough to make the values differ. In the fourth RETURN has its one value and fails for
  // the open current object.
  Case cases[] = {
      {"a count from a PUSH_INT on one path and a LOAD_VAR on the other",
       {{I(LOAD_VAR, 0), J(JUMP_IF_FALSE, "other"),          /* 34, 42 */
         I(PUSH_INT, 5), I(PUSH_INT, 1), J(JUMP, "call"),    /* 50 to 66 */
         At("other", I(PUSH_INT, 5)), I(LOAD_VAR, 0),        /* 74, 82 */
         At("call", I(CALL_EXTERNAL, 1)), I(DISCARD), I(RETURN)},
        {}, {}, {"x", "g"}},
       "offset 90: the argument count of CALL_EXTERNAL is not pushed by a "
       "PUSH_INT"},
      {"counts of 0 and 1 pushed on two paths that meet at the call",
       {{I(LOAD_VAR, 0), J(JUMP_IF_FALSE, "other"),          /* 34, 42 */
         I(PUSH_NULL), I(PUSH_INT, 1), J(JUMP, "call"),      /* 50 to 62 */
         At("other", I(PUSH_NULL)), I(PUSH_INT, 0),          /* 70, 74 */
         At("call", I(CALL_EXTERNAL, 1)), I(DISCARD), I(RETURN)},
        {}, {}, {"x", "g"}},
       "offset 82: the argument count of CALL_EXTERNAL is not pushed by a "
       "PUSH_INT"},
      {"two paths holding different switch values",
       {{I(LOAD_VAR, 0), J(JUMP_IF_FALSE, "other"),          /* 34, 42 */
         I(LOAD_VAR, 0), I(SWITCH_HOLD), J(JUMP, "test"),    /* 50 to 62 */
         At("other", I(LOAD_VAR, 0)), I(SWITCH_HOLD),        /* 70, 78 */
         At("test", I(PUSH_INT, 1)), I(SWITCH_RECALL), I(EQ), /* 82 ... */
         I(DISCARD), I(RETURN)},
        {}, {}, {"x"}},
       "offset 90: SWITCH_RECALL where paths hold different switch values"},
      {"a current object left open at a function's RETURN",
       {{J(JUMP, "end"), At("f", I(ENTER)), I(FORMAL_COUNT, 0), /* 34 ... */
         I(THIS_FROM_VAR, 0), I(PUSH_NULL), I(RETURN),        /* 54, 62, 66 */
         At("end", I(RETURN))},
        {{"f", "f"}}, {}, {"o"}},
       "offset 66: RETURN with a current object not restored"},
      {"a handler that jumps back to its own ENTER",
       {{J(JUMP, "end"), At("h", I(ENTER)), J(JUMP, "h"),    /* 34, 42, 46 */
         At("end", I(RETURN))},
        {}, {{"h", "e"}}, {}},
       "offset 46: JUMP to 42 goes back to the start of the handler at 42"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Verify(Assemble(c.f)).why, c.why) << c.what;
}

/* `if (x) 5 else 6`, then g() with that value left below: the paths meet
** with different counts below the call's own, and the call sees its count
** both where they meet and when the instructions after are walked again. */
TEST(Verifier, ACountPushedAfterPathsMeetIsKnown) {
  ImageBytes b;
  // The third word is the start of the code, and the five after it are the table offsets; they
  // have to match the positions noted beside the lines below.
  b.dw(0xDEC0ADDE).dw(258).dw(34).dw(102).dw(106).dw(122).dw(126).dw(130);
  b.str("t");                   //  32
  b.dw(LOAD_VAR).dw(0);         //  34 x
  b.dw(JUMP_IF_FALSE).dw(66);   //  42
  b.dw(PUSH_INT).dw(5);         //  50
  b.dw(JUMP).dw(74);            //  58
  // Reached by the jump from 42 and not from the JUMP before it, so its height is 0.
  b.dw(PUSH_INT).dw(6);         //  66
  b.dw(PUSH_INT).dw(0);         //  74 where they meet: no arguments
  b.dw(CALL_EXTERNAL).dw(1);    //  82 g
  // The call takes its count of 0 and leaves a result on top of the 5 or 6, so there are two
  // values to drop before RETURN.
  b.dw(DISCARD).dw(DISCARD);    //  90, 94
  b.dw(RETURN);                 //  98
  b.dw(0);                      // 102 functions: none
  b.dw(2).dw(0).str("x").dw(1).str("g");  // 106 symbols: x, g
  b.dw(0).dw(0).dw(0);          // 122 events, 126 externals, 130 methods
  // Guards the offsets worked out by hand: the last table starts at 130 and is a single 4-byte
  // count.
  ASSERT_EQ(b.bytes.size(), 134u);
  Verification v = Verify(b.bytes);
  EXPECT_EQ(v.why, "");
  EXPECT_EQ(v.heights, (std::vector<int64_t>{0, 1, 0, 1, 0, 1, 2, 2, 1, 0}));
}

/* The top-level code may jump back to its own start: it has no ENTER. */
TEST(Verifier, TopLevelLoopBackToCodeStart) {
  TestHost host;
  host.compile("while (true) { }");
  // Without an image there is nothing to read, so the test stops here.
  ASSERT_TRUE(host.ok);
  Image image;
  std::string error;
  ASSERT_TRUE(ReadImage(host.image.data(), host.size, image, error)) << error;
  ASSERT_EQ(image.code.size(), 5u); /* LINE, PUSH_BOOL, JUMP_IF_FALSE, ... */
  EXPECT_EQ(image.code[3].opcode, JUMP);
  // The loop head is the first instruction of the code. The same jump to the ENTER of a function
  // or handler is refused.
  EXPECT_EQ(image.code[3].operand, image.code_start);
  Verification v;
  EXPECT_TRUE(VerifyCode(image, v)) << v.why;
}

/* ---- the C function ---- */

void Collect(void *data, const char *line) {
  // data is the vector handed over as the last argument of OrvelVerifyImage. The text is copied
  // into a string, so line need not outlive the call.
  static_cast<std::vector<std::string> *>(data)->push_back(line);
}

TEST(VerifyImage, ReturnsZeroOrOneWithTheReason) {
  std::vector<unsigned char> good = DemoImage();
  // The old text shows whether the function wrote to the buffer: on success it must not.
  char why[100] = "untouched";
  EXPECT_EQ(OrvelVerifyImage(good.data(), static_cast<uint32_t>(good.size()),
                             why, sizeof why, nullptr, nullptr),
            0);
  EXPECT_STREQ(why, "untouched");

  std::vector<unsigned char> bad = good;
  // The instruction is 8 bytes long, so EVENT_EXIT follows at 176. It finds the result of the
  // call, no longer stored, and the variable loaded on top of it: 2 values.
  bad[168] = LOAD_VAR; /* a = f(2) keeps its value */
  EXPECT_EQ(OrvelVerifyImage(bad.data(), static_cast<uint32_t>(bad.size()),
                             why, sizeof why, nullptr, nullptr),
            1);
  EXPECT_STREQ(why, "offset 176: EVENT_EXIT with 2 values on the stack; the "
                    "handler at 140 must leave none");
  /* Cut to fit, always terminated; no buffer at all is fine too. */
  char small[10];
  EXPECT_EQ(OrvelVerifyImage(bad.data(), static_cast<uint32_t>(bad.size()),
                             small, sizeof small, nullptr, nullptr),
            1);
  // Ten bytes hold nine characters and the terminator, so "offset 176" loses its last digit.
  EXPECT_STREQ(small, "offset 17");
  EXPECT_EQ(OrvelVerifyImage(bad.data(), static_cast<uint32_t>(bad.size()),
                             nullptr, 0, nullptr, nullptr),
            1);
  /* What the reader refuses, the verifier refuses with the reader's words. */
  EXPECT_EQ(OrvelVerifyImage(good.data(), 100, why, sizeof why, nullptr,
                             nullptr),
            1);
  // The header fits into the 100 bytes, so the complaint is about its fourth word, at offset 12,
  // which points beyond them.
  EXPECT_STREQ(why, "offset 12: function table offset 184 is outside the file "
                    "of 100 bytes");
  // A null pointer with length 0 is refused for its length, with the reason written as usual.
  EXPECT_EQ(OrvelVerifyImage(nullptr, 0, why, sizeof why, nullptr, nullptr),
            1);
  EXPECT_STREQ(why, "offset 0: the file has 0 bytes, too few for the 32-byte "
                    "header");
}

// A warning does not change the result, which stays 0, and it reaches the callback even when there
// is no buffer for a reason.
TEST(VerifyImage, HandsWarningsToTheCallback) {
  Fixture f = Good();
  f.remove("arg 2");
  f.at("count").operand = 1;
  std::vector<unsigned char> bytes = Assemble(f);
  std::vector<std::string> lines;
  EXPECT_EQ(OrvelVerifyImage(bytes.data(), static_cast<uint32_t>(bytes.size()),
                             nullptr, 0, Collect, &lines),
            0);
  EXPECT_EQ(lines.size(), 1u);
}

/* ---- every image of the corpus verifies ---- */

std::string Slurp(const std::string &path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/* Every file under dir, by its path below dir. */
void Files(const std::string &dir, const std::string &below,
           std::map<std::string, std::string> &files) {
  DIR *d = opendir((dir + below).c_str());
  // A directory that cannot be opened adds nothing; if it is the corpus itself, the count at the
  // end of the corpus test stays 0 and fails it.
  if (d == nullptr) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    // Following these two would lead back into the same directories over and over.
    if (name == "." || name == "..") continue;
    std::string path = below + name;
    if (e->d_type == DT_DIR) Files(dir, path + "/", files);
    else files[path] = Slurp(dir + path);
  }
  closedir(d);
}

TEST(VerifyImage, EveryImageOfTheScriptCorpusVerifies) {
  // The slash at the end is needed, since Files joins dir and the path below it without adding
  // one.
  std::string dir = std::string(ORVEL_SOURCE_DIR) + "/tests/scripts/";
  // The map is sorted by path, so scripts run in the same order whatever order readdir gives.
  std::map<std::string, std::string> files;
  Files(dir, "", files);
  int verified = 0;
  for (const auto &file : files) {
    const std::string &path = file.first;
    // The length is tested first because path.size() - 7 is unsigned and would wrap round for a
    // shorter path.
    if (path.size() < 7 || path.compare(path.size() - 7, 7, ".script") != 0)
      continue;
    /* The script's includes are named from its own directory. */
    std::string home = path.substr(0, path.rfind('/') + 1);
    // Each script gets its own host with the files at or below its directory, named without that
    // prefix: for a script "a/b.script", "a/c/d" is offered as "c/d". A script at the top has an
    // empty home, so the whole corpus is offered.
    TestHost host;
    for (const auto &other : files)
      if (other.first.compare(0, home.size(), home) == 0)
        host.files[other.first.substr(home.size())] = other.second;
    host.compileFile(path.substr(home.size()));
    if (!host.ok) continue; /* the corpus has scripts that fail on purpose */
    char why[200] = "";
    EXPECT_EQ(OrvelVerifyImage(host.image.data(), host.size, why, sizeof why,
                               nullptr, nullptr),
              0)
        << path << ": " << why;
    verified++;
  }
  EXPECT_GT(verified, 0); /* the corpus was found */
}

/* Every statement form, in every context that accepts it, compiles to an
** image that verifies; a call after each one sees its count. */
TEST(VerifyImage, EveryStatementFormVerifiesInEveryContext) {
  // What a form needs around it: break a loop or a switch, continue a loop, and a return with a
  // value any place but a handler, which returns none.
  enum { ANY, LOOP_OR_SWITCH, LOOP, NOT_IN_HANDLER };
  const struct { const char *text; int needs; } forms[] = {
      {";", ANY}, {"x;", ANY}, {"x + 1;", ANY}, {"\"s\";", ANY},
      {"-x;", ANY}, {"a.b;", ANY}, {"a[x];", ANY}, {"(var) x;", ANY},
      {"(var) f(x);", ANY}, {"(const) (x = 1);", ANY}, {"f(x);", ANY},
      {"f(f(1));", ANY}, {"o.m(x);", ANY}, {"o[x](1, 2);", ANY},
      {"new P(x);", ANY}, {"new P;", ANY}, {"x = f(1);", ANY},
      {"a[x] = f(x);", ANY}, {"a.b = o.m();", ANY}, {"x = new P;", ANY},
      {"var v = f(1);", ANY}, {"var p, q = f(2);", ANY},
      {"if (x) f(1); else x;", ANY}, {"if (f(x)) { x; }", ANY},
      {"while (x) { x; break; }", ANY},
      {"for (x = 0, f(1), x; x < 3; x = x + 1, f(x), x) { continue; }", ANY},
      {"for (var i = 0; i < 2; f(i)) ;", ANY},
      {"switch (f(x)) { case 1: f(1); break; case 2: x; default: o.m(); }",
       ANY},
      {"switch (x) { }", ANY}, {"{ { x; } }", ANY}, {"return;", ANY},
      {"return f(1);", NOT_IN_HANDLER}, {"break;", LOOP_OR_SWITCH},
      {"continue;", LOOP},
  };
  // The flags say what encloses the form, and must be kept in step with the text: loop admits
  // continue, loop or sw admits break, handler rules out a return with a value.
  const struct { const char *before, *after; bool loop, sw, handler; }
      contexts[] = {
          {"", "", false, false, false},
          {"while (x) { ", " }", true, false, false},
          {"for (x = 0; x < 3; x = x + 1) { ", " }", true, false, false},
          {"switch (x) { case 1: ", " case 2: x; }", false, true, false},
          {"while (x) { switch (x) { case 1: ", " } }", true, true, false},
          {"function g(n) { ", " }", false, false, false},
          {"function g(n) { for (; n; f(n)) { ", " } }", true, false, false},
          {"on \"e\" { ", " }", false, false, true},
          {"on \"e\" { switch (x) { default: ", " } }", false, true, true},
      };
  int compiled = 0;
  for (const auto &c : contexts) {
    for (const auto &form : forms) {
      // Leaves out the pairs that the language does not accept, since the ASSERT below takes a
      // script that fails to compile as an error.
      if ((form.needs == LOOP && !c.loop) ||
          (form.needs == LOOP_OR_SWITCH && !c.loop && !c.sw) ||
          (form.needs == NOT_IN_HANDLER && c.handler))
        continue;
      // The first line declares the names the forms use. The closing f(1) is top-level code after
      // the context; behind a bare "return;" at top level it cannot be reached, and the image must
      // verify all the same.
      std::string script =
          std::string("var x, a, o; function f(p) { return p; } "
                      "function P() { }\n") +
          c.before + form.text + c.after + "\nf(1);\n";
      TestHost host;
      host.compile(script);
      ASSERT_TRUE(host.ok) << script;
      char why[200] = "";
      EXPECT_EQ(OrvelVerifyImage(host.image.data(), host.size, why,
                                 sizeof why, nullptr, nullptr),
                0)
          << script << "\n" << why;
      compiled++;
    }
  }
  // A floor against a filter that skips too much. The 31 ANY forms in 9 contexts make 279, and the
  // others add 7, 6 and 4, for 296 in all.
  EXPECT_GT(compiled, 250);
}

}  // namespace
