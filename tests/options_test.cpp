// orvelc with options: command lines with their exit status, standard
// output, standard error and the files left behind; and the safeguards of
// both forms (no image over an input, a lost standard output).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "orvel/orvel.h"
#include "support/program.h"

namespace {

// Stand in for file contents in Case::files. They are compared by text, so no expected content may
// be exactly one of these two strings.
const char kAbsent[] = "<absent>";
const char kAny[] = "<any>";

std::string emptyImage(const std::string &name) {
  const std::vector<unsigned char> image = EmptyImage(name);
  return std::string(image.begin(), image.end());
}

// The line printed for each script or include loaded when output is verbose, or in the plain form.
// The count is the file's size in bytes, so callers pass the size of the very string they wrote.
std::string loading(const std::string &name, size_t bytes) {
  return "Loading \"" + name + "\" - " + std::to_string(bytes) + " bytes\n";
}

const std::string kBad = "x = ;\n";
const std::string kMain = "var a = 1;\n#include \"lib.inc\"\n";
const std::string kLib = "var b = 2;\n";
const std::string kTop = "#include \"near.inc\"\n#include \"far.inc\"\n";
const std::string kNear = "var n = 1;\n";
// The error is on the second line, behind a tab, in CR LF lines.
const std::string kFar = "var f = 1;\r\n\tf = ;\r\n";
const std::string kTwice =
    "#include \"note.inc\"\n#include \"./note.inc\"\n#include \"note.inc\"\n";
const std::string kSpaced = "#include \"my lib.inc\"\n";
// A failed compile that never reaches its include.
/* The scanner stops at the invalid character: the include is never read. */
const std::string kUnreached = "var a = 1; ~\n#include \"lib.inc\"\n";
const std::string kRule = "x.orv: a.script b.inc\n";
const std::string kContinued = "x.o: a.c \\\n b.h\n";
const std::string kColon = "switch (x) { case 1: y = 2; }\n";
const std::string kPhony = "x.orv: a.script b.inc\n\nb.inc:\n";
const std::string kWarn = "var x;\nx;\nfunction f(a) { return 1; }\n";

class Options : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("dirs").c_str(), 0755), 0);
    write("demo.script", "");
    write("bad.script", kBad);
    write("main.script", kMain);
    write("lib.inc", kLib);
    ASSERT_EQ(link(path("lib.inc").c_str(), path("alias.inc").c_str()), 0);
    write("sub/top.script", kTop);
    write("sub/near.inc", kNear);
    write("dirs/far.inc", kFar);
    write("twice.script", kTwice);
    write("note.inc", "// note\n");
    write("spaced.script", kSpaced);
    write("my lib.inc", "// a name with a space\n");
    write("old.orv", "old");
    write("prev.orv", emptyImage("prev.script"));
    write("empty.out", "");
    write("unreached.script", kUnreached);
    write("rule.d", kRule);
    write("continued.d", kContinued);
    write("colon.d", kColon);
    write("phony.d", kPhony);
    write("blank.d", "\n" + kRule);
    ASSERT_EQ(mkfifo(path("pipe.inc").c_str(), 0644), 0);
    write("fifo.script", "#include \"pipe.inc\"\n");
    write("device.script", "#include \"/dev/zero\"\n");
    write("noname.script", "#include \"\"\n");
    write("-odd.script", "");
    write("dash.script", "#include \"-\"\n");
    write("warn.script", kWarn);
    write("utf8.script", "var s = \"\xC3\xA9\"; t = 1;\n");
    write("nest.script", "#include \"mid.inc\"\n");
    write("mid.inc", "var m;\n#include \"deep.inc\"\n");
    write("deep.inc", "m;\nm;\n");
    // Beside the includer, then beside the main script, then -I.
    ASSERT_EQ(mkdir(path("sub/deep").c_str(), 0755), 0);
    write("sub/order.script", "#include \"order.inc\"\n");
    write("sub/order.inc", "var o = 1;\n");
    write("dirs/order.inc", "o = ;\n");
    write("sub/nest.script", "#include \"deep/nest.inc\"\n");
    write("sub/deep/nest.inc", "#include \"nest2.inc\"\n");
    write("sub/deep/nest2.inc", "var n = 2;\n");
    write("sub/nest2.inc", "n = ;\n");
    write("b\\ y.script", "");
    write("t\tb.script", "");
    write("three.script", "a = ;\nb = ;\nc = ;\n");
    write("open.script", "#include \"open.inc\"\nx = 1;\n");
    write("open.inc", "function g() {\n  y = 1;\n");
    write("two.script",
          "#include \"pre.inc\"\n#include \"a.inc\"\n#include \"b.inc\"\n");
    write("pre.inc", "var q = 1;\n");
    write("a.inc", "q;\n");
    write("b.inc", "\nq;\n");
  }

  // Follows symbolic links and accepts folders and devices too, not just plain files.
  bool exists(const std::string &name) const {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
  }

  // Every file in the test directory whose name holds ".tmp-".
  std::string leftovers() const {
    // Looks at names directly in the test directory, not in sub or dirs. The names are joined so
    // that a failed comparison with "" prints them.
    std::string found;
    DIR *d = opendir(dir.c_str());
    for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
      if (std::string(e->d_name).find(".tmp-") != std::string::npos)
        found += std::string(e->d_name) + " ";
    if (d != nullptr) closedir(d);
    return found;
  }
};

