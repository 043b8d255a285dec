/* What a compile leaves behind: nothing. A syntax error anywhere in any
** construct, in the main script or inside an include, gives back every
** loaded block, holds no more memory once the compile has returned (the
** sanitised build's LeakSanitizer sees the rest) and leaves the record so
** that the next compile on it is clean; so do compiles that stop at each
** later pass, and million-long chains with an error at their end. */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/asan.h"
#include "support/host.h"

#ifdef ORVEL_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(ORVEL_ASAN) || defined(__GLIBC__)
#define HEAP_BYTES 1
/* Bytes the program holds from the system allocator. */
int64_t heapBytes() {
#ifdef ORVEL_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}
#endif

/* Every construct of the language, each optional part both present and
** missing; tokens stand apart, so that every blank is a place to cut. No
** blank stands inside a string. */
const char *const kEverything =
    "external \"lib.dll\" cdecl double ext ( long , string s , membuffer ) ;\n"
    "external \"lib.dll\" stdcall ext2 ( ) ;\n"
    "external \"lib.dll\" thiscall bool ext3 ( byte , float , int b ) ;\n"
    "external \"lib.dll\" float ext4 ( double , bool ) ;\n"
    "function Obj ( ) { }\n"
    "method m ( x , var y ) { return x ; }\n"
    "var other , top = 1 ;\n"
    "function f ( a , var b ) {\n"
    "  var j , o = new Obj ( ) ; var s = \"t\" ;\n"
    "  global g , h = a + b ;\n"
    "  const k = 2 ;\n"
    "  ;\n"
    "  for ( var i = 0 , j = 1 , var q ; i < 3 ; i = i + 1 , j = i )"
    " { if ( a ) { b = - a ; } else { b = ! a ; } }\n"
    "  for ( ; i < 3 ; ) { }\n"
    "  while ( a < 3 ) { a = a + 1 ; if ( a == 2 ) break; else continue; }\n"
    "  switch ( a ) { case 1 : ; case \"x\" : b = ( const ) a ; break;"
    " default : return o . m ( a , 2 ) ; }\n"
    "  switch ( a ) { }\n"
    "  switch ( a ) { case 2 : }\n"
    "  switch ( a ) { default : b = null ; }\n"
    "  o [ \"m\" ] ( 1.5 ) ; o [ s ] ( ) ; o . p = null ; o [ s ] = 2 ; ext2 ( ) ;\n"
    "  b = o [ s ] + ext ( 1 , s ) ;\n"
    "  b = a != b && a === b || a !== b ; b = a <= b ; b = a >= b ; b = a > b ;\n"
    "  b = a - b * a / b % a ; b = true ; b = false ; b = ( var ) a ;"
    " b = ( global ) - a ;\n"
    "  { { { return f ( 1 , 2 ) % 3 ; } } }\n"
    "  return ;\n"
    "}\n"
    "function e ( ) { }\n"
    "on \"go\" { var z = f ( 1 , 2 ) ; host ( z ) ; hostvar = z ; new Obj ; }\n"
    "on \"stop\" ;\n"
    "top = other ;\n";

void predeclare() {
  TestHost::predeclareFunc("host");
  TestHost::predeclareVar("hostvar");
}

/* The places between tokens. */
std::vector<size_t> blanks(const std::string &text) {
  std::vector<size_t> at;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == ' ' || text[i] == '\n') at.push_back(i);
  return at;
}

/* A compile on the record the last one used: clean, and the same image
** as on a fresh record. */
class Reuse : public testing::Test {
 protected:
  const std::string next = "var n = 1;\nfunction g(p) { return p + n; }\n";
  std::vector<unsigned char> nextImage;

  void SetUp() override {
    TestHost host;
    host.compile(next);
    ASSERT_TRUE(host.ok);
    nextImage = host.image;
  }
  void expectNextIsClean(TestHost &host, const std::string &what) {
    host.files.clear();
    host.compile(next);
    EXPECT_EQ(host.errors, std::vector<Diagnostic>{}) << what;
    EXPECT_TRUE(host.image == nextImage) << what;
  }
};

TEST_F(Reuse, TheWholeScriptCompiles) {
  TestHost host;
  predeclare();
  host.compile(kEverything);
  EXPECT_EQ(host.errors, std::vector<Diagnostic>{});
  EXPECT_TRUE(host.ok);
  expectNextIsClean(host, "after the whole script");
}

