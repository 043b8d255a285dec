// Notes of the core: "did you mean" suggestions for names that no table
// holds, and the declarations that errors and warnings point at, with the
// include chain of their place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "orvel/orvel.h"

namespace {

// Compiles small scripts held in memory and checks the exact text and order of the diagnostics
// that come back. compile() gives the compiler a Host as the opaque pointer its callbacks receive:
// load() serves file contents from it, and the reporting callbacks each append one formatted
// string to its log. One test runs the rows of cases() along this path; two more cover a host
// without ErrorAt and a script with thousands of names. Nothing clears the log, so a second
// compile on the same Host would add to the first one's messages.
struct Host {
  std::map<std::string, std::string> files;
  std::vector<std::string> heard;
};

// "FILE:LINE:COLUMN", with the include sites after " <- ".
std::string placeOf(const OrvelLocation *where) {
  std::string w;
  // Walks outward from the innermost file, so a place in a.inc, included by t.script, reads
  // a.inc:1:5 <- t.script:1:10. A null location gives an empty string.
  for (const OrvelLocation *at = where; at; at = at->includedFrom)
    w += (at == where ? "" : " <- ") + std::string(at->file) + ":" +
         std::to_string(at->line) + ":" + std::to_string(at->column);
  return w;
}

// Hands out a pointer into the string held in the map, not a copy, so the Host must outlive the
// compile and the entry must not change meanwhile. An unknown name gives null and leaves *size
// unset.
void *load(void *ext, const char *name, uint32_t *size) {
  auto &files = static_cast<Host *>(ext)->files;
  auto f = files.find(name);
  if (f == files.end()) return nullptr;
  *size = static_cast<uint32_t>(f->second.size());
  return const_cast<char *>(f->second.data());
}

// The unnamed number is dropped, so no expected text depends on it.
void errorAt(void *ext, const OrvelLocation *where, int32_t, const char *msg) {
  static_cast<Host *>(ext)->heard.push_back(placeOf(where) + " error: " + msg);
}

// Shows the line alone, as in "2: message". The table expects the FILE:LINE:COLUMN form and
// nothing else, so it also checks that ErrorAt takes the place of Error when both are set.
void error(void *ext, int32_t line, const char *msg) {
  static_cast<Host *>(ext)->heard.push_back(std::to_string(line) + ": " + msg);
}

void warning(void *ext, const OrvelLocation *where, const char *,
             const char *msg) {
  static_cast<Host *>(ext)->heard.push_back(placeOf(where) + " warning: " + msg);
}

// The kind is copied into the text, so this one callback yields both the "note: " lines and the
// "replace: " lines, whose message is the suggested name.
void note(void *ext, const OrvelLocation *where, const char *kind,
          const char *msg) {
  static_cast<Host *>(ext)->heard.push_back(placeOf(where) + " " + kind + ": " +
                                            msg);
}

// Compiles `source` as t.script with a host function hostPrint and a host
// variable score; what the host heard, in order.
std::vector<std::string> compile(Host &h, const std::string &source,
                                 bool errorAtToo = true) {
  OrvelCompiler *c = OrvelNewCompiler();
  // Zeroed first, so ErrorAt stays null when errorAtToo is false.
  OrvelCallbacks cb = {};
  cb.LoadFile = load;
  cb.Error = error;
  if (errorAtToo) cb.ErrorAt = errorAt;
  cb.Warning = warning;
  OrvelSetCallbacks(c, &cb, &h);
  OrvelSetNotes(c, note);
  OrvelSetOptions(c, ORVEL_NO_LISTING);
  OrvelAddHostName(c, "hostPrint", 0);
  // Names added through the API have no place in a source file, so the table expects no note after
  // the duplicate score or the assignment to hostPrint.
  OrvelAddHostName(c, "score", 1);
  h.files["t.script"] = source;
  // The tests look at messages, not at the image, so it is released at once; free also accepts
  // null.
  std::free(OrvelCompileFile(c, "t.script", nullptr));
  OrvelFreeCompiler(c);
  return h.heard;
}

// One row of the table. The expected list is the complete log, so an extra, missing or reordered
// message fails the row; a suggestion or note stands right after the error or warning it belongs
// to.
struct Case {
  const char *what;
  std::map<std::string, std::string> includes;
  std::string source;
  std::vector<std::string> expected;
};

const std::string kUndefined = " is referenced but not defined";

std::vector<Case> cases() {
  // Columns count from 1 and must be recounted when a source string changes: in the second row
  // "function f(total) { var local; " takes 31 characters, so locla is at column 32. In the row
  // without suggestions, ax is one edit from both ab and ac, aple2 needs two edits to become
  // apple, and counter is declared after its use. In the duplicates row, the second and third p
  // both point at the first one, column 12, not at the nearest.
  return {
      {"a misspelt global; a case difference is half an edit", {},
       "var slots;\nslot = 1;\nvar Max;\nmax = 2;\n",
       {"t.script:2:1 error: Variable 'slot'" + kUndefined,
        "t.script:2:1 replace: slots",
        "t.script:4:1 error: Variable 'max'" + kUndefined,
        "t.script:4:1 replace: Max"}},
      {"a local, a formal and a global seen from a function; a swap is one "
       "edit", {},
       "var count;\nfunction f(total) { var local; locla = totl + cont; }\n",
       {"t.script:2:32 error: Variable 'locla'" + kUndefined,
        "t.script:2:32 replace: local",
        "t.script:2:40 error: Variable 'totl'" + kUndefined,
        "t.script:2:40 replace: total",
        "t.script:2:47 error: Variable 'cont'" + kUndefined,
        "t.script:2:47 replace: count"}},
      {"functions, methods, constructors and host functions", {},
       "function spawn() { }\nmethod toggle() { }\nspwan();\ntogle();\n"
       "var x = new Spawn;\nhostprint();\n",
       {"t.script:3:1 error: Function 'spwan'" + kUndefined,
        "t.script:3:1 replace: spawn",
        "t.script:4:1 error: Function 'togle'" + kUndefined,
        "t.script:4:1 replace: toggle",
        "t.script:5:13 error: Object 'Spawn' is referenced but no constuctor "
        "is defined",
        "t.script:5:13 replace: spawn",
        "t.script:6:1 error: Function 'hostprint'" + kUndefined,
        "t.script:6:1 replace: hostPrint"}},
      {"the receiver of a method call", {}, "var door;\ndoro.open();\n",
       {"t.script:2:1 error: Method is called for 'doro' which is not defined",
        "t.script:2:1 replace: door"}},
      {"none for a tie, too far, one byte, a name declared further down", {},
       "var ab; var ac;\nax = 1;\nvar apple;\naple2 = 1;\nvar y;\nx = 1;\n"
       "function f() { countr = 1; }\nvar counter;\n",
       {"t.script:2:1 error: Variable 'ax'" + kUndefined,
        "t.script:4:1 error: Variable 'aple2'" + kUndefined,
        "t.script:6:1 error: Variable 'x'" + kUndefined,
        "t.script:7:16 error: Variable 'countr'" + kUndefined}},
      {"none of another kind, nor one a local hides", {},
       "var launch2;\nlaunch1();\nfunction spawn() { }\n"
       "function f(spawn) { spawm(); }\n",
       {"t.script:2:1 error: Function 'launch1'" + kUndefined,
        "t.script:4:21 error: Function 'spawm'" + kUndefined}},
      {"a duplicate points at the first declaration, also in an include",
       {{"a.inc", "var shared;\nfunction g() { }\n"}},
       "#include \"a.inc\"\nvar shared;\nfunction g() { }\n"
       "function h(p, p) { var p; }\nvar h;\nexternal \"lib\" g();\n"
       "var score;\n",
       {"t.script:2:5 error: Duplicate declaration of variable 'shared'",
        "a.inc:1:5 <- t.script:1:10 note: previous declaration is here",
        "t.script:3:10 error: Duplicate declaration of function 'g'",
        "a.inc:2:10 <- t.script:1:10 note: previous declaration is here",
        "t.script:4:15 error: Duplicate declaration of formal 'p'",
        "t.script:4:12 note: previous declaration is here",
        "t.script:4:24 error: Duplicate declaration of variable 'p'",
        "t.script:4:12 note: previous declaration is here",
        "t.script:5:5 error: Duplicate declaration of variable 'h'",
        "t.script:4:10 note: previous declaration is here",
        "t.script:6:16 error: Duplicate declaration of function 'g'",
        "a.inc:2:10 <- t.script:1:10 note: previous declaration is here",
        "t.script:7:5 error: Duplicate declaration of variable 'score'"}},
      {"a name used as a variable points at its declaration", {},
       "function f(a) { }\nf = 1;\nhostPrint = 2;\n",
       {"t.script:2:1 error: Identifier 'f' is not a variable",
        "t.script:1:10 note: declared here",
        "t.script:3:1 error: Identifier 'hostPrint' is not a variable"}},
      {"a variable called, made or called a method of a function", {},
       "var v;\nv();\nvar p = new v;\nfunction door() { }\ndoor.open();\n",
       {"t.script:2:1 error: Trying to use variable v as a function",
        "t.script:1:5 note: declared here",
        "t.script:3:13 error: Trying to use variable v as an object",
        "t.script:1:5 note: declared here",
        "t.script:5:1 error: Trying to call method of a non-variable door",
        "t.script:4:10 note: declared here"}},
      {"an argument count warning points at the function",
       {{"b.inc", "function add(a, b) { return a + b; }\n"}},
       "#include \"b.inc\"\nadd(1);\nmethod m() { }\nvar o;\no.m(3);\n",
       {"t.script:2:1 warning: Function 'add' takes 2 arguments but is given 1",
        "b.inc:1:10 <- t.script:1:10 note: declared here",
        "t.script:5:3 warning: Method 'm' takes 0 arguments but is given 1",
        "t.script:3:8 note: declared here"}},
  };
}

TEST(Notes, Table) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    // A new Host for each row keeps the messages and include files of one row out of the next.
    Host h;
    h.files = c.includes;
    EXPECT_EQ(compile(h, c.source), c.expected);
  }
}

