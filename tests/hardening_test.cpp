// Hostile and huge input through the orvelc program, run with the default
// 8 MiB stack: every case gets its message (or a clear one) and never a
// crash, and a failed compile leaves the output file empty and exits 1.
// Empty files, a byte-order mark alone and a missing output directory are
// in driver_test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/host.h"
#include "support/program.h"

namespace {

struct Outcome {
  int status;
  std::string out, err, image;
};

class Program : public ProgramTest {
 protected:
  // orvelc main.script OUTPUT inside the test directory.
  Outcome run(const std::string &output = "out.bin") {
    std::string cmd = "cd '" + dir + "' && ulimit -s 8192 && " ORVELC_PATH
                      " main.script " + output + " >stdout.txt 2>stderr.txt";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read("stdout.txt"),
            read("stderr.txt"), read(output)};
  }
};

// A literal's bytes, zero bytes included.
#define BYTES(text) std::string(text, sizeof text - 1)

std::string loading(const std::string &name, size_t bytes) {
  return "Loading \"" + name + "\" - " + std::to_string(bytes) + " bytes\n";
}

struct Case {
  const char *what;
  std::map<std::string, std::string> files; // main.script among them
  std::vector<std::string> dirs;
  std::string output;   // the output path
  std::string printed;  // stdout after the banner and main's Loading line
  uint32_t size;        // the image's size, worked out by hand; 0: failure
  int status;
  std::string err;      // expected on stderr
};

