// #include through whole compiles: what the host is asked to load and
// gets back, where errors in included files are reported, and that a
// compile stopped inside an included file leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "support/host.h"

namespace {

using Names = std::vector<std::string>;
using Errors = std::vector<Diagnostic>;

TEST(Include, NestedFilesWithByteOrderMarksCompileInPlace) {
  TestHost host;
  host.files["main.script"] =
      "\xEF\xBB\xBF#include \"a.inc\" var c = a + b;\n";
  host.files["a.inc"] = "\xEF\xBB\xBFvar a = 1;\n#include \"b.inc\"\n";
  host.files["b.inc"] = "var b = 2;";
  host.compileFile("main.script");
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(host.ok);
  EXPECT_EQ(host.loaded, (Names{"main.script", "a.inc", "b.inc"}));
  EXPECT_EQ(host.closes, 3);
  EXPECT_EQ(host.openBlocks, 0);
}

TEST(Include, SelfIncludeStopsAfterTwentyLevels) {
  TestHost host;
  host.files["self.script"] = "#include \"self.script\"\n";
  host.compileFile("self.script");
  EXPECT_EQ(host.errors, (Errors{{1, "Includes nested too deeply (20)"}}));
  EXPECT_FALSE(host.ok);
  EXPECT_EQ(host.loaded, Names(21, "self.script"));
  EXPECT_EQ(host.openBlocks, 0);
}

TEST(Include, ErrorsCarryTheLineOfTheOutermostInclude) {
  TestHost host;
  host.files["bad.inc"] = "var b = 2;\n#include \"worse.inc\"";
  host.files["worse.inc"] = "\n\nvar c = 1 & 2;";
  host.compile("var a = 1;\n\n#include \"bad.inc\"\nvar z = 3;");
  EXPECT_EQ(host.errors,
            (Errors{{3, "Invalid character"}, {3, "syntax error"}}));
  EXPECT_EQ(host.openBlocks, 0);
}

TEST(Include, ParserStoppingInsideIncludesHandsEveryBlockBack) {
  TestHost host;
  host.files["one.inc"] = "#include \"two.inc\"";
  host.files["two.inc"] = "var = ;";
  for (int i = 0; i < 3; i++) {
    host.compile("var x = 1;\n#include \"one.inc\"\n");
    EXPECT_EQ(host.errors, (Errors{{2, "syntax error"}}));
    // The next compile starts at line 1 with no level open.
    host.compile("#include \"one.inc\"");
    EXPECT_EQ(host.errors, (Errors{{1, "syntax error"}}));
  }
  EXPECT_EQ(host.closes, 12);
  EXPECT_EQ(host.openBlocks, 0);
}

TEST(Include, StringOpenAtTheEndOfAnIncludedFileIsAnError) {
  TestHost host;
  host.files["open.inc"] = "var s = \"never closed";
  host.compile("var a = 1;\n#include \"open.inc\" x\";\n");
  EXPECT_EQ(host.errors, (Errors{{2, "Unterminated string constant"},
                                 {2, "syntax error"}}));
  EXPECT_EQ(host.openBlocks, 0);
}

// The host places each include: LoadFile and errors get its answer, and
// includes inside that file name it as their includer.
std::vector<std::string> asked;

const char *placeInclude(void *, const char *name, const char *includer) {
  asked.push_back(std::string(name) + " from " +
                  (includer ? includer : "(main)"));
  static std::string found;
  found = std::string("lib/") + name;
  return std::string(name) == "none.inc" ? nullptr : found.c_str();
}

TEST(Include, HostPlacesEachInclude) {
  TestHost host;
  host.takeErrorsAt();
  callbacks.ResolveInclude = placeInclude;
  host.files["lib/a.inc"] = "var a = 1;\n#include \"b.inc\"\n";
  host.files["lib/b.inc"] = "b = 2;";
  host.files["none.inc"] = "var n;";
  asked.clear();
  host.compile("#include \"a.inc\"\n");
  EXPECT_EQ(asked, (Names{"a.inc from (main)", "b.inc from lib/a.inc"}));
  EXPECT_EQ(host.loaded, (Names{"lib/a.inc", "lib/b.inc"}));
  EXPECT_EQ(host.located,
            (std::vector<Located>{{"lib/b.inc", 1, 1, 1,
                                   "Variable 'b' is referenced but not "
                                   "defined"}}));
  // Not found: the name as written, and LoadFile is not asked.
  asked.clear();
  host.loaded.clear();
  host.located.clear();
  host.compile("var x;\n#include \"none.inc\"\n");
  EXPECT_EQ(asked, (Names{"none.inc from (main)"}));
  EXPECT_TRUE(host.loaded.empty());
  EXPECT_EQ(host.located,
            (std::vector<Located>{
                {"demo.script", 2, 10, 2,
                 "Error opening include file none.inc"}}));
  EXPECT_EQ(host.openBlocks, 0);
}

} // namespace