// Ends the message of each command line that is refused with status 2. It opens with a newline
// because the messages are written without one; failures of a compile or of a file, status 1, do
// not carry it.
const std::string kHelpTail = "\nTry \"orvelc --help\".\n";

// One command line and all that must be seen after it. Both streams are compared whole, so an
// unexpected extra line fails the case; files names just those worth checking.
struct Case {
  std::string args;
  int status;
  std::string out, err;
  std::map<std::string, std::string> files;  // content, kAbsent or kAny
};

std::vector<Case> cases() {
  const std::string banner = kBanner;
  const std::string demo = banner + loading("demo.script", 0);
  const std::string demoImage = emptyImage("demo.script");
  const std::string caretBad = "x = ;\n    ^\n";
  const std::string badError =
      "bad.script:1:5: error: expected expression before ';'\n" + caretBad;
  // Inside an include: the chain first, and the tab kept under the tab.
  const std::string farError =
      "In file included from sub/top.script:2:\n"
      "dirs/far.inc:2:6: error: expected expression before ';'\n\tf = ;\n\t    ^\n";
  const std::string noEffect =
      "Expression has no effect: its value is not used";
  auto threeErrors = [](int n) {
    std::string out;
    for (int i = 0; i < n; i++)
      out += "three.script:" + std::to_string(i + 1) +
             ":5: error: expected expression before ';'\n" +
             std::string(1, "abc"[i]) + " = ;\n    ^\n";
    return out;
  };
  const std::string warnValue = "warn.script:2:1: warning: " + noEffect +
                                " [-Wunused-value]\nx;\n^\n";
  const std::string warnFormal =
      "warn.script:3:12: warning: Formal 'a' is never read "
      "[-Wunused-variable]\nfunction f(a) { return 1; }\n           ^\n";
  const std::string refused =
      "orvelc: output \"lib.inc\" is an input of this compile\n";
  const std::string unreachedError =
      "unreached.script:1:12: error: Invalid character\nvar a = 1; ~\n"
      "           ^\n";
  auto notImage = [](const std::string &name) {
    return "orvelc: output \"" + name +
           "\" exists and is not an image: left as it is\n";
  };
  auto notRule = [](const std::string &name) {
    return "orvelc: output \"" + name +
           "\" exists and is not a dependency rule: left as it is\n";
  };
  return {
      // Output naming; quiet unless -v or -l.
      {"-o out.orv demo.script", 0, "", "", {{"out.orv", demoImage}}},
      {"-v -o out.orv demo.script", 0, demo + "Compiled size 76\n", "",
       {{"out.orv", demoImage}}},
      {"--verbose -q -o out.orv demo.script", 0, "", "",
       {{"out.orv", demoImage}}},
      {"-q -o out.orv demo.script", 0, "", "", {{"out.orv", demoImage}}},
      {"-l -p main.script", 0, "  var a = 1;\n  var b = 2;\n", "", {}},
      {"--listing -v -p bad.script", 1,
       banner + loading("bad.script", kBad.size()) + "Compiled size 0\n",
       badError, {}},
      {"-o - demo.script", 0, demoImage, "", {{"-", kAbsent}}},
      {"-o - bad.script", 1, "", badError, {{"-", kAbsent}}},
      {"-v -o - demo.script", 2, "",
       "orvelc: -v and -l print on standard output, where the image goes" +
           kHelpTail,
       {}},
      {"-q demo.script out.orv", 0, "", "", {{"out.orv", demoImage}}},
      {"-oout.orv -q demo.script", 0, "", "", {{"out.orv", demoImage}}},
      {"-q -- demo.script out.orv", 0, "", "", {{"out.orv", demoImage}}},
      {"-q -o prev.orv demo.script", 0, "", "", {{"prev.orv", demoImage}}},
      // Check only: the size is shown, no file is touched.
      {"-p -v demo.script", 0, demo + "Compiled size 76\n", "",
       {{"demo.orv", kAbsent}}},
      // Checking several: each one, a failure of any fails the run.
      {"-p demo.script main.script", 0, "", "", {}},
      {"-p -v bad.script demo.script", 1,
       banner + loading("bad.script", kBad.size()) + "Compiled size 0\n" +
           loading("demo.script", 0) + "Compiled size 76\n",
       badError, {}},
      {"-p -q demo.script old.orv", 1, "",
       "old.orv:1:4: error: expected ';' at end of input\nold\n   ^\n   ;\n",
       {{"old.orv", "old"}}},
      {"-p -MF deps.d demo.script main.script", 2, "",
       "orvelc: -MF, -MD and --name take a single INPUT" + kHelpTail,
       {{"deps.d", kAbsent}}},
      // A failed compile: errors on stderr only, no output file left.
      {"-o prev.orv bad.script", 1, "", badError, {{"prev.orv", kAbsent}}},
      // Files that cannot be opened, with the reason.
      {"-q -o out.orv missing.script", 1, "",
       "missing.script: error: Error opening script: No such file or "
       "directory\n",
       {{"out.orv", kAbsent}}},
      {"-p sub", 1, "", "sub: error: Error opening script: Is a directory\n",
       {}},
      // Only regular files are read; a FIFO is not waited for.
      {"-q -p fifo.script", 1, "",
       "fifo.script:1:10: error: Error opening include file pipe.inc: not a "
       "regular file\n#include \"pipe.inc\"\n         ^~~~~~~~~~\n",
       {}},
      {"-q -p device.script", 1, "",
       "device.script:1:10: error: Error opening include file /dev/zero: not "
       "a regular file\n#include \"/dev/zero\"\n         ^~~~~~~~~~~\n",
       {}},
      // An empty name is no file, though opening "" may find a directory.
      {"-q -p noname.script", 1, "",
       "noname.script:1:10: error: Error opening include file : No such file "
       "or directory\n#include \"\"\n         ^~\n",
       {}},
      {"-p pipe.inc", 1, "",
       "pipe.inc: error: Error opening script: not a regular file\n", {}},
      {"fifo.script out.orv", 1,
       banner + loading("fifo.script", 20) +
           "Error at 1: Error opening include file pipe.inc\nCompiled size 0\n",
       "", {{"out.orv", ""}}},
      // Standard input, under its own name or another.
      {"-q --name demo.script -o out.orv - <demo.script", 0, "", "",
       {{"out.orv", demoImage}}},
      {"-q --name=x.script -o out.orv - <demo.script", 0, "", "",
       {{"out.orv", emptyImage("x.script")}}},
      {"-q -o out.orv - <demo.script", 0, "", "",
       {{"out.orv", emptyImage("<stdin>")}}},
      {"-v -o out.orv - <bad.script", 1,
       banner + loading("<stdin>", kBad.size()) + "Compiled size 0\n",
       "<stdin>:1:5: error: expected expression before ';'\n" + caretBad,
       {{"out.orv", kAbsent}}},
      {"-q --name shown.script -p bad.script", 1, "",
       "shown.script:1:5: error: expected expression before ';'\n" + caretBad, {}},
      // Include lookup: as written, beside the includer, beside the main
      // script, then each -I; the depfile names the file opened.
      {"-q -p sub/top.script", 1, "",
       "sub/top.script:2:10: error: Error opening include file far.inc: No "
       "such file or directory\n#include \"far.inc\"\n         ^~~~~~~~~\n",
       {}},
      {"-p -MF deps.d -I dirs sub/order.script", 0, "", "",
       {{"deps.d", "sub/order.script: sub/order.script sub/order.inc\n"}}},
      {"-p -MF deps.d -I dirs sub/nest.script", 0, "", "",
       {{"deps.d", "sub/nest.script: sub/nest.script sub/deep/nest.inc "
                   "sub/deep/nest2.inc\n"}}},
      {"-p -v -I nothere -I dirs/ sub/top.script", 1,
       banner + loading("sub/top.script", kTop.size()) +
           loading("sub/near.inc", kNear.size()) +
           loading("dirs/far.inc", kFar.size()) + "Compiled size 0\n",
       farError, {}},
      {"-q -p -Idirs sub/top.script", 1, "", farError, {}},
      // Dependencies: every file loaded, once, escaped for make; written
      // also after a failure.
      {"-q -MF deps.d -I dirs -o 'my out.orv' sub/top.script", 1, "",
       farError,
       {{"deps.d", "my\\ out.orv: sub/top.script sub/near.inc dirs/far.inc\n"},
        {"my out.orv", kAbsent}}},
      {"-q -MF deps.d -MT 'a$b#c d' -o out.orv main.script", 0, "", "",
       {{"deps.d", "a$$b\\#c\\ d: main.script lib.inc\n"}, {"out.orv", kAny}}},
      {"-q -p -MF deps.d twice.script", 0, "", "",
       {{"deps.d", "twice.script: twice.script note.inc\n"}}},
      {"-q -MF deps.d -MT t -p spaced.script", 0, "", "",
       {{"deps.d", "t: spaced.script my\\ lib.inc\n"}}},
      {"-q -MF deps.d -o out.orv - <main.script", 0, "", "",
       {{"deps.d", "out.orv: lib.inc\n"}}},
      // A backslash run before a blank doubles; a tab is escaped too.
      {"-p -MF deps.d 'b\\ y.script'", 0, "", "",
       {{"deps.d", "b\\\\\\ y.script: b\\\\\\ y.script\n"}}},
      {"-p -MF deps.d -MT t 't\tb.script'", 0, "", "",
       {{"deps.d", "t: t\\\tb.script\n"}}},
      // An include named "-" is a file, not standard input.
      {"-q -p -MF deps.d dash.script <main.script", 1, "",
       "dash.script:1:10: error: Error opening include file -: No such file "
       "or directory\n#include \"-\"\n         ^~~\n",
       {{"deps.d", "dash.script: dash.script\n"}}},

      // Warnings: shown, chosen, or made errors; never in the plain form.
      {"-q -o out.orv warn.script", 0, "", warnValue, {{"out.orv", kAny}}},
      {"-q -p -Wall warn.script", 0, "", warnValue + warnFormal, {}},
      {"-q -p -Wno-unused-value -Wunused-variable warn.script", 0, "",
       warnFormal, {}},
      {"-q -p -Wall -Wno-unused-variable warn.script", 0, "", warnValue, {}},
      {"-q -p -Wall -w warn.script", 0, "", "", {}},
      {"-q -w -Werror -o out.orv warn.script", 0, "", "", {{"out.orv", kAny}}},
      {"-q -Werror -o prev.orv warn.script", 1, "",
       "warn.script:2:1: error: " + noEffect +
           " [-Werror=unused-value]\nx;\n^\n",
       {{"prev.orv", kAbsent}}},
      {"-q -Werror -Wno-unused-value -o out.orv warn.script", 0, "", "",
       {{"out.orv", kAny}}},
      {"-q -p -Wbogus warn.script", 2, "",
       "orvelc: unknown warning option \"-Wbogus\"" + kHelpTail, {}},
      // The caret and the colours.
      {"-q -p -fno-diagnostics-show-caret warn.script", 0, "",
       "warn.script:2:1: warning: " + noEffect + " [-Wunused-value]\n", {}},
      {"-q -p utf8.script", 1, "",
       "utf8.script:1:15: error: Variable 't' is referenced but not "
       "defined\nvar s = \"\xC3\xA9\"; t = 1;\n             ^\n",
       {}},
      {"-q -p nest.script", 0, "",
       "In file included from mid.inc:2,\n"
       "                 from nest.script:1:\n"
       "deep.inc:1:1: warning: " + noEffect + " [-Wunused-value]\nm;\n^\n"
       "deep.inc:2:1: warning: " + noEffect + " [-Wunused-value]\nm;\n^\n",
       {}},
      {"-q -p --color=always warn.script", 0, "",
       "\33[01m\33[Kwarn.script:2:1:\33[m\33[K \33[01;35m\33[Kwarning: "
       "\33[m\33[K" + noEffect +
           " [\33[01;35m\33[K-Wunused-value\33[m\33[K]\nx;\n"
           "\33[01;32m\33[K^\33[m\33[K\n",
       {}},
      {"-q -p -Werror --color=always -fno-diagnostics-show-caret warn.script",
       1, "",
       "\33[01m\33[Kwarn.script:2:1:\33[m\33[K \33[01;31m\33[Kerror: "
       "\33[m\33[K" + noEffect +
           " [\33[01;31m\33[K-Werror=unused-value\33[m\33[K]\n",
       {}},
      {"-q -p --color=never warn.script", 0, "", warnValue, {}},
      {"-q -p --color=auto warn.script", 0, "", warnValue, {}},
      {"-q -p --color=often warn.script", 2, "",
       "orvelc: --color takes auto, always or never, not \"often\"" +
           kHelpTail,
       {}},

      // No image over a file the compile read, found by identity.
      {"-q -o demo.script demo.script", 1, "",
       "orvelc: output \"demo.script\" is an input of this compile\n",
       {{"demo.script", ""}}},
      {"-q -MF deps.d -o lib.inc main.script", 1, "", refused,
       {{"lib.inc", kLib}, {"deps.d", kAbsent}}},
      // Nor a depfile, with or without an image.
      {"-MF main.script -o out.orv main.script", 1, "",
       "orvelc: output \"main.script\" is an input of this compile\n",
       {{"main.script", kMain}, {"out.orv", kAbsent}}},
      {"-p -MF main.script main.script", 1, "",
       "orvelc: output \"main.script\" is an input of this compile\n",
       {{"main.script", kMain}}},
      {"-p -MF alias.inc main.script", 1, "",
       "orvelc: output \"alias.inc\" is an input of this compile\n",
       {{"lib.inc", kLib}}},
      {"-q -o alias.inc main.script", 1, "",
       "orvelc: output \"alias.inc\" is an input of this compile\n",
       {{"alias.inc", kLib}}},
      {"-q -o bad.script - <bad.script", 1, "",
       "<stdin>:1:5: error: expected expression before ';'\n" + caretBad +
           "orvelc: output \"bad.script\" is an input of this compile\n",
       {{"bad.script", kBad}}},
      {"main.script lib.inc", 1,
       banner + loading("main.script", kMain.size()) +
           loading("lib.inc", kLib.size()) + "  var a = 1;\n  var b = 2;\n",
       refused, {{"lib.inc", kLib}}},
      {"bad.script bad.script", 1,
       banner + loading("bad.script", kBad.size()) +
           "Error at 1: syntax error\n",
       "orvelc: output \"bad.script\" is an input of this compile\n",
       {{"bad.script", kBad}}},
      // Nor over any file that is not empty, an image or a rule, such as an
      // include that a failed compile never reached; in both forms.
      {"-o lib.inc unreached.script", 1, "",
       unreachedError + notImage("lib.inc"), {{"lib.inc", kLib}}},
      {"-q -o lib.inc demo.script", 1, "", notImage("lib.inc"),
       {{"lib.inc", kLib}}},
      {"-MF lib.inc -o out.orv unreached.script", 1, "",
       unreachedError + notRule("lib.inc"),
       {{"lib.inc", kLib}, {"out.orv", kAbsent}}},
      {"-p -MF colon.d demo.script", 1, "", notRule("colon.d"),
       {{"colon.d", kColon}}},
      {"unreached.script lib.inc", 1,
       banner + loading("unreached.script", kUnreached.size()) +
           "Error at 1: Invalid character\n",
       notImage("lib.inc"), {{"lib.inc", kLib}}},
      {"demo.script empty.out", 0, demo + "Compiled size 76\n", "",
       {{"empty.out", demoImage}}},
      {"-o empty.out bad.script", 1, "", badError, {{"empty.out", kAbsent}}},
      {"-p -MF rule.d demo.script", 0, "", "",
       {{"rule.d", "demo.script: demo.script\n"}}},
      {"-p -MF continued.d demo.script", 0, "", "",
       {{"continued.d", "demo.script: demo.script\n"}}},
      // -MP's rules, but not a file that starts with an empty line.
      {"-p -MF phony.d demo.script", 0, "", "",
       {{"phony.d", "demo.script: demo.script\n"}}},
      {"-p -MF blank.d demo.script", 1, "", notRule("blank.d"),
       {{"blank.d", "\n" + kRule}}},
      // Wrong command lines: status 2, nothing printed on stdout or written.
      {"-x demo.script out.orv", 2, "",
       "orvelc: unknown option \"-x\"" + kHelpTail, {{"out.orv", kAbsent}}},
      {"-pq demo.script", 2, "", "orvelc: unknown option \"-pq\"" + kHelpTail,
       {}},
      // Options may follow the input, and an argument that starts with
      // "-" is never taken for the output file.
      {"demo.script -o", 2, "",
       "orvelc: option \"-o\" needs an argument" + kHelpTail,
       {{"-o", kAbsent}}},
      {"demo.script -o out.orv", 0, "", "", {{"out.orv", demoImage}}},
      {"main.script -l -p -q", 0, "", "", {}},
      {"main.script -q -l -p", 0, "  var a = 1;\n  var b = 2;\n", "", {}},
      // One warning made an error, or kept a warning under -Werror.
      {"-p -Werror=unused-value warn.script", 1, "",
       "warn.script:2:1: error: " + noEffect +
           " [-Werror=unused-value]\nx;\n^\n",
       {}},
      {"-p warn.script -Werror -Wno-error=unused-value", 0, "", warnValue,
       {}},
      {"-p -Werror=unused-value -Wno-error=unused-value warn.script", 0, "",
       warnValue, {}},
      {"-p -Werror=frob demo.script", 2, "",
       "orvelc: \"-Werror=frob\": no option -Wfrob" + kHelpTail, {}},
      // An unknown -Wno- is named only beside something else shown.
      {"-p -Wno-frob demo.script", 0, "", "", {}},
      {"-p -Wno-frob warn.script", 0, "",
       warnValue +
           "orvelc: note: unrecognized command-line option '-Wno-frob' may "
           "have been intended to silence earlier diagnostics\n",
       {}},
      {"-p -Wfrob demo.script", 2, "",
       "orvelc: unknown warning option \"-Wfrob\"" + kHelpTail, {}},
      {"-p -fdiagnostics-color=never -fno-diagnostics-show-caret bad.script",
       1, "", "bad.script:1:5: error: expected expression before ';'\n", {}},
      {"-p -fdiagnostics-color=always -fno-diagnostics-show-caret bad.script",
       1, "",
       "\33[01m\33[Kbad.script:1:5:\33[m\33[K \33[01;31m\33[Kerror: "
       "\33[m\33[Kexpected expression before ';'\n",
       {}},
      {"-p -fdiagnostics-color=sometimes bad.script", 2, "",
       "orvelc: -fdiagnostics-color takes auto, always or never, not "
       "\"sometimes\"" + kHelpTail,
       {}},
      {"-p -fdiagnostics-format=xml bad.script", 2, "",
       "orvelc: -fdiagnostics-format takes text, json or sarif, not \"xml\"" +
           kHelpTail,
       {}},
      {"-p -fdiagnostics-format=text bad.script", 1, "", badError, {}},
      {"-p -fmax-errors=x bad.script", 2, "",
       "orvelc: -fmax-errors takes a count, not \"x\"" + kHelpTail, {}},
      // Every syntax error, up to the limit; the two-argument form still
      // stops at the first.
      {"-p three.script", 1, "", threeErrors(3), {}},
      {"-p -fmax-errors=2 three.script", 1, "",
       threeErrors(2) + "compilation terminated due to -fmax-errors=2.\n", {}},
      {"-p three.script -Wfatal-errors", 1, "",
       threeErrors(1) + "compilation terminated due to -Wfatal-errors.\n", {}},
      {"-p -fmax-errors=0 three.script", 1, "", threeErrors(3), {}},
      {"three.script three.orv", 1,
       banner + loading("three.script", 18) +
           "Error at 1: syntax error\nCompiled size 0\n",
       "", {{"three.orv", ""}}},
      // An include that leaves a brace open: the note shows where.
      {"-p open.script", 1, "",
       "open.script:3:1: error: expected '}' at end of input\n\n^\n"
       "In file included from open.script:1:\n"
       "open.inc:1:14: note: to match this '{'\nfunction g() {\n"
       "             ^\n",
       {}},
      // The chain is told again for each #include that leads elsewhere.
      {"-p two.script", 0, "",
       "In file included from two.script:2:\na.inc:1:1: warning: " +
           noEffect + " [-Wunused-value]\nq;\n^\n" +
           "In file included from two.script:3:\nb.inc:2:1: warning: " +
           noEffect + " [-Wunused-value]\nq;\n^\n",
       {}},
      // Dependency files beside the image, with a rule for each include.
      {"-q -MD -o out.orv main.script", 0, "", "",
       {{"out.d", "out.orv: main.script lib.inc\n"}}},
      {"-q main.script -MMD -MP -o sub/x.orv", 0, "", "",
       {{"sub/x.d", "sub/x.orv: main.script lib.inc\n\nlib.inc:\n"}}},
      {"-q -MD -MF deps.d -o out.orv main.script", 0, "", "",
       {{"deps.d", "out.orv: main.script lib.inc\n"}, {"out.d", kAbsent}}},
      {"-p -MD main.script", 0, "", "",
       {{"main.d", "main.script: main.script lib.inc\n"}}},
      // The image on standard output: the rule is named after the script.
      {"-MF deps.d -o - demo.script", 0, demoImage, "",
       {{"deps.d", "demo.script: demo.script\n"}}},
      {"-q -- -odd.script -x", 0, "", "", {{"-x", emptyImage("-odd.script")}}},
      {"-q -o", 2, "", "orvelc: option \"-o\" needs an argument" + kHelpTail,
       {}},
      {"-q -I", 2, "", "orvelc: option \"-I\" needs an argument" + kHelpTail,
       {}},
      {"-q", 2, "", "orvelc: no input script" + kHelpTail, {}},
      {"-q demo.script", 2, "",
       "orvelc: no output: name OUTPUT, or use -o FILE or -p" + kHelpTail, {}},
      {"-q -o a.orv demo.script b.orv", 2, "",
       "orvelc: -o and OUTPUT both name the image" + kHelpTail,
       {{"a.orv", kAbsent}, {"b.orv", kAbsent}}},
      {"-q demo.script a.orv b.orv", 2, "",
       "orvelc: unexpected argument \"b.orv\"" + kHelpTail,
       {{"a.orv", kAbsent}}},
      {"--version", 0, "orvelc " ORVEL_VERSION_STRING "\n", "", {}},
      // A debug map: beside the image, which stays the same; never over
      // an input, and gone with the image after a failure.
      {"-g demo.script d.orv", 0, "", "",
       {{"d.orv", demoImage}, {"d.orv.map", kAny}}},
      {"--debug-map m.map -o - demo.script", 0, demoImage, "",
       {{"m.map", kAny}}},
      {"-g -o bad.orv bad.script", 1, "", badError,
       {{"bad.orv", kAbsent}, {"bad.orv.map", kAbsent}}},
      {"--debug-map lib.inc -o o.orv main.script", 1, "",
       "orvelc: output \"lib.inc\" is an input of this compile\n",
       {{"lib.inc", kLib}, {"o.orv", kAbsent}}},
      {"-g -o - demo.script", 2, "",
       "orvelc: -g with the image on standard output needs --debug-map FILE" +
           kHelpTail,
       {}},
      {"-g -p demo.script", 2, "",
       "orvelc: -p writes no image, so no debug map" + kHelpTail, {}},
  };
}

