// Many compiles in one process, as a host engine runs them: good scripts
// and scripts that fail in every pass, inside included files too, with
// predeclared names refilled before each compile. Every compile must come
// out as if it were the first, hand every loaded block back once, and
// leave the heap as it found it; and each must write what a fresh
// compiler, which has never compiled before, writes for the same input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "support/asan.h"
#include "support/host.h"

#ifdef ORVEL_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
/* malloc's own figures count the blocks it caches for reuse as in use, so
** they drift with the order of frees. The test counts the blocks that the
** process holds instead, in front of the C library's allocator. */
static long liveBlocks = 0;
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  liveBlocks += p != nullptr;
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  liveBlocks += p != nullptr;
  return p;
}
void *realloc(void *old, size_t n) {
  void *p = __libc_realloc(old, n);
  if (old == nullptr)
    liveBlocks += p != nullptr;
  else if (p == nullptr && n == 0) /* freed */
    liveBlocks--;
  return p;
}
/* The arena's full chunks. */
void *aligned_alloc(size_t alignment, size_t n) {
  void *p = __libc_memalign(alignment, n);
  liveBlocks += p != nullptr;
  return p;
}
void free(void *p) {
  liveBlocks -= p != nullptr;
  __libc_free(p);
}
}
#endif

namespace {

// What the program holds on the heap: bytes as the sanitizer's allocator
// counts them, or blocks as counted above.
long heapInUse() {
#ifdef ORVEL_ASAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return liveBlocks;
#endif
}

struct Script {
  const char *what;
  std::string main;
  std::map<std::string, std::string> includes;
  std::vector<Diagnostic> errors; // lines as in main, before any shift
};

const std::string kBom = "\xEF\xBB\xBF";

std::vector<Script> scripts() {
  return {
      {"demo", "var a = 1; function f(x) { return x; } on \"go\" { a = f(2); }",
       {}, {}},
      {"includes and host names",
       "#include \"lib.inc\"\nvar c = twice(count);\nprint(c, m);\n",
       {{"lib.inc", kBom + "function twice(v) { return v + v; }\n"
                           "#include \"more.inc\"\n"},
        {"more.inc", "var m = \"s~n\";"}},
       {}},
      {"every statement",
       "external \"k.lib\" cdecl long add(int, string);\n"
       "method m(p) { return p * 2 % 3; }\n"
       "on \"tick\" {\n"
       "  var o = new Obj(1);\n"
       "  o.go(1); o[\"k\"](2); o.f = o[\"g\"];\n"
       "  for (var i = 0; i < 3; i = i + 1) { if (i == 1) continue; add(i, \"s\"); }\n"
       "  while (!o) { switch (o) { case 1: break; default: o = null; } }\n"
       "}\n"
       "function Obj(n) { return null; }\n",
       {}, {}},
      {"invalid character two includes deep",
       "var a;\n#include \"bad1.inc\"\nvar z;",
       {{"bad1.inc", "#include \"bad2.inc\""}, {"bad2.inc", "var b = 1 & 2;"}},
       {{2, "Invalid character"}, {2, "syntax error"}}},
      {"syntax error in an include", "var x = 1;\n#include \"syn.inc\"\n",
       {{"syn.inc", "var = ;"}}, {{2, "syntax error"}}},
      {"unclosed comment in an include", "#include \"c.inc\"\nvar y;",
       {{"c.inc", "var w; /* open"}}, {{1, "Unclosed comment."}}},
      {"missing include", "var q;\n\n#include \"nope.inc\"\n", {},
       {{3, "Error opening include file nope.inc"}}},
      {"include of itself", "#include \"self.inc\"",
       {{"self.inc", "#include \"self.inc\""}},
       {{1, "Includes nested too deeply (20)"}}},
      {"string too long", "var s = \"" + std::string(4097, 'x') + "\";", {},
       {{1, "String constant too long"}, {1, "syntax error"}}},
      {"syntax error after built records",
       "function f(a, b) { var c = a + b * 2; while (c) { c = c - 1; } }\n"
       "var s = \"x\";\nif (s) {",
       {}, {{3, "syntax error"}}},
      {"weeding", "break;\nfunction f() { continue; }\non \"go\" { return 1; }",
       {},
       {{1, "Invalid break"},
        {2, "Invalid continue"},
        {3, "Event handler cannot return a value"}}},
      {"declarations against host names",
       "var count;\nfunction print() { }\nundefinedVar = 1;", {},
       {{1, "Duplicate declaration of variable 'count'"},
        {2, "Duplicate declaration of function 'print'"},
        {3, "Variable 'undefinedVar' is referenced but not defined"}}},
      {"resolution", "var v;\nh();\nv();\nnew X();\no.m(1);", {},
       {{2, "Function 'h' is referenced but not defined"},
        {3, "Trying to use variable v as a function"},
        {4, "Object 'X' is referenced but no constuctor is defined"},
        {5, "Method is called for 'o' which is not defined"}}},
  };
}

// Standard output goes to /dev/null while a listing is printed.
struct QuietStdout {
  int saved;
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

// The image and errors of `source` on a compiler made for this one compile,
// with the host's callbacks and names.
std::vector<unsigned char> freshCompile(TestHost &host,
                                        const std::string &source,
                                        bool asFile) {
  OrvelCompiler *fresh = OrvelNewCompiler();
  EXPECT_NE(fresh, nullptr);
  if (fresh == nullptr) return {};
  OrvelSetCallbacks(fresh, &callbacks, ExtData);
  OrvelAddHostName(fresh, "count", 1);
  OrvelAddHostName(fresh, "print", 0);
  host.errors.clear();
  uint32_t size = 1;
  unsigned char *image;
  {
    QuietStdout quiet;
    image = asFile ? OrvelCompileFile(fresh, "main.script", &size)
                   : OrvelCompileBuffer(
                         fresh,
                         reinterpret_cast<const unsigned char *>(source.data()),
                         "main.script", static_cast<int32_t>(source.size()),
                         &size);
  }
  std::vector<unsigned char> bytes(image, image ? image + size : image);
  std::free(image);
  OrvelFreeCompiler(fresh);
  return bytes;
}

TEST(Repeat, HundredsOfCompilesLeaveNothingBehind) {
  const std::vector<Script> all = scripts();
  const int kShifts = 25; // variants: the script k lines further down
  TestHost host;
  auto round = [&]() {
    for (int k = 0; k < kShifts; k++) {
      for (size_t s = 0; s < all.size(); s++) {
        const Script &script = all[s];
        SCOPED_TRACE(std::string(script.what) + ", shifted by " +
                     std::to_string(k));
        const std::string source = std::string(k, '\n') + script.main;
        host.files = script.includes;
        host.loaded.clear();
        host.errors.clear();
        host.literals.clear();
        int closes = host.closes;
        TestHost::predeclareVar("count");
        TestHost::predeclareFunc("print");
        uint32_t size = 1;
        unsigned char *image;
        if (k % 2) { // through LoadFile, with a byte-order mark
          host.files["main.script"] = kBom + source;
          QuietStdout quiet;
          image = CompileFile("main.script", &size);
        } else {
          QuietStdout quiet;
          image = CompileBuffer(
              reinterpret_cast<const unsigned char *>(source.data()),
              "main.script", static_cast<int32_t>(source.size()), &size);
        }
        std::vector<Diagnostic> want = script.errors;
        for (Diagnostic &d : want) d.line += k;
        EXPECT_EQ(host.errors, want);
        EXPECT_EQ(image != nullptr, want.empty());
        EXPECT_EQ(host.openBlocks, 0);
        size_t served = 0;
        for (const std::string &name : host.loaded)
          served += host.files.count(name);
        EXPECT_EQ(static_cast<size_t>(host.closes - closes), served);
        EXPECT_EQ(ExternalVars, nullptr);
        EXPECT_EQ(ExternalFuncs, nullptr);
        std::vector<unsigned char> bytes(image, image ? image + size : image);
        std::free(image);
        const std::vector<Diagnostic> errors = host.errors;
        EXPECT_TRUE(bytes == freshCompile(host, source, k % 2));
        EXPECT_EQ(host.errors, errors);
      }
    }
  };
  // The first round fills the caches that stay from one compile to the
  // next; four more must leave the heap exactly as it was.
  round();
  const long warm = heapInUse();
  for (int i = 0; i < 4; i++) round();
  EXPECT_EQ(heapInUse(), warm);
}

}  // namespace
