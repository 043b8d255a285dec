/* format_test.cpp: the formatter lays scripts out as the guide writes
** them, changes nothing they mean (the listing and the image but for its
** LINE instructions stay), gives the same text when run again, and
** refuses a script with a syntax error; orvelc --format on files. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "format/instructions.h"
#include "formatter/formatter.h"
#include "image/image.h"
#include "support/guide.h"
#include "support/host.h"
#include "support/program.h"

namespace {

// Formats a whole script that must have no syntax error. The message of errors[0] is read only
// when the check fails, which is when the list has an element.
std::string formatted(const std::string &source) {
  Formatted f = FormatScript(source, "demo.script");
  EXPECT_TRUE(f.errors.empty()) << f.errors[0].message;
  // A Formatted is an edit: text stands in place of the bytes from `from` up to, not including,
  // `to`. For a whole script that range must be the whole source, a byte-order mark and blank ends
  // included.
  EXPECT_EQ(f.from, 0u);
  EXPECT_EQ(f.to, source.size());
  return f.text;
}

struct Layout {
  const char *what, *source, *expected;
};

// Sources are mostly crammed onto one line so that the breaks and blanks in the expected text come
// from the formatter. Expected texts end in one line end even where the source has none; the
// source of blanks alone gives the empty text.
const Layout kLayouts[] = {
    {"spaces", "var a=1;var b = a+-2 ;x=!a&&b||(const)-a;",
     "var a = 1;\nvar b = a + -2;\nx = !a && b || (const) -a;\n"},
    {"else on its own line after a statement",
     "if(a==1)b=2;else{b=3;}",
     "if (a == 1) b = 2;\nelse {\n  b = 3;\n}\n"},
    {"} else {", "if (a) { x(); } else if (b) { y(); } else { }",
     "if (a) {\n  x();\n} else if (b) {\n  y();\n} else { }\n"},
    {"nested blocks", "function f(var x,y){while(x){if(y){return x;}}}",
     "function f(var x, y) {\n  while (x) {\n    if (y) {\n      return x;\n"
     "    }\n  }\n}\n"},
    {"switch",
     "switch(a){case 1:b=1;break;case 2:case (-3):{b=2;}default:b=0;}",
     "switch (a) {\n  case 1:\n    b = 1;\n    break;\n  case 2:\n"
     "  case (-3):\n    {\n      b = 2;\n    }\n  default:\n    b = 0;\n}\n"},
    {"headers, events, externals, members",
     "for(;a<3;)a=a+1;for (var i=0,j;i<3;i=i+1,j=j) { }while(a);"
     "on \"e\" a=o.m(1)+o[k](2);external \"k\" cdecl long klen(string s,bool);"
     "var s=new S;",
     "for (; a < 3; ) a = a + 1;\nfor (var i = 0, j; i < 3; i = i + 1, j = j) "
     "{ }\nwhile (a) ;\non \"e\" a = o.m(1) + o[k](2);\n"
     "external \"k\" cdecl long klen(string s, bool);\nvar s = new S;\n"},
    /* "break;" is one token; "break ;" reads a variable named break. */
    {"break ; stays apart", "while(x){break ;break;}",
     "while (x) {\n  break ;\n  break;\n}\n"},
    {"comments at line ends", "x = 1;   // one  \ny = 2; /* two */\n",
     "x = 1; // one\ny = 2; /* two */\n"},
    {"comments inside expressions", "f(/* c */ 1,2 /* d */);",
     "f(/* c */ 1, 2 /* d */);\n"},
    {"a line comment breaks an expression", "x = a + // why\n  b;",
     "x = a + // why\n    b;\n"},
    {"comments before else",
     "if (x) {\n  y();\n} // after\nelse z();\nif (x) y(); /* c */ else z();",
     "if (x) {\n  y();\n} // after\nelse z();\nif (x) y(); /* c */\n"
     "else z();\n"},
    {"comments on lines of their own",
     "if (x) {\n// own\n/* a\n   b */\ny();\n    // last\n}",
     "if (x) {\n  // own\n  /* a\n   b */\n  y();\n  // last\n}\n"},
    {"blank lines",
     "\n\n// head\n\n\n\nvar a;\n\n\nfunction f() {\n\n  a = 1;\n\n  a = 2;"
     "\n\n}\n\n\n",
     "// head\n\nvar a;\n\nfunction f() {\n  a = 1;\n\n  a = 2;\n}\n"},
    {"long expressions",
     "function f() { return aaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbb * "
     "cccccccccccccccccccc + ddd(eeeeeeeee, fffffffff); }",
     "function f() {\n  return aaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbb * "
     "cccccccccccccccccccc +\n      ddd(eeeeeeeee, fffffffff);\n}\n"},
    {"directive lines",
     "#region A   \nvar a; #include \"u.inc\" var b;\n#endregion\n"
     "function f() {\n#region Inner\nx();\n#endregion\n}",
     "#region A\nvar a;\n#include \"u.inc\"\nvar b;\n#endregion\n"
     "function f() {\n  #region Inner\n  x();\n  #endregion\n}\n"},
    {"CR LF kept", "var a;\r\n// c\r\nvar b;", "var a;\r\n// c\r\nvar b;\r\n"},
    {"byte-order mark kept", "\xEF\xBB\xBFvar a=1;", "\xEF\xBB\xBFvar a = 1;\n"},
    {"nothing but blanks", "  \n\n\t", ""},
};