TEST_F(Options, CommandLines) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.args);
    TearDown();
    SetUp();
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const auto &f : c.files) {
      if (f.second == kAbsent)
        EXPECT_FALSE(exists(f.first)) << f.first;
      else if (f.second == kAny)
        EXPECT_TRUE(exists(f.first)) << f.first;
      else
        EXPECT_EQ(read(f.first), f.second) << f.first;
    }
    EXPECT_EQ(leftovers(), "");
  }
}

TEST_F(Options, HelpNamesEveryOption) {
  Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: orvelc [OPTION]... INPUT [OUTPUT]\n", 0), 0u);
  for (const char *option :
       {"-o FILE", "-p ", "-v, --verbose", "-l, --listing", "-q ", "-I DIR",
        "-MF FILE", "-MT TARGET", "--name NAME", "-Wall", "-WNAME", "-w ",
        "-Werror", "--color=WHEN", "-fdiagnostics-format=FORMAT",
        "-fno-diagnostics-show-caret", "--version",
        "--help"})
    EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos)
        << option;
}

// The two-argument form shows no warning: its output stays as it was.
TEST_F(Options, PlainFormShowsNoWarnings) {
  write("warn.script", kWarn);
  Result r = run("warn.script out.orv");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind(kBanner + loading("warn.script", kWarn.size()) +
                            "  var x;\n  x;\n",
                        0),
            0u)
      << r.out;
}

