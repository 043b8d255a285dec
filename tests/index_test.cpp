#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvel/index.h"
#include "orvel/orvel.h"
#include "support/host.h"

namespace {

struct Indexed {
  TestHost host;
  OrvelIndex *index = OrvelNewIndex();
  std::vector<OrvelDecl> decls;
  std::vector<OrvelUse> uses;
  std::vector<OrvelToken> tokens;
  std::vector<OrvelInclude> includes;

  ~Indexed() { OrvelFreeIndex(index); }

  void compile(const std::string &source) {
    OrvelIndexNextCompile(index);
    host.compile(source);
    read();
  }
  void read() {
    int32_t n = 0;
    const OrvelDecl *d = OrvelIndexDecls(index, &n);
    decls.assign(d, d + n);
    const OrvelUse *u = OrvelIndexUses(index, &n);
    uses.assign(u, u + n);
    const OrvelToken *t = OrvelIndexTokens(index, &n);
    tokens.assign(t, t + n);
    const OrvelInclude *i = OrvelIndexIncludes(index, &n);
    includes.assign(i, i + n);
  }
};

/* Where the name's k-th whole-word occurrence in `source` is (1-based line
** and column), so that tables say "x#2" instead of a column. */
std::string occurrence(const std::string &source, const std::string &file,
                       int32_t line, int32_t column, int32_t length) {
  size_t at = 0;
  for (int32_t l = 1; l < line; l++) at = source.find('\n', at) + 1;
  at += column - 1;
  std::string name = source.substr(at, length);
  int k = 0;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@'; };
  for (size_t i = source.find(name); i < at; i = source.find(name, i + 1))
    if ((i == 0 || !word(source[i - 1])) &&
        (i + length >= source.size() || !word(source[i + length])))
      k++;
  (void)file;
  return name + "#" + std::to_string(k);
}

const char *const useKind[] = {"read",     "write",  "call",
                                "new",      "receiver", "member"};

/* Each use as "name#k kind -> name#j" (or "-> none"), in index order. */
std::string uses(const Indexed &x, const std::string &source) {
  std::string out;
  for (const OrvelUse &u : x.uses) {
    out += occurrence(source, u.where.file, u.where.line, u.where.column,
                      u.length);
    out += std::string(" ") + useKind[u.kind] + " -> ";
    if (u.decl < 0) {
      out += "none";
    } else {
      const OrvelDecl &d = x.decls[u.decl];
      out += d.where.line == 0 ? std::string("host ") + d.name
                               : occurrence(source, d.where.file, d.where.line,
                                            d.where.column, d.length);
    }
    out += "; ";
  }
  return out;
}

struct Scoping {
  const char *source;
  const char *uses;
};

TEST(Index, UsesResolveAsTheSymbolPassesResolveThem) {
  const Scoping cases[] = {
      {"var x; function f() { var x; x = 1; } x = 2;",
       "x#2 write -> x#1; x#3 write -> x#0; "},
      /* The initialiser is walked before its variable is entered. */
      {"var x; function f() { var x = x; }", "x#2 read -> x#0; "},
      {"var x = x;", "x#1 read -> none; "},
      {"function f() { g(); } function g() { }", "g#0 call -> g#1; "},
      /* A formal hides the function: an error, but the formal is named. */
      {"function f() { } function g(f) { f(); }", "f#2 call -> f#1; "},
      {"on \"e\" { var a; a = 1; } on \"e\" { var a; a = 2; }",
       "a#1 write -> a#0; a#3 write -> a#2; "},
      {"on \"e\" { var a; } function f() { a = 1; }", "a#1 write -> none; "},
      {"var o; o.m(1); o[k()](2); function k() { }",
       "o#1 receiver -> o#0; m#0 member -> none; o#2 receiver -> o#0; "
       "k#0 call -> k#1; "},
      {"function X() { } var v = new X; var w = new X(v);",
       /* Variables by the declaration pass, calls by the next one. */
       "v#1 read -> v#0; X#1 new -> X#0; X#2 new -> X#0; "},
      {"function f() { for (var i = 0; i < 2; i = i + 1) { } }",
       "i#1 read -> i#0; i#2 write -> i#0; i#3 read -> i#0; "},
      /* Weeding splits the declaration; its initialiser is indexed once. */
      {"var z; var a, b = z;", "z#1 read -> z#0; "},
      /* After a declaration pass error the calls are still resolved. */
      {"function f() { u = g(); h(); } function g() { }",
       "u#0 write -> none; g#0 call -> g#1; h#0 call -> none; "},
      /* A duplicate's body is never looked at. */
      {"function f() { } function f() { y = 1; }", ""},
      {"function f() { } f = 1;", "f#1 write -> f#0; "},
      /* A member called by name names the script's method of that name;
      ** a literal that names it is no name as written. */
      {"method m() { } var o; o.m(); o . m (1); o[\"m\"](); "
       "function n() { } o.n();",
       "o#1 receiver -> o#0; m#1 member -> m#0; o#2 receiver -> o#0; "
       "m#2 member -> m#0; o#3 receiver -> o#0; o#4 receiver -> o#0; "
       "n#1 member -> none; "},
      {"method m() { } method m() { } var o; o.m();",
       "o#1 receiver -> o#0; m#2 member -> m#0; "},
      {"method m() { } var o; var a, b = o.m();",
       "o#1 receiver -> o#0; m#1 member -> m#0; "},
  };
  for (const Scoping &c : cases) {
    Indexed x;
    x.compile(c.source);
    EXPECT_EQ(uses(x, c.source), c.uses) << c.source;
  }
  /* ... and the resolution pass's errors wait for the first ones. */
  Indexed x;
  x.compile("function f() { u = 1; h(); }");
  EXPECT_EQ(OrvelIndexResolved(x.index), 1);
  EXPECT_EQ(x.host.errors,
            (std::vector<Diagnostic>{
                {1, "Variable 'u' is referenced but not defined"}}));
}

TEST(Index, DeclarationsKeepKindScopeStorageAndFormals) {
  const std::string source =
      "external \"lib.dll\" cdecl long add(long, string b);\n"
      "const k = 1;\n"
      "function f(p, q) { global g; var h; }\n"
      "method m() { }\n"
      "on \"go~n\" { var e; }\n"
      "function f() { }\n";
  Indexed x;
  x.compile(source);
  struct Want {
    int32_t kind;
    const char *name;
    int32_t line, column, length, scope, storage, formals, duplicate;
  };
  const Want want[] = {
      {ORVEL_DECL_EXTERNAL, "add", 1, 31, 3, -1, 0, 2, 0},
      {ORVEL_DECL_VARIABLE, "k", 2, 7, 1, -1, 2, 0, 0},
      {ORVEL_DECL_FUNCTION, "f", 3, 10, 1, -1, 0, 2, 0},
      {ORVEL_DECL_FORMAL, "p", 3, 12, 1, 2, 0, 0, 0},
      {ORVEL_DECL_FORMAL, "q", 3, 15, 1, 2, 0, 0, 0},
      {ORVEL_DECL_VARIABLE, "g", 3, 27, 1, 2, 1, 0, 0},
      {ORVEL_DECL_VARIABLE, "h", 3, 34, 1, 2, 0, 0, 0},
      {ORVEL_DECL_METHOD, "m", 4, 8, 1, -1, 0, 0, 0},
      /* The event's name decoded, its literal as written. */
      {ORVEL_DECL_EVENT, "go\n", 5, 4, 6, -1, 0, 0, 0},
      {ORVEL_DECL_VARIABLE, "e", 5, 17, 1, 8, 0, 0, 0},
      {ORVEL_DECL_FUNCTION, "f", 6, 10, 1, -1, 0, 0, 1},
  };
  ASSERT_EQ(x.decls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    const OrvelDecl &d = x.decls[i];
    const Want &w = want[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(d.kind, w.kind);
    EXPECT_STREQ(d.name, w.name);
    EXPECT_STREQ(d.where.file, "demo.script");
    EXPECT_EQ(d.where.line, w.line);
    EXPECT_EQ(d.where.column, w.column);
    EXPECT_EQ(d.length, w.length);
    EXPECT_EQ(d.scope, w.scope);
    EXPECT_EQ(d.storage, w.storage);
    EXPECT_EQ(d.formals, w.formals);
    EXPECT_EQ(d.duplicate, w.duplicate);
  }
  const OrvelDecl &add = x.decls[0];
  EXPECT_STREQ(add.library, "lib.dll");
  EXPECT_EQ(add.convention, 1);
  EXPECT_EQ(add.result, 2);
  ASSERT_NE(add.types, nullptr);
  EXPECT_STREQ(OrvelTypeName(add.types[0]), "long");
  EXPECT_STREQ(OrvelTypeName(add.types[1]), "string");
  EXPECT_EQ(OrvelTypeName(8), nullptr);
}

/* Each declaration as its text from the name to its end. */
std::string extents(const Indexed &x, const std::string &source) {
  auto offset = [&](const OrvelLocation &l) {
    size_t at = 0;
    for (int32_t line = 1; line < l.line; line++) at = source.find('\n', at) + 1;
    return at + l.column - 1;
  };
  std::string out;
  for (const OrvelDecl &d : x.decls) {
    EXPECT_EQ(d.end.file, d.where.file) << d.name;
    size_t from = offset(d.where), to = offset(d.end);
    out += (out.empty() ? "" : " | ") + source.substr(from, to - from);
  }
  return out;
}

TEST(Index, DeclarationsEndPastTheirLastToken) {
  const Scoping cases[] = {
      /* A comment before the body, a statement on the next line. */
      {"function f(a) /* c */ { return a; }\nvar x = 1;",
       "f(a) /* c */ { return a; } | a | x = 1;"},
      {"method m(var p, q) { if (p) { q = 1; } }",
       "m(var p, q) { if (p) { q = 1; } } | p | q"},
      /* The if reduces once it has read `var`: the event ends before. */
      {"var x;\non \"e\" if (x) x = 2; var y;",
       "x; | \"e\" if (x) x = 2; | y;"},
      {"external \"k.dll\" stdcall long Beep(long, long) ;",
       "Beep(long, long) ;"},
      /* Every name of a statement ends at its ';', split or not. */
      {"var a, b = 1 + 2;\nconst k = 3;", "a, b = 1 + 2; | b = 1 + 2; | k = 3;"},
      /* A for variable without a value ends at its name. */
      {"function g() { for (var i = 0, var j; i < 2; i = i + 1) { } }",
       "g() { for (var i = 0, var j; i < 2; i = i + 1) { } } | i = 0 | j"},
      {"function f() { }\nfunction f() { x; }", "f() { } | f() { x; }"},
  };
  for (const Scoping &c : cases) {
    Indexed x;
    x.compile(c.source);
    EXPECT_EQ(extents(x, c.source), c.uses) << c.source;
  }
}

/* A declaration's end is in the file of its last token. */
TEST(Index, AnEndCanLieInAnIncludedFile) {
  Indexed x;
  x.host.files["h.inc"] = "function h() {\n}\n";
  x.host.files["body.inc"] = "return 1; }";
  x.compile("#include \"h.inc\"\nfunction f() {\n#include \"body.inc\"\n");
  ASSERT_EQ(x.decls.size(), 2u);
  EXPECT_STREQ(x.decls[0].end.file, "h.inc");
  EXPECT_EQ(x.decls[0].end.line, 2);
  EXPECT_EQ(x.decls[0].end.column, 2);
  EXPECT_STREQ(x.decls[1].where.file, "demo.script");
  EXPECT_STREQ(x.decls[1].end.file, "body.inc");
  EXPECT_EQ(x.decls[1].end.line, 1);
  EXPECT_EQ(x.decls[1].end.column, 12);
}

TEST(Index, HostNamesComeFirstWithoutAPlace) {
  Indexed x;
  TestHost::predeclareVar("count");
  TestHost::predeclareFunc("beep");
  TestHost::predeclareFunc("count");
  x.compile("count = beep;");
  ASSERT_EQ(x.decls.size(), 3u);
  EXPECT_EQ(x.decls[0].kind, ORVEL_DECL_HOST_VARIABLE);
  EXPECT_EQ(x.decls[0].where.line, 0);
  EXPECT_EQ(x.decls[0].end.line, 0);
  EXPECT_EQ(x.decls[1].kind, ORVEL_DECL_HOST_FUNCTION);
  /* Listed twice: the first entry names it. */
  EXPECT_EQ(x.decls[2].duplicate, 1);
  EXPECT_EQ(uses(x, "count = beep;"),
            "count#0 write -> host count; beep#0 read -> host beep; ");
}

TEST(Index, IncludesAndTheirNamesKeepTheirOwnFiles) {
  Indexed x;
  x.host.files["a.inc"] = "\n  var g;\n";
  const std::string source = "#include \"a.inc\"\ng = 1;\n#include \"none.inc\"\n";
  x.compile(source);
  ASSERT_EQ(x.includes.size(), 2u);
  EXPECT_STREQ(x.includes[0].name, "a.inc");
  EXPECT_STREQ(x.includes[0].file, "a.inc");
  EXPECT_EQ(x.includes[0].loaded, 1);
  EXPECT_EQ(x.includes[0].where.line, 1);
  EXPECT_EQ(x.includes[0].where.column, 10);
  EXPECT_EQ(x.includes[0].length, 7);
  EXPECT_STREQ(x.includes[1].file, "none.inc");
  EXPECT_EQ(x.includes[1].loaded, 0);
  /* The error stops the compile: the index has the tokens only. */
  EXPECT_TRUE(x.decls.empty());
  EXPECT_EQ(OrvelIndexResolved(x.index), 0);

  x.compile("#include \"a.inc\"\ng = 1;\n");
  EXPECT_EQ(OrvelIndexResolved(x.index), 1);
  ASSERT_EQ(x.decls.size(), 1u);
  const OrvelDecl &g = x.decls[0];
  EXPECT_STREQ(g.where.file, "a.inc");
  EXPECT_EQ(g.where.line, 2);
  EXPECT_EQ(g.where.column, 7);
  /* One text per file: locations compare by pointer. */
  EXPECT_EQ(g.where.file, x.includes[0].file);
  /* The included file's tokens come in place of its #include. */
  ASSERT_GE(x.tokens.size(), 4u);
  EXPECT_EQ(x.tokens[2].file, x.includes[0].file);
  EXPECT_EQ(x.tokens[2].offset, 3u);
  EXPECT_EQ(x.tokens[2].kind, ORVEL_TOKEN_KEYWORD);
  EXPECT_STREQ(x.tokens[5].file, "demo.script");
  EXPECT_EQ(x.tokens[5].offset, 17u);
  ASSERT_EQ(x.uses.size(), 1u);
  EXPECT_STREQ(x.uses[0].where.file, "demo.script");
  EXPECT_EQ(x.uses[0].where.line, 2);
  EXPECT_EQ(x.uses[0].decl, 0);
}

TEST(Index, AnIncludeKeepsTheNameWrittenAndTheFileOpened) {
  Indexed x;
  x.host.files["lib/a.inc"] = "var g;\n";
  callbacks.ResolveInclude = [](void *, const char *name, const char *) -> const char * {
    static std::string placed;
    placed = std::string("lib/") + name;
    return placed.c_str();
  };
  x.compile("#include \"a.inc\"\ng = 1;\n");
  callbacks.ResolveInclude = nullptr;
  ASSERT_EQ(x.includes.size(), 1u);
  EXPECT_STREQ(x.includes[0].name, "a.inc");
  EXPECT_STREQ(x.includes[0].file, "lib/a.inc");
  ASSERT_EQ(x.decls.size(), 1u);
  EXPECT_EQ(x.decls[0].where.file, x.includes[0].file);
}

std::string tokens(const Indexed &x, const std::string &source) {
  const char *kinds[] = {"kw", "id", "num", "str", "op", "comment", "dir"};
  std::string out;
  for (const OrvelToken &t : x.tokens) {
    EXPECT_STREQ(t.file, "demo.script");
    out += std::string(kinds[t.kind]) + "[" + source.substr(t.offset, t.length) + "] ";
  }
  return out;
}

TEST(Index, TokensAsTheScannerSawThem) {
  const std::string source =
      "var s = \"a~nb\"; // c\n"
      "/* x /* y */\n z */ #region r\n"
      "if (1.5 >= s) break; s = true; 007";
  Indexed x;
  x.compile(source);
  EXPECT_EQ(tokens(x, source),
            "kw[var] id[s] op[=] str[\"a~nb\"] op[;] comment[// c] "
            "comment[/* x /* y */\n z */] dir[#region r] "
            "kw[if] op[(] num[1.5] op[>=] id[s] op[)] "
            "kw[break;] id[s] op[=] kw[true] op[;] "
            /* "007" is three tokens: the second ends the parse. */
            "num[0] num[0] ");
}

TEST(Index, AsksNothingOfACompileThatAskedForNone) {
  Indexed x;
  x.compile("var a;");
  ASSERT_EQ(x.decls.size(), 1u);
  /* The request was used up: the next compile leaves the index alone. */
  x.host.compile("var a; var b;");
  x.read();
  EXPECT_EQ(x.decls.size(), 1u);
  EXPECT_EQ(x.tokens.size(), 3u);
}

/* FinalCleanup with no compile withdraws the request and leaves the last
** compile's records as they were. */
TEST(Index, ACleanupWithoutACompileKeepsTheRecords) {
  Indexed x;
  x.compile("var a;\nvar b;");
  OrvelIndexNextCompile(x.index);
  FinalCleanup();
  x.read();
  ASSERT_EQ(x.decls.size(), 2u);
  EXPECT_STREQ(x.decls[1].where.file, "demo.script");
  EXPECT_EQ(x.decls[1].where.line, 2);
  EXPECT_EQ(x.decls[1].where.column, 5);
  x.host.compile("var c;");
  x.read();
  EXPECT_EQ(x.decls.size(), 2u);
}

/* A request waits on the compiler it was handed to, for one compile, and
** on one compiler at a time; freeing the index withdraws it (ASan sees a
** compile that still wrote to it). */
TEST(Index, WaitsOnTheCompilerItWasHandedTo) {
  auto compileOn = [](OrvelCompiler *c, const std::string &script) {
    std::free(OrvelCompileBuffer(
        c, reinterpret_cast<const unsigned char *>(script.data()), "s",
        static_cast<int32_t>(script.size()), nullptr));
  };
  auto decls = [](OrvelIndex *x) {
    int32_t n = -1;
    OrvelIndexDecls(x, &n);
    return n;
  };
  OrvelCompiler *one = OrvelNewCompiler(), *two = OrvelNewCompiler();
  OrvelIndex *index = OrvelNewIndex();

  OrvelIndexNextCompileOn(one, index);
  TestHost host;
  host.compile("var b; var c;"); /* the globals' compile leaves it alone */
  EXPECT_EQ(decls(index), 0);
  compileOn(one, "var a; a = 1;");
  EXPECT_EQ(decls(index), 1);
  EXPECT_EQ(OrvelIndexResolved(index), 1);

  OrvelIndexNextCompileOn(one, index);
  OrvelIndexNextCompileOn(two, index); /* withdrawn from `one` */
  compileOn(one, "var a; var b; var c;");
  EXPECT_EQ(decls(index), 1);
  OrvelFreeIndex(index);
  compileOn(two, "var a; var b;");

  index = OrvelNewIndex();
  OrvelIndexNextCompileOn(one, index);
  OrvelFreeCompiler(one); /* the index outlives the compiler */
  OrvelFreeIndex(index);
  OrvelFreeCompiler(two);
}

/* The keyword list hosts get is the scanner's: every word that lex.l
** turns into a token of its own, and nothing else. */
TEST(Index, KeywordsAreTheScannersWords) {
  std::ifstream lex(ORVEL_SOURCE_DIR "/src/scanner/lex.l");
  std::stringstream text;
  text << lex.rdbuf();
  std::set<std::string> rules;
  /* Rules of the form "word" or "word"|"other", then blanks, then an
  ** action that returns a TOK_ code. */
  auto word = [](const std::string &line, size_t &at, std::string &out) {
    size_t end = at + 1;
    while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') end++;
    if (end < line.size() && line[end] == ';') end++;
    if (line[at] != '"' || end == at + 1 || end >= line.size() ||
        line[end] != '"')
      return false;
    out = line.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  };
  for (std::string line; std::getline(text, line);) {
    size_t at = 0;
    std::string first, second;
    if (!word(line, at, first)) continue;
    bool two = at < line.size() && line[at] == '|' && word(line, ++at, second);
    if (at >= line.size() || (line[at] != ' ' && line[at] != '\t') ||
        line.find("TOK_", at) == std::string::npos)
      continue;
    rules.insert(first);
    if (two) rules.insert(second);
  }
  int32_t n = 0;
  const char *const *words = OrvelKeywords(&n);
  std::set<std::string> listed(words, words + n);
  EXPECT_EQ(static_cast<size_t>(n), listed.size());
  EXPECT_EQ(listed, rules);
}

}  // namespace