std::vector<Case> cases() {
  std::vector<Case> t;
  // Tables of a script with one symbol of one letter and no functions,
  // events or externals: 4 + (4 + 4 + 2) + 4 + 4 + 4.
  const uint32_t kTables = 26;
  // Header and the name main.script with its zero.
  const uint32_t kHead = 32 + 12;

  t.push_back({"zero byte between statements",
               {{"main.script", BYTES("var a = 1;\0var b;")}}, {},
               "out.bin", "Error at 1: Invalid character\nCompiled size 0\n",
               0, 1, ""});
  // A zero byte followed by a byte above 0x7F once sent the scanner past
  // its tables. In a string the zero ends the value.
  t.push_back({"zero byte and 0xFF in a string and in comments",
               {{"main.script",
                 BYTES("var s = \"a\0\xff" "b\"; /* \0\xff */ // \0\xff")}},
               {}, "out.bin", "  var s = \"a\";\nCompiled size 104\n",
               /* LINE 1, DECLARE_LOCAL, PUSH_STRING "a", STORE_VAR, RETURN */
               kHead + 8 + 8 + 6 + 8 + 4 + kTables, 0, ""});
  t.push_back({"binary garbage after the first line",
               {{"main.script",
                 BYTES("var a;\n\x7f" "ELF\x02\x01\x01\0\0\0\x03\0")}},
               {}, "out.bin", "Error at 2: Invalid character\nCompiled size 0\n",
               0, 1, ""});
  {
    std::string line = "var x = 1; /*";
    line += std::string(32 << 20, '*');
    line += "*/ //";
    line.resize(64 << 20, '/');
    t.push_back({"a 64 MiB line of comments", {{"main.script", line + "\nx = 2;"}},
                 {}, "out.bin", "  var x = 1;\n  x=2;\nCompiled size 130\n",
                 /* LINE 1, DECLARE_LOCAL, PUSH_INT, STORE_VAR, LINE 2,
                 ** PUSH_INT, STORE_VAR, RETURN */
                 kHead + 7 * 8 + 4 + kTables, 0, ""});
  }
  {
    const std::string id(100000, 'i');
    t.push_back({"a 100,000-byte identifier in a message",
                 {{"main.script", id + " = 1;"}}, {}, "out.bin",
                 "  " + id + "=1;\nError at 1: Variable '" + id.substr(0, 245) +
                     "\nCompiled size 0\n",
                 0, 1, ""});
    t.push_back({"a 100,000-byte include name in a message",
                 {{"main.script", "#include \"" + id + "\""}}, {}, "out.bin",
                 "Error at 1: Error opening include file " + id.substr(0, 228) +
                     "\nCompiled size 0\n",
                 0, 1, ""});
  }
  {
    const std::string s(4096, 's');
    t.push_back({"a 4096-character string",
                 {{"main.script", "var s = \"" + s + "\";"}}, {}, "out.bin",
                 "  var s = \"" + s + "\";\nCompiled size 4199\n",
                 /* PUSH_STRING is 4 + 4097 bytes */
                 kHead + 8 + 8 + 4101 + 8 + 4 + kTables, 0, ""});
    t.push_back({"a 4097-character string",
                 {{"main.script", "var s = \"" + s + "s\";"}}, {}, "out.bin",
                 "Error at 1: String constant too long\n"
                 "Error at 1: syntax error\nCompiled size 0\n",
                 0, 1, ""});
  }
  {
    // Each of 4999 names gets its own copy of the initialiser's code:
    // 4999 x 105 x (4 + 4097) bytes, past what 32-bit offsets reach.
    std::string names = "a0", sum = "\"" + std::string(4096, 's') + "\"";
    for (int i = 1; i < 4999; i++) names += ",a" + std::to_string(i);
    std::string source = "var " + names + " =\n" + sum, listed = sum;
    for (int i = 1; i < 105; i++) {
      source += "+" + sum;
      listed = "(" + listed + "+" + sum + ")";
    }
    t.push_back({"an image past 2 GiB", {{"main.script", source + ";"}}, {},
                 "out.bin",
                 "  var " + names + " = " + listed +
                     ";\nError at 2: Compiled image too large\nCompiled size 0\n",
                 0, 1, ""});
  }
  {
    // n1.inc includes n2.inc and so on; main includes n1.inc.
    std::map<std::string, std::string> files = {
        {"main.script", "#include \"n1.inc\"\n"}};
    std::string loads;
    for (int i = 1; i <= 20; i++) {
      std::string name = "n" + std::to_string(i) + ".inc";
      files[name] = "#include \"n" + std::to_string(i + 1) + ".inc\"";
      loads += loading(name, files[name].size());
    }
    files["n21.inc"] = "var deep = 1;";
    t.push_back({"21 nested includes", files, {}, "out.bin",
                 loads + "Error at 1: Includes nested too deeply (20)\n"
                         "Compiled size 0\n",
                 0, 1, ""});
    files["n20.inc"] = "var deep = 1;";
    loads = loads.substr(0, loads.rfind("Loading")) +
            loading("n20.inc", files["n20.inc"].size());
    t.push_back({"20 nested includes", files, {}, "out.bin",
                 loads + "  var deep = 1;\nCompiled size 117\n",
                 /* LINE 1, DECLARE_LOCAL, PUSH_INT, STORE_VAR, LINE 2,
                 ** RETURN; the name deep takes 4 + 5 in its table */
                 kHead + 4 * 8 + 8 + 4 + kTables + 3, 0, ""});
  }
  {
    const std::string self = "#include \"main.script\"\n";
    std::string loads;
    for (int i = 0; i < 20; i++) loads += loading("main.script", self.size());
    t.push_back({"an include of itself", {{"main.script", self}}, {},
                 "out.bin",
                 loads + "Error at 1: Includes nested too deeply (20)\n"
                         "Compiled size 0\n",
                 0, 1, ""});
  }
  t.push_back({"an include of a directory",
               {{"main.script", "#include \"adir\"\n"}}, {"adir"}, "out.bin",
               "Error at 1: Error opening include file adir\nCompiled size 0\n",
               0, 1, ""});
  // The driver says so on stderr and ends with status 1, without a size.
  t.push_back({"a directory as output", {{"main.script", "var x = 1;"}},
               {"adir"}, "adir", "  var x = 1;\n", 0, 1,
               "Cannot write \"adir\": Is a directory\n"});
  t.push_back({"a full device as output", {{"main.script", "var x = 1;"}}, {},
               "/dev/full", "  var x = 1;\n", 0, 1,
               "Cannot write \"/dev/full\": No space left on device\n"});
  return t;
}

TEST_F(Program, BadInputGetsAClearMessage) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
    for (const auto &f : c.files) write(f.first, f.second);
    for (const std::string &d : c.dirs)
      ASSERT_EQ(mkdir(path(d).c_str(), 0755), 0);
    Outcome r = run(c.output);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    const std::string main = c.files.at("main.script");
    std::string want = kBanner + loading("main.script", main.size()) + c.printed;
    if (r.out != want) {  // a mismatch in megabytes shows as its start
      size_t at = 0;
      while (at < r.out.size() && at < want.size() && r.out[at] == want[at]) at++;
      ADD_FAILURE() << "stdout differs from byte " << at << ": \""
                    << r.out.substr(at, 200) << "\" instead of \""
                    << want.substr(at, 200) << "\"";
    }
    if (c.status != 0) continue;  // nothing was written
    EXPECT_EQ(r.image.size(), c.size);
  }
}