// --color=auto colours on a terminal (script(1) gives it one), unless
// NO_COLOR is set or the terminal is dumb.
TEST_F(Options, ColourOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no script(1)";
  write("warn.script", kWarn);
  // The environment settings are put before the command and reach orvelc alone. TERM is given in
  // each call, so the result does not hang on the terminal the tests are started from.
  auto onTerminal = [this](const std::string &env) {
    std::string cmd = "cd '" + dir + "' && " + env + " " ORVELC_PATH
                      " -q -p warn.script";
    // -e makes script(1) return the status of the command, so the check for 0 covers orvelc too.
    // The typescript goes to /dev/null; what the terminal showed comes on standard output and is
    // kept in tty.txt.
    std::string line =
        "script -qec \"" + cmd + "\" /dev/null >'" + path("tty.txt") + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return read("tty.txt");
  };
  // Only this piece is searched for, since a terminal joins both streams and changes the line
  // ends.
  const std::string colour = "\33[01;35m\33[Kwarning: ";
  EXPECT_NE(onTerminal("TERM=xterm").find(colour), std::string::npos);
  EXPECT_EQ(onTerminal("TERM=xterm NO_COLOR=1").find(colour), std::string::npos);
  EXPECT_EQ(onTerminal("TERM=dumb").find(colour), std::string::npos);
  // Set but empty, NO_COLOR counts as not set.
  EXPECT_NE(onTerminal("TERM=xterm NO_COLOR=").find(colour), std::string::npos);
}