TEST(Format, LaysOut) {
  for (const Layout &c : kLayouts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(formatted(c.source), c.expected);
  }
}

// A refused script gives no text at all, just errors with a line and a column counted from 1. In
// "var b = a +;" the ';' is the 12th character, and in "var mask = 1 & 2;" the '&' is the 14th.
TEST(Format, RefusesSyntaxErrors) {
  Formatted f = FormatScript("var a = 1;\nvar b = a +;\n", "demo.script");
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_EQ(f.errors[0].line, 2);
  EXPECT_EQ(f.errors[0].column, 12);
  EXPECT_EQ(f.errors[0].message, "expected expression before ';'");
  EXPECT_TRUE(f.text.empty());
  f = FormatScript("var mask = 1 & 2;", "demo.script");
  ASSERT_FALSE(f.errors.empty());
  EXPECT_EQ(f.errors[0].column, 14);
  EXPECT_EQ(f.errors[0].message, "Invalid character");
}

/* The edit of a range covers the whole statements of its lines. */
TEST(Format, Ranges) {
  const std::string s = "var a=1;\nif(a){b=2;\n  c=3;}\nx = a +\n  b;\n\n";
  Formatted f = FormatRange(s, "demo.script", 9, 10); /* in "if(a){b=2;" */
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(s.substr(0, f.from) + f.text + s.substr(f.to),
            "var a=1;\nif (a) {\n  b = 2;\n  c=3;}\nx = a +\n  b;\n\n");
  f = FormatRange(s, "demo.script", 38, 39); /* "b": its whole statement */
  // The statement begins on the line before the range, at "x", and is joined into one line. The
  // blank line that ended the script goes too: two newlines become one.
  EXPECT_EQ(s.substr(0, f.from) + f.text + s.substr(f.to),
            "var a=1;\nif(a){b=2;\n  c=3;}\nx = a + b;\n");
  f = FormatRange(s, "demo.script", 41, 41); /* a blank line: nothing */
  EXPECT_EQ(f.from, f.to);
  EXPECT_TRUE(f.text.empty());
}

/* What a compile means: its listing, its errors without their lines, and
** its image with the LINE instructions left out, targets as the index of
** the instruction they reach. */
std::string meaning(TestHost &host, const std::string &source) {
  host.compile(source);
  std::ostringstream out;
  out << host.output;
  for (const Diagnostic &e : host.errors) out << "error: " << e.message << "\n";
  if (!host.ok) return out.str();
  Image image;
  std::string error;
  if (!ReadImage(host.image.data(), host.image.size(), image, error))
    return out.str() + error;
  // Maps each instruction's byte offset to its index among the instructions other than LINE. A
  // LINE gets the index of the next one that counts, as n does not move for it: with a LINE at
  // offset 10 and another instruction at 15, both offsets give the same index, so a jump to either
  // reads the same.
  std::map<uint32_t, size_t> at;
  size_t n = 0;
  for (const ImageInstruction &in : image.code) {
    at[in.offset] = n;
    if (in.opcode != LINE) n++;
  }
  auto target = [&](uint32_t offset) {
    auto found = at.find(offset);
    // An offset at which no instruction starts gives "?", since the raw number would shift with
    // the LINE instructions before it.
    return found == at.end() ? "?" : "@" + std::to_string(found->second);
  };
  std::vector<std::string> text = CodeText(image);
  for (size_t k = 0; k < image.code.size(); k++) {
    const ImageInstruction &in = image.code[k];
    if (in.opcode == LINE) continue;
    // An operand that is an offset is written by name and target; text[k] is not used for it, as
    // the offset moves when LINE instructions come or go.
    if (instructionInfo[in.opcode].operand == OPERAND_offset)
      out << instructionInfo[in.opcode].name << " " << target(in.operand);
    else
      out << text[k];
    out << "\n";
  }
  for (auto *table : {&image.functions, &image.events, &image.methods})
    for (const ImageEntry &e : *table)
      out << "entry " << e.name << " " << target(e.entry) << "\n";
  for (const std::string &s : image.symbols) out << "symbol " << s << "\n";
  for (const ImageExternal &e : image.externals) {
    out << "external " << e.library << " " << e.function << " " << e.call_type
        << " " << e.return_type;
    for (uint32_t p : e.param_types) out << " " << p;
    out << "\n";
  }
  return out.str();
}

