/* The code buffer, the line rule, the symbol list and the two resolvers,
** driven directly. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/emit.h"
#include "format/instructions.h"
#include "orvel/orvel.h"
#include "support/error.h"
#include "support/host.h"
#include "support/names.h"

namespace {

class Buffer : public testing::Test {
protected:
  void SetUp() override {
    StartBuffer(C);
    C->code->curr_line = -1;
  }
  void TearDown() override {
    OpcodeCleanup(C);
    std::free(C->code->buffer);
    C->code->buffer = nullptr;
    C->code->image_reserved = 0;
    C->code->curr_ip = 0;
  }
  static std::vector<unsigned char> bytes(int32_t at, int32_t n) {
    return std::vector<unsigned char>(C->code->buffer + at,
                                      C->code->buffer + at + n);
  }
  static uint32_t dword(int32_t at) {
    return dwordAt(std::vector<unsigned char>(
                       C->code->buffer, C->code->buffer + C->code->curr_ip),
                   static_cast<size_t>(at));
  }
};

TEST_F(Buffer, GrowsOneStepOnlyWhenTheValueDoesNotFit) {
  using V = std::vector<unsigned char>;
  struct { bool isFloat; int32_t room; int32_t grownBy; V written; } rows[] = {
      {false, 4, 0, {0x44, 0x33, 0x22, 0x11}},
      {false, 3, BUFFER_STEP, {0x44, 0x33, 0x22, 0x11}},
      {true, 8, 0, {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
      {true, 7, BUFFER_STEP, {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
  };
  for (const auto &r : rows) {
    int32_t before = C->code->image_reserved;
    int32_t at = C->code->image_reserved - r.room;
    C->code->curr_ip = at;
    if (r.isFloat)
      PutFLOAT(C, 2.5);
    else
      PutDWORD(C, 0x11223344);
    EXPECT_EQ(C->code->image_reserved, before + r.grownBy) << r.room;
    EXPECT_EQ(C->code->curr_ip, at + static_cast<int32_t>(r.written.size()));
    EXPECT_EQ(bytes(at, static_cast<int32_t>(r.written.size())), r.written);
  }
}

/* 10 bytes of room: a text of 2 steps + 100 (with its zero) is 90 bytes
** past two steps and takes three; one that is exactly 2 steps past the
** room fills two to the last byte. */
TEST_F(Buffer, LongStringGrowsAsManyStepsAsItNeedsAndKeepsTheContent) {
  struct { size_t length; int32_t steps; } rows[] = {
      {2 * BUFFER_STEP + 100, 3},
      {2 * BUFFER_STEP + 10 - 1, 2},
  };
  for (const auto &r : rows) {
    std::free(C->code->buffer);
    StartBuffer(C);
    PutDWORD(C, 0xDEC0ADDE);
    C->code->curr_ip = BUFFER_START - 10;
    std::string text(r.length, 's');
    PutString(C, text.c_str());
    EXPECT_EQ(C->code->image_reserved, BUFFER_START + r.steps * BUFFER_STEP)
        << r.length;
    EXPECT_EQ(C->code->curr_ip,
              BUFFER_START - 10 + static_cast<int32_t>(r.length) + 1);
    EXPECT_EQ(dword(0), 0xDEC0ADDEu);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(C->code->buffer) +
                          BUFFER_START - 10),
              text);
  }
}

