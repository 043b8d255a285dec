/* orvel-dis: listings of hand-written images, the rules of the line column
** and of names, and the program's exit status and messages. */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "image/image.h"
#include "image/disassembly.h"
#include "image_fixtures.h"
#include "orvel/version.h"

namespace {

// status holds the program's exit code, or -1 when the shell's child ended in another way, so a
// crash never matches an expected 0, 1 or 2.
struct DisRun {
  int status;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// each byte as it was written, which the exact comparisons rely on.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/* Tests may run side by side: each one gets its own files. */
std::string TempPath(const std::string &name) {
  // The process id keeps parallel test processes apart, and the test's name keeps tests within one
  // process apart. It must be called from a running test, since current_test_info() is null
  // outside one. Two calls with the same name in one test give the same path.
  return testing::TempDir() + "dis-" + std::to_string(getpid()) + "-" +
         testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
         name;
}

// The caller owns the file left on disk and removes it after its last run of the program.
std::string Spill(const std::vector<unsigned char> &bytes,
                  const std::string &name) {
  std::string path = TempPath(name);
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file, so the program started next reads all the bytes.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  return path;
}

// args goes into the shell command as it stands, which lets one string carry several options and
// offsets. Callers therefore put single quotes around the paths they pass.
DisRun Dis(const std::string &args) {
  std::string out = TempPath("out"), err = TempPath("err");
  std::string command =
      std::string("'") + ORVEL_DIS_PATH + "' " + args + " >" + out + " 2>" + err;
  // std::system returns a wait status, not an exit code, so it has to be unpacked with the macros
  // from sys/wait.h. The two output files are read after the command ends and before they are
  // removed below.
  int status = std::system(command.c_str());
  DisRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out),
             Slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

// The listing has to match byte for byte, column padding and final newline included, and a good
// image must leave the error stream empty.
void ExpectListing(const std::vector<unsigned char> &bytes,
                   const std::string &listing) {
  std::string path = Spill(bytes, "listed.img");
  DisRun run = Dis("'" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, listing);
}

TEST(Disassembler, ListsTheEmptyScript) {
  // Code starts at 44, yet the first row is 52: the 8-byte LINE at 44 is folded into the line
  // column of the instruction after it. RETURN takes 4 bytes, which brings the code to its end at
  // 56, where the function table begins.
  ExpectListing(EmptyImage(), R"(magic           0xDEC0ADDE
version         258
code_start      44
function_table  56
symbol_table    60
event_table     64
external_table  68
method_table    72
source_name     "demo.script"

offset  line  instruction
    52     1  RETURN

function table: 0 entries
symbol table: 0 entries
event table: 0 entries
external table: 0 entries
method table: 0 entries
)");
}

TEST(Disassembler, ListsTheDemoScript) {
  // Names beside operands come from the tables: CALL_SCRIPT 84 is shown as function f because the
  // function table has an entry at 84, and variable operands are looked up in the symbol table.
  // The JUMPs at 76 and 132 step over the bodies of f and the handler.
  ExpectListing(DemoImage(), R"(magic           0xDEC0ADDE
version         258
code_start      44
function_table  184
symbol_table    194
event_table     210
external_table  221
method_table    225
source_name     "demo.script"

offset  line  instruction
    52     1  DECLARE_LOCAL   0  ; a
    60        PUSH_INT        1
    68        STORE_VAR       0  ; a
    76        JUMP            132
              function f:
    84        ENTER
    88        FORMAL_COUNT    1
    96        DECLARE_LOCAL   1  ; x
   104        STORE_VAR       1  ; x
   112        LOAD_VAR        1  ; x
   120        RETURN
   124        PUSH_NULL
   128        RETURN
   132        JUMP            180
              on "go":
   140        ENTER
   144        PUSH_INT        2
   152        PUSH_INT        1
   160        CALL_SCRIPT     84  ; function f
   168        STORE_VAR       0  ; a
   176        EVENT_EXIT
   180        RETURN

function table: 1 entry
  entry     84  f
symbol table: 2 entries
  index      0  a
  index      1  x
event table: 1 entry
  entry    140  "go"
external table: 0 entries
method table: 0 entries
)");
}

TEST(Disassembler, ListsConstantsExternalsAndMethods) {
  // The operand of CALL_EXTERNAL is an index into the symbol table, not the external table: 0
  // prints as g, while the first external listed is f. PUSH_DOUBLE takes 12 bytes (42 to 54), and
  // PUSH_STRING takes 4 plus the text and its terminator, here 9 (54 to 63).
  ExpectListing(ExternalImage(), R"(magic           0xDEC0ADDE
version         258
code_start      34
function_table  115
symbol_table    119
event_table     129
external_table  133
method_table    185
source_name     "t"

offset  line  instruction
    42     3  PUSH_DOUBLE     0.1
    54        PUSH_STRING     "a\"b\n"
    63        DISCARD
    67        JUMP            95
              method m:
    75        ENTER
    79        FORMAL_COUNT    0
    87        PUSH_NULL
    91        RETURN
    95        PUSH_INT        -3
   103        CALL_EXTERNAL   0  ; g
   111        RETURN

function table: 0 entries
symbol table: 1 entry
  index      0  g
event table: 0 entries
external table: 2 entries
  "k.lib" cdecl long f(string, bool)
  "k.lib" stdcall void g()
method table: 1 entry
  entry     75  m
)");
}

/* LINEs that cannot fold into the next row, an entry shared by a function
** and a handler, names that need quoting and codes without a name. */
TEST(Disassembler, KeepsUnfoldableLinesAndQuotesOddNames) {
  ImageBytes b;
  // After magic and version come the start of the code and of the five tables, all absolute
  // offsets counted by hand. Eight words make 32 bytes and "e" with its terminator 2 more, so code
  // starts at 34. Adding or resizing anything below shifts each later offset, and the header, jump
  // targets and entries must follow.
  b.dw(0xDEC0ADDE).dw(258).dw(34).dw(94).dw(104).dw(116).dw(129).dw(154);
  b.str("e");                               //  32
  b.dw(43).dw(1);                           //  34 LINE 1, another follows
  b.dw(43).dw(2);                           //  42 LINE 2, an entry follows
  b.dw(7);                                  //  50 ENTER
  b.dw(43).dw(3);                           //  54 LINE 3
  b.dw(4).dw(50);                           //  62 CALL_SCRIPT 50
  b.dw(11).dw(0);                           //  70 LOAD_VAR 0
  b.dw(16).dw(1);                           //  78 PUSH_BOOL 1
  b.dw(43).dw(4);                           //  86 LINE 4, last
  // Entry 50 stands here and again in the event table, so the listing must print both headings
  // above that ENTER and both names beside the call.
  b.dw(1).dw(50).str("f");                  //  94 functions
  b.dw(1).dw(0).str("a b");                 // 104 symbols
  b.dw(1).dw(50).str("x\ty\xC3");           // 116 events
  // Library, name, call type, result type, parameter count, then one type per parameter. The codes
  // 7, 9 and 8 have no name and must print as numbers. The name "9g" is quoted because it starts
  // with a digit.
  b.dw(1).str("l").str("9g").dw(7).dw(9).dw(1).dw(8);  // 129 externals
  b.dw(0);                                  // 154 methods
  Image image;
  std::string error;
  ASSERT_TRUE(ReadImage(b.bytes.data(), b.bytes.size(), image, error)) << error;
  // Cuts off the header fields, so only the part from the column headings on is compared.
  EXPECT_EQ(DisassembleImage(image).substr(DisassembleImage(image).find("offset ")),
            R"(offset  line  instruction
    34     1  LINE            1
    42     2  LINE            2
              function f:
              on "x\ty\xC3":
    50        ENTER
    62     3  CALL_SCRIPT     50  ; function f, on "x\ty\xC3"
    70        LOAD_VAR        0  ; "a b"
    78        PUSH_BOOL       1
    86     4  LINE            4

function table: 1 entry
  entry     50  f
symbol table: 1 entry
  index      0  "a b"
event table: 1 entry
  entry     50  "x\ty\xC3"
external table: 1 entry
  "l" call_type 7 type 9 "9g"(type 8)
method table: 0 entries
)");
}

TEST(Disassembler, QuoteTextEscapes) {
  // The length is passed along with the text, which has 11 characters: printable ones from space
  // to ~ stay as they are, quote and backslash gain a backslash, and the rest become a short
  // escape or two uppercase hex digits.
  EXPECT_EQ(QuoteText(std::string("q\"\\\n\r\t\x01\x7f\xff~ ", 11)),
            R"("q\"\\\n\r\t\x01\x7F\xFF~ ")");
  // Without the length the constructor would stop at the NUL and build an empty string, and the
  // escape would go untested.
  EXPECT_EQ(QuoteText(std::string("\0", 1)), R"("\x00")");
}

TEST(Disassembler, RejectsMalformedImagesWithExitStatus1) {
  struct Case {
    size_t at;
    unsigned char byte;
    const char *message;
  };
  // Words are little-endian, so one byte at a word's start changes its low part. Byte 0 turns DE
  // into 00; byte 124 is the operation code of PUSH_NULL; byte 80 is the operand of the JUMP at
  // 76, moved from 132 to 133, inside the next instruction.
  const Case cases[] = {
      {0, 0x00, "offset 0: wrong magic 0xDEC0AD00, expected 0xDEC0ADDE"},
      {124, 14, "offset 124: unknown operation code 14"},
      {80, 133, "offset 76: JUMP target 133 is not the start of an "
                "instruction"},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> bytes = DemoImage();
    bytes[c.at] = c.byte;
    std::string path = Spill(bytes, "bad.img");
    DisRun run = Dis("'" + path + "'");
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 1);
    // Nothing may be listed before the whole image has been read and found good.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "orvel-dis: " + path + ": " + c.message + "\n");
  }
}

TEST(Disassembler, VerifiesAndShowsStackHeights) {
  std::string path = Spill(DemoImage(), "demo.img");
  DisRun run = Dis("--verify '" + path + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "verified\n");
  EXPECT_EQ(run.err, "");

  /* The height before each instruction; none beside the dead end of f. */
  run = Dis("--stack '" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(run.status, 0);
  size_t code = run.out.find("offset");
  ASSERT_NE(code, std::string::npos);
  // The +1 keeps the newline of the last code row and drops the blank line and the tables after
  // it. In the heights, CALL_SCRIPT goes from 2 to 1: it takes the count and one argument and
  // leaves the result. PUSH_NULL at 124 follows a RETURN and no jump leads there, so it has no
  // height.
  EXPECT_EQ(run.out.substr(code, run.out.find("\n\n", code) + 1 - code),
            R"(offset  line  stack  instruction
    52     1      0  DECLARE_LOCAL   0  ; a
    60            0  PUSH_INT        1
    68            1  STORE_VAR       0  ; a
    76            0  JUMP            132
                     function f:
    84            0  ENTER
    88            0  FORMAL_COUNT    1
    96            1  DECLARE_LOCAL   1  ; x
   104            1  STORE_VAR       1  ; x
   112            0  LOAD_VAR        1  ; x
   120            1  RETURN
   124               PUSH_NULL
   128               RETURN
   132            0  JUMP            180
                     on "go":
   140            0  ENTER
   144            0  PUSH_INT        2
   152            1  PUSH_INT        1
   160            2  CALL_SCRIPT     84  ; function f
   168            1  STORE_VAR       0  ; a
   176            0  EVENT_EXIT
   180            0  RETURN
)");
}

TEST(Disassembler, RefusesAnImageThatDoesNotVerify) {
  std::vector<unsigned char> bytes = DemoImage();
  // The stack holds 1 value at 168. STORE_VAR would take it and leave 0; LOAD_VAR adds one, so
  // EVENT_EXIT at 176 finds 2. The operand at 172 still names a, so the image reads well and only
  // verification fails.
  bytes[168] = 11; /* STORE_VAR a turned into LOAD_VAR a */
  std::string path = Spill(bytes, "bad.img");
  const std::string why = "orvel-dis: " + path + ": offset 176: EVENT_EXIT "
                          "with 2 values on the stack; the handler at 140 "
                          "must leave none\n";
  DisRun run = Dis("--verify '" + path + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, why);
  /* The listing still shows how far the heights are known. */
  run = Dis("--stack '" + path + "'");
  // Unlike --verify, which prints nothing on standard output for a bad image, --stack gives both
  // the listing and the message, and still exits with 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("   176            2  EVENT_EXIT\n"), std::string::npos);
  EXPECT_EQ(run.err, why);
  /* So does the graph, the fault in red. */
  run = Dis("--dot '" + path + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("color=red"), std::string::npos);
  EXPECT_EQ(run.err, why);
  /* Without an option the image lists as before. */
  run = Dis("'" + path + "'");
  std::remove(path.c_str());
  // A plain listing does not verify, so the same image exits with 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("   176        EVENT_EXIT\n"), std::string::npos);
}

TEST(Disassembler, UsageAndUnreadableFiles) {
  DisRun run = Dis("");
  // Status 2 means a wrong command line; 1 means the command was understood but the file was not
  // usable.
  EXPECT_EQ(run.status, 2);
  const std::string usage =
      "usage: orvel-dis [--verify | --stack | --dot | -S] image\n"
      "       orvel-dis --map map offset...\n";
  EXPECT_EQ(run.err, usage);
  run = Dis("--help");
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, so this tests that the help begins
  // with the usage text.
  EXPECT_EQ(run.out.rfind(usage, 0), 0u);
  EXPECT_NE(run.out.find("\n  --version "), std::string::npos);
  EXPECT_EQ(run.err, "");
  run = Dis("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "orvel-dis " ORVEL_VERSION_STRING "\n");
  std::string missing = TempPath("no-such.img");
  run = Dis("'" + missing + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "orvel-dis: cannot read \"" + missing +
                         "\": No such file or directory\n");
  // The file opens and reads without error, so the complaint has to come from the image reader:
  // eight header words need 32 bytes.
  std::string empty = Spill({}, "empty-file.img");
  run = Dis("'" + empty + "'");
  std::remove(empty.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(": offset 0: the file has 0 bytes, too few for the "
                         "32-byte header\n"),
            std::string::npos);
}

}  // namespace

/* From the debug map: source lines before the code they made, and offsets
** turned into places as a crash report needs them. */
TEST(Disassembler, SourceBesideCodeAndPlacesOfOffsets) {
  std::string dir = TempPath("src");
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(dir + "/main.script") << "var a = 1;\n#include \"lib.inc\"\na = f(a);\n";
  std::ofstream(dir + "/lib.inc") << "function f(x) {\n  return x + 1;\n}\n";
  // Compiling from inside the directory keeps the names in the map relative, as the expected
  // "main.script:1" needs. With -g the map lands beside the image as m.orv.map, where -S finds it
  // without being told.
  ASSERT_EQ(std::system(("cd '" + dir + "' && '" ORVELC_PATH "' -g main.script m.orv").c_str()), 0);
  std::string image = "'" + dir + "/m.orv'";

  /* The listing is the plain one with the source lines between. */
  DisRun plain = Dis(image), with = Dis("-S " + image);
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.err, "");
  std::istringstream in(with.out);
  std::string rest, notes;
  // Source lines go to notes and the others to rest. If rest equals the plain listing, -S has only
  // added lines and changed none.
  for (std::string line; std::getline(in, line);)
    (line.rfind("main.script:", 0) == 0 || line.rfind("lib.inc:", 0) == 0 ? notes : rest) +=
        line + "\n";
  EXPECT_EQ(rest, plain.out);
  // Source lines follow the order of the code, not of the text. The line of f comes twice because
  // the instructions at f's end map back to its name.
  EXPECT_EQ(notes,
            "main.script:1: var a = 1;\n"
            "main.script:3: a = f(a);\n"
            "lib.inc:1: function f(x) {\n"
            "lib.inc:2:   return x + 1;\n"
            "lib.inc:1: function f(x) {\n");

  /* 44: the LINE before var a; 96: inside the argument count of f(a),
  ** whose place is f's; 176: the ADD of x + 1, from x; 188: f's last
  ** RETURN; 200: the image's last RETURN, from no token. */
  DisRun places = Dis("--map '" + dir + "/m.orv.map' 44 0x60 176 188 200 204 x");
  // One bad argument makes the status 1, but the good offsets are still answered. 204 is refused
  // because the last RETURN takes 200 to 203.
  EXPECT_EQ(places.status, 1);
  EXPECT_EQ(places.out,
            "main.script:1:5\n"
            "main.script:3:5\n"
            "lib.inc:2:10 in f, included from main.script:2:10\n"
            "lib.inc:1:10 in f, included from main.script:2:10\n"
            "main.script:0:0\n");
  EXPECT_EQ(places.err,
            "orvel-dis: 204: not an offset in the code\n"
            "orvel-dis: x: not an offset in the code\n");

  /* A map of another image is refused. */
  ASSERT_EQ(std::system(("cd '" + dir + "' && printf 'var b;' >main.script && '" ORVELC_PATH
                         "' main.script m.orv >/dev/null").c_str()), 0);
  // The second compile had no -g, so it replaced the image and left the first one's map in place.
  DisRun stale = Dis("-S " + image);
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "orvel-dis: " + dir + "/m.orv.map: the debug map of another image\n");

  /* A map of the first format is told by its version. */
  std::ofstream(dir + "/old.map", std::ios::binary)
      << std::string("ORVM\x01\0\0\0", 8) << std::string(36, '\0');
  // The file is 44 bytes long, less than the 48-byte header of version 2, so the version has to be
  // looked at before the length for this message to appear.
  DisRun old = Dis("--map '" + dir + "/old.map' 44");
  EXPECT_EQ(old.status, 1);
  EXPECT_EQ(old.err, "orvel-dis: " + dir +
                         "/old.map: debug map version 1; this orvel-dis reads version 2\n");
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}