/* No pass recurses along a statement sequence or a left operand chain:
** a million of either compiles within the 8 MiB stack. */
TEST_F(Program, MillionStatementsInOneBody) {
  // Line 1 opens f, line 2 declares x, lines 3 to 1000001 assign it and
  // line 1000002 closes f.
  std::string source = "function f() {\nvar x;\n", listed = "    var x;\n";
  for (int i = 0; i < 999999; i++) {
    source += "x = 1;\n";
    listed += "    x=1;\n";
  }
  write("main.script", source + "}\n");
  Outcome r = run();
  EXPECT_EQ(r.status, 0);
  /* f's record gets the line of its "}": LINE 1000002, JUMP, ENTER,
  ** FORMAL_COUNT 0 (28 bytes); LINE 2, DECLARE_LOCAL x (16); 999,999 times
  ** LINE, PUSH_INT, STORE_VAR (24 each); LINE 1000002, PUSH_NULL, RETURN
  ** (16); LINE 1000003, RETURN (12). The function table holds f (10), the
  ** symbol table x (10), the other three are empty (12). */
  const uint32_t code = 28 + 16 + 999999 * 24 + 16 + 12;
  EXPECT_TRUE(r.out == kBanner + loading("main.script", source.size() + 2) +
                           "  function f()\n  {\n" + listed + "  }\n" +
                           "Compiled size " +
                           std::to_string(44 + code + 32) + "\n");
  std::vector<unsigned char> image(r.image.begin(), r.image.end());
  ASSERT_EQ(image.size(), 44 + code + 32);
  EXPECT_EQ(dwordAt(image, 12), 44 + code);           // function table
  EXPECT_EQ(dwordAt(image, 56), 44 + code - 12);      // JUMP past f
  EXPECT_EQ(dwordAt(image, 44 + code + 4), 60u);      // f's ENTER
}

TEST_F(Program, MillionOperandChain) {
  std::string source = "var x;\nx = 1", listed = "  var x;\n  x=";
  listed += std::string(999999, '(') + "1";
  for (int i = 1; i < 1000000; i++) {
    source += " + 1";
    listed += "+1)";
  }
  write("main.script", source + ";\n");
  Outcome r = run();
  EXPECT_EQ(r.status, 0);
  /* LINE 1, DECLARE_LOCAL x (16); LINE 2, a million PUSH_INT 1 and
  ** 999,999 ADD, STORE_VAR x (8 + 8,000,000 + 3,999,996 + 8); LINE 3,
  ** RETURN (12); tables 26. */
  const uint32_t code = 16 + 12000012 + 12;
  EXPECT_TRUE(r.out == kBanner + loading("main.script", source.size() + 2) +
                           listed + ";\nCompiled size " +
                           std::to_string(44 + code + 26) + "\n");
  std::vector<unsigned char> image(r.image.begin(), r.image.end());
  ASSERT_EQ(image.size(), 44 + code + 26);
  EXPECT_EQ(dwordAt(image, 12), 44 + code);       // function table
  EXPECT_EQ(dwordAt(image, 44 + code - 24), 27u); // the last ADD
}

}  // namespace

/* A list holds no room on the parser's stack, however long: a hundred
** thousand cases, arguments, names, formals, parameters, initialisers or
** updates compile, each kept in source order (the listing shows a call's
** arguments last first, as they are pushed). */
TEST_F(Program, HundredThousandInEveryFlatList) {
  const int n = 100000;
  /* The n items "BEFORE<i>AFTER", from 0 or from n - 1, separated. */
  auto joined = [n](const std::string &before, const std::string &after,
                    const std::string &separator, bool reversed = false) {
    std::string text;
    for (int i = 0; i < n; i++)
      text += (i ? separator : "") + before +
              std::to_string(reversed ? n - 1 - i : i) + after;
    return text;
  };
  const std::string names = joined("a", "", ",");
  const struct {
    const char *what;
    std::string source, listed;
  } cases[] = {
      {"names", "var " + names + ";\n", "  var " + names + ";\n"},
      {"formals", "function g(" + joined("p", "", ",") + ") {}\n",
       "  function g(" + joined("var p", "", ", ") + ")\n"},
      {"arguments", "function g() {}\ng(" + joined("", "", ",") + ");\n",
       "  g(" + joined("", "", ",", true) + ");\n"},
      {"initialisers and updates",
       "var " + names + ";\nfor (" + joined("var i", "", ",") + "; 0; " +
           names + ") ;\n",
       "  for (" + joined("var i", "", ",") + "; 0; " + names + ") \n"},
      {"parameters",
       "external \"lib\" long e(" + joined("long p", "", ",") + ");\n", ""},
      {"cases", "var x;\nswitch (x) {" + joined(" case ", ": x = 1;", "") +
                    " default: x = 2; }\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write("main.script", c.source);
    Outcome r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.listed), std::string::npos);
    EXPECT_EQ(r.out.find("Error"), std::string::npos);
  }
}