/* Past 2 GiB the image stops growing with one error and nothing more is
** written; the next compile in the process starts from a whole image. The
** write position is moved to the limit instead of writing up to it. */
TEST_F(Buffer, ImageTooLargeFailsOnceAndTheNextCompileIsWhole) {
  TestHost host;
  C->code->curr_line = 7;
  C->code->curr_ip = INT32_MAX - 3;
  PutDWORD(C, 1);
  PutFLOAT(C, 1.0);
  PutString(C, "abc");
  EXPECT_EQ(C->code->curr_ip, INT32_MAX - 3);
  EXPECT_EQ(C->code->image_reserved, BUFFER_START);
  EXPECT_EQ(host.errors,
            (std::vector<Diagnostic>{{7, "Compiled image too large"}}));
  FinalCleanup();
  std::free(C->code->buffer);
  C->code->buffer = nullptr;
  host.compile("var a = 1;");
  EXPECT_TRUE(host.errors.empty());
  /* 32 + "demo.script" 12, LINE 1, DECLARE_LOCAL a, PUSH_INT 1,
  ** STORE_VAR a, RETURN, and the tables: five counts and the symbol a. */
  ASSERT_TRUE(host.ok);
  EXPECT_EQ(host.size, 44u + 8 + 8 + 8 + 8 + 4 + 5 * 4 + 6);
  EXPECT_EQ(dwordAt(host.image, 0), 0xDEC0ADDEu);
}

TEST_F(Buffer, LineComesBeforeACodeWhenThePositiveLineChanges) {
  PutInst(C, 5, ENTER);
  PutInst(C, 5, RETURN);
  PutInst(C, -1, JUMP_IF_FALSE);
  PutDWORD(C, 99); /* an operand never gets a LINE in front */
  PutInst(C, 0, DISCARD);
  PutInst(C, 5, NOT);
  PutInst(C, 6, NOT);
  std::vector<uint32_t> words;
  for (int32_t at = 0; at < C->code->curr_ip; at += 4)
    words.push_back(dword(at));
  EXPECT_EQ(words, (std::vector<uint32_t>{LINE, 5, ENTER, RETURN,
                                          JUMP_IF_FALSE, 99, DISCARD, NOT,
                                          LINE, 6, NOT}));
  EXPECT_EQ(C->code->curr_line, 6);
}

TEST_F(Buffer, SymbolsAreNumberedByFirstUseAndCompareExactly) {
  auto add = [](const char *name) {
    return AddSymbol(C, Intern(C, name, std::strlen(name)));
  };
  EXPECT_EQ(add("a"), 0);
  EXPECT_EQ(add("b"), 1);
  EXPECT_EQ(add("a"), 0);
  EXPECT_EQ(add("A"), 2);
  EXPECT_EQ(add("ab"), 3);
  EXPECT_EQ(add(""), 4);
  EXPECT_EQ(add("b"), 1);
  std::vector<std::string> names;
  for (uint32_t name : C->code->Symbols) names.push_back(C->names.text[name]);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "A", "ab", ""}));
}

/* Calls go to the newest entry of a name, loops to the entry with the same
** identity and depth; an unmatched request keeps its 0. */
TEST_F(Buffer, ResolversPatchOnlyMatchingRequests) {
  for (int i = 0; i < 8; i++) PutDWORD(C, 0);
  AddFuncPos(C, 100, "f", 0);
  AddFuncPos(C, 200, "f", 1);
  AddFuncPos(C, 300, "g", 0);
  AddFuncReq(C, 0, "f");
  AddFuncReq(C, 4, "h");
  AddFuncReq(C, 8, "g");
  AddLoopPos(C, 2, 1, 10, 20);
  AddLoopPos(C, 3, 2, 30, 40);
  AddLoopReq(C, 1, 2, 1, 12);
  AddLoopReq(C, 0, 3, 2, 16);
  AddLoopReq(C, 1, 2, 2, 20);
  AddLoopReq(C, 1, 3, 1, 24);
  AddLoopReq(C, 0, 2, 1, 28);
  ResolveFuncCalls(C);
  ResolveLoops(C);
  std::vector<uint32_t> words;
  for (int32_t at = 0; at < C->code->curr_ip; at += 4)
    words.push_back(dword(at));
  EXPECT_EQ(words, (std::vector<uint32_t>{200, 0, 300, 20, 30, 0, 0, 10}));
}

} // namespace