struct Script {
  std::string name, source;
  std::map<std::string, std::string> files; /* what its #include lines get */
};

std::string slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/* Every script of the corpus, with the files beside it by their relative
** names, and every example of the guide. */
std::vector<Script> corpus() {
  namespace fs = std::filesystem;
  std::vector<Script> all;
  const fs::path root = fs::path(ORVEL_SOURCE_DIR) / "tests" / "scripts";
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".script") continue;
    Script s{fs::relative(e.path(), root).string(), slurp(e.path()), {}};
    const fs::path dir = e.path().parent_path();
    // For a script in sub/, a file sub/lib/u.inc is stored as "lib/u.inc", the name an #include in
    // that script would give. The script itself is among the files too.
    for (const auto &f : fs::recursive_directory_iterator(dir))
      if (f.is_regular_file())
        s.files[fs::relative(f.path(), dir).string()] = slurp(f.path());
    all.push_back(s);
  }
  for (const Example &e : guideExamples())
    all.push_back({"docs/language.md:" + std::to_string(e.line), e.script,
                   e.files});
  return all;
}

TEST(Format, KeepsMeaningOverTheCorpus) {
  int compiled = 0;
  for (const Script &s : corpus()) {
    SCOPED_TRACE(s.name);
    TestHost host;
    host.files = s.files;
    Formatted f = FormatScript(s.source, "demo.script");
    std::string before = meaning(host, s.source);
    if (!f.errors.empty()) {
      EXPECT_FALSE(host.ok) << "a script that compiles must format";
      continue;
    }
    compiled += host.ok;
    EXPECT_EQ(meaning(host, f.text), before);
    EXPECT_EQ(FormatScript(f.text, "demo.script").text, f.text);
  }
  // Guards against a corpus that is empty or compiles nowhere, over which the loop would prove
  // nothing about images.
  EXPECT_GT(compiled, 0);
}

using FormatProgram = ProgramTest;

TEST_F(FormatProgram, ToStandardOutputAndInPlace) {
  write("a.script", "var a=1;\n");
  write("b.script", "if(a)b();\n");
  Result r = run("--format a.script b.script");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "var a = 1;\nif (a) b();\n");
  EXPECT_EQ(read("a.script"), "var a=1;\n");
  r = run("--format - < a.script");
  EXPECT_EQ(r.out, "var a = 1;\n");
  // The mode and the link are set up before the rewrite: putting a new file in place of
  // link.script would lose the link, and making b.script anew could lose its mode.
  chmod(path("b.script").c_str(), 0640);
  ASSERT_EQ(symlink("b.script", path("link.script").c_str()), 0);
  r = run("--format -i a.script link.script");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read("a.script"), "var a = 1;\n");
  /* Through the link into the file it names, which keeps its mode. */
  EXPECT_EQ(read("b.script"), "if (a) b();\n");
  struct stat st;
  ASSERT_EQ(lstat(path("link.script").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path("b.script").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FormatProgram, RefusesSyntaxErrors) {
  write("bad.script", "var a=1;\nvar b = a +;\n");
  write("good.script", "var a=1;\n");
  // The refused file comes first to show that the run goes on: good.script is still rewritten,
  // bad.script is left byte for byte, and the status is 1 for the run as a whole.
  Result r = run("--format -i bad.script good.script");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "bad.script:2:12: error: expected expression before ';'\n"
            "var b = a +;\n"
            "           ^\n");
  EXPECT_EQ(read("bad.script"), "var a=1;\nvar b = a +;\n");
  EXPECT_EQ(read("good.script"), "var a = 1;\n");
}

TEST_F(FormatProgram, CommandLineErrors) {
  // Status 2 marks a command line that is refused, apart from 1 for a script that is. -i needs
  // --format and a file to write back to, which standard input is not; -o and -p do not go with
  // --format.
  const char *const refused[] = {"-i a.script", "--format -i -",
                                 "--format a.script -o x", "--format -p a.script"};
  for (const char *args : refused) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args).status, 2);
  }
}

}  // namespace