// Past the parser's stack: the option form says so where it happened.
TEST_F(Options, NestingTooDeep) {
  write("deep.script", "var x = 1;\nx = " + std::string(20000, '(') + "1;\n");
  Result r = run("-q -p -fno-diagnostics-show-caret deep.script");
  EXPECT_EQ(r.status, 1);
  const std::string tail = ": error: syntax error: nesting too deep\n";
  EXPECT_EQ(r.err.rfind("deep.script:2:", 0), 0u) << r.err;
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  r = run("deep.script out.orv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + loading("deep.script", 20018) +
                       "Error at 2: syntax error\nCompiled size 0\n");
}

// A listing that cannot be written fails the run, in both forms; the image
// is written all the same.
TEST_F(Options, LostStandardOutputIsAFailure) {
  for (const char *args :
       {"demo.script out.orv", "-v -o out.orv demo.script"}) {
    SCOPED_TRACE(args);
    Result r = run(args, " >/dev/full 2>stderr.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "orvelc: cannot write standard output: "
              "No space left on device\n");
    EXPECT_EQ(read("out.orv"), emptyImage("demo.script"));
  }
  // Quiet, nothing is written there; an image sent there fails.
  EXPECT_EQ(run("-o out.orv demo.script", " >/dev/full 2>stderr.txt").status,
            0);
  EXPECT_EQ(run("-o - demo.script", " >/dev/full 2>stderr.txt").status, 1);
}