/* `1 2` is wrong wherever it stands (no rule puts two constants side by
** side): cut in at every blank, in the main script and in an include, it
** gives one syntax error. At the second round the heap holds what it held
** after the first. */
TEST_F(Reuse, ASyntaxErrorAtEveryPlaceLeavesNothing) {
  const std::string text = kEverything;
  TestHost host;
  host.takeOutput(false);
  int64_t afterFirst = 0;
  for (int round = 0; round < 2; round++) {
    for (size_t at : blanks(text)) {
      const std::string cut = text.substr(0, at) + " 1 2" + text.substr(at);
      for (bool included : {false, true}) {
        const std::string what =
            (included ? "in the include, at " : "at ") + std::to_string(at);
        predeclare();
        host.files.clear();
        host.loaded.clear(); /* the host's own record of names */
        if (included) {
          host.files["cut.inc"] = cut;
          host.compile("var before = 1;\n#include \"cut.inc\"\nbefore = 2;\n");
        } else {
          host.compile(cut);
        }
        EXPECT_FALSE(host.ok) << what;
        ASSERT_EQ(host.errors.size(), 1u) << what;
        EXPECT_EQ(host.errors[0].message, "syntax error") << what;
        EXPECT_EQ(host.openBlocks, 0) << what;
        expectNextIsClean(host, what);
      }
    }
#ifdef HEAP_BYTES
    if (round == 0) afterFirst = heapBytes();
#endif
  }
#ifdef HEAP_BYTES
  /* 1,000 compiles: a leak of a single block in each shows. */
  EXPECT_LT(heapBytes() - afterFirst, 4096);
#endif
  (void)afterFirst;
}

/* The input ends at every blank: a script cut short fails with a syntax
** error at its end or, where the cut falls between whole items, compiles
** as far as its names allow; either way the next compile is clean. */
TEST_F(Reuse, AScriptCutShortAtEveryPlaceLeavesNothing) {
  const std::string text = kEverything;
  TestHost host;
  host.takeOutput(false);
  int complete = 0;
  for (size_t at : blanks(text)) {
    const std::string what = "cut at " + std::to_string(at);
    predeclare();
    host.compile(text.substr(0, at));
    if (host.ok) complete++;
    for (const Diagnostic &d : host.errors)
      if (d.message == "syntax error") {
        EXPECT_EQ(host.errors.size(), 1u) << what;
      }
    EXPECT_EQ(host.ok, host.errors.empty()) << what;
    expectNextIsClean(host, what);
  }
  /* After each external, function and handler at least. */
  EXPECT_GE(complete, 10);
}

/* Compiles that stop at each pass, and ones that succeed. */
TEST_F(Reuse, CompilesStoppedAtEachPass) {
  struct {
    const char *script;
    bool compiles;
  } cases[] = {
      {"x = 1;\ny = ;", false},                               /* syntax */
      {"function f() {} function f(a) { return a; }", false}, /* declaration */
      {"on \"e\" { return 1; }", false},                      /* weeding */
      {"var a, b = 1; var c, d, e; global g, h = a + b;", true}, /* split */
      {"function f(a) { return a + ; }", false}, /* pieces the parser drops */
      {"var i; for (; i < 3; ) x();", false},    /* resolution */
      {"on \"e\" {} function f() {}", true},
  };
  TestHost host;
  for (const auto &c : cases) {
    host.compile(c.script);
    EXPECT_EQ(host.ok, c.compiles) << c.script;
    expectNextIsClean(host, c.script);
  }
}

/* A million statements and a million-operand chain, whole and with the
** syntax error right after them, when the parser holds both half built;
** and the longest argument and name lists its stack holds, cut the same
** way. */
TEST_F(Reuse, LongChainsAndListsCutByAnError) {
  const int n = 1000000;
  std::string statements = "var x, s;\n";
  statements.reserve(8 * n);
  for (int i = 0; i < n; i++) statements += "x;";
  std::string sum = "s = 1";
  sum.reserve(4 * n);
  for (int i = 1; i < n; i++) sum += "+1";
  std::string args = "function f() { }\nf(0", names = "var w;\nvar v0";
  for (int i = 1; i < 4000; i++) {
    args += ",0";
    names += ",v" + std::to_string(i);
  }
  const struct {
    const char *what;
    std::string script;
    bool compiles;
  } cases[] = {
      {"whole chains", statements + sum + ";", true},
      {"an error after the chains", statements + sum + " 2;", false},
      {"an error after the arguments", args + " 2);", false},
      {"an error after the names", names + " 2;", false},
      {"whole lists", args + ");\n" + names + ";", true},
  };
  TestHost host;
  host.takeOutput(false);
  for (const auto &c : cases) {
    host.compile(c.script);
    EXPECT_EQ(host.ok, c.compiles) << c.what;
    if (!c.compiles) {
      EXPECT_EQ(host.errors, (std::vector<Diagnostic>{{2, "syntax error"}}))
          << c.what;
    }
    expectNextIsClean(host, c.what);
  }
}

}  // namespace