// Errors shown through Error have no place, so no notes.
TEST(Notes, NoneWithoutErrorAt) {
  Host h;
  // The note callback is still set here, and the source holds both a misspelling and a duplicate,
  // so either kind of note would show up as an extra entry.
  EXPECT_EQ(compile(h, "var slots;\nslot = 1;\nvar slots;\n", false),
            (std::vector<std::string>{
                "2: Variable 'slot' is referenced but not defined",
                "3: Duplicate declaration of variable 'slots'"}));
}

// Thousands of misspellings among thousands of names: the search stops
// suggesting once its budget is spent, and the first errors still have
// theirs.
TEST(Notes, SearchBudget) {
  std::string source;
  // Counting from 10000 keeps the numbers at five digits, so all declared names have the same
  // length.
  const int names = 4000, uses = 400;
  for (int i = 0; i < names; i++)
    source += "var name_of_the_thing_" + std::to_string(10000 + i) + ";\n";
  // Each use adds an x to a declared name: i = 3 gives name_of_the_thing_10006x, one edit from
  // name_of_the_thing_10006 and two from its neighbours, so there is no tie to hold a suggestion
  // back.
  for (int i = 0; i < uses; i++)
    source += "name_of_the_thing_" + std::to_string(10000 + 2 * i) + "x = 1;\n";
  Host h;
  std::vector<std::string> heard = compile(h, source);
  int suggested = 0;
  for (const std::string &s : heard)
    suggested += s.find(" replace: ") != std::string::npos;
  // ASSERT rather than EXPECT, because the next check reads heard[1] and must not run on a shorter
  // log.
  ASSERT_GT(heard.size(), 1u);
  EXPECT_EQ(heard[1], "t.script:4001:1 replace: name_of_the_thing_10000");
  EXPECT_GT(suggested, 0);
  // Every use has a close match, so a count below 400 shows that the search gave up part of the
  // way. A larger budget may need more names here.
  EXPECT_LT(suggested, uses);
}

}  // namespace