// A quiet compile prints nothing: a closed standard output is no failure;
// one that is printed to fails as a full one does.
TEST_F(Options, ClosedStandardOutput) {
  Result r = run("-o out.orv demo.script", " >&- 2>stderr.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("out.orv"), emptyImage("demo.script"));
  r = run("-v -o loud.orv demo.script", " >&- 2>stderr.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "orvelc: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(read("loud.orv"), emptyImage("demo.script"));
}

// Past ORVEL_MAX_INPUT bytes a file is refused with the reason, as the
// main script and as an include (sparse: no disk is used).
TEST_F(Options, FilesTooLarge) {
  for (off_t bytes : {off_t(ORVEL_MAX_INPUT) + 1, off_t(1) << 31}) {
    SCOPED_TRACE(bytes);
    write("big.script", "");
    ASSERT_EQ(truncate(path("big.script").c_str(), bytes), 0);
    write("top.script", "#include \"big.script\"\n");
    Result r = run("-q -p big.script");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "big.script: error: Error opening script: File too large\n");
    r = run("-q -p top.script");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "top.script:1:10: error: Error opening include file big.script: "
              "File too large\n#include \"big.script\"\n         ^" +
                  std::string(11, '~') + "\n");
  }
}

// Wherever memory runs out (reading a file, the caret lines' copies, the
// core's arena, flex's buffers, the tree's arrays), orvelc says so in one
// line, exits with 1 and leaves no output file; with enough memory it
// compiles. A sanitizer reserves more address space than any limit here.
TEST_F(Options, OutOfMemoryIsOneMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits do not apply under the sanitizer";
#endif
  std::string script = "#include \"lib.inc\"\n", lib;
  for (int i = 0; i < 20000; i++) {
    script += "function f" + std::to_string(i) + "(a) { var b = a + " +
              std::to_string(i) + "; return b * 2; }\n";
    lib += "var g" + std::to_string(i) + " = 1;\n";
  }
  write("big.script", script);
  write("lib.inc", lib);
  auto limited = [&](int kb, const std::string &args) {
    std::string cmd = "cd '" + dir + "' && ulimit -v " + std::to_string(kb) +
                      " && exec " ORVELC_PATH " " + args +
                      " >/dev/null 2>stderr.txt";
    return std::system(cmd.c_str());
  };
  // Below 2 MB the C library itself cannot start; loaded shared, below
  // somewhat more.
  int start = 2048;
  while (start < 256 * 1024 && limited(start, "--version") != 0)
    start += start / 6;
  int failed = 0, compiled = 0;
  for (int kb = start; kb < 256 * 1024; kb += kb / 6) {
    for (const char *args :
         {"-l -o out.orv big.script", "big.script out.orv"}) {
      SCOPED_TRACE(std::to_string(kb) + " KB: " + args);
      std::remove(path("out.orv").c_str());
      int raw = limited(kb, args);
      int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      std::string err = read("stderr.txt");
      if (status == 0) {
        compiled++;
        EXPECT_EQ(err, "");
        EXPECT_TRUE(exists("out.orv"));
      } else {
        failed++;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "orvelc: out of memory\n");
        EXPECT_FALSE(exists("out.orv"));
      }
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(compiled, 0);
  EXPECT_EQ(leftovers(), "");
}

// A device as the output is written in place, never replaced.
TEST_F(Options, DeviceOutputIsWrittenInPlace) {
  for (const char *args :
       {"demo.script /dev/null", "-q -o /dev/null demo.script",
        "-q -o /dev/null bad.script"}) {
    SCOPED_TRACE(args);
    Result r = run(args);
    EXPECT_EQ(r.err.find("/dev/null"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// The image gets the permissions any new file gets.
TEST_F(Options, ImageGetsTheUsualMode) {
  Result r = run("-q -o out.orv demo.script", " 2>stderr.txt");
  ASSERT_EQ(r.status, 0);
  mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path("out.orv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
