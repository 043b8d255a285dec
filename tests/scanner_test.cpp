// The scanner driven token by token: token codes and values, line counting,
// comments, string literals, #include through the host, and every error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "orvel/orvel.h"
#include "parser/parse.hpp"
#include "scanner/scanner.h"
#include "support/error.h"
#include "support/host.h"
#include "support/memory.h"

namespace {

using Tokens = std::vector<std::string>;

// What the scanner hands the parser.
YYSTYPE yylval;
SourcePos yylloc;

// The tokens without a value, by their symbols.
#define TOKEN(t) {t, #t}
// Keyed by the numeric code, with the symbol's own spelling as text, so the lists in the tests
// below can name tokens as the grammar does.
const std::map<int, std::string> kTokenNames = {
    TOKEN(TOK_AND),       TOKEN(TOK_ELSE),      TOKEN(TOK_EQUALS),
    TOKEN(TOK_GEQUALS),   TOKEN(TOK_IF),        TOKEN(TOK_INT),
    TOKEN(TOK_LEQUALS),   TOKEN(TOK_NEQUALS),   TOKEN(TOK_OR),
    TOKEN(TOK_RETURN),    TOKEN(TOK_STRICTEQUALS),
    TOKEN(TOK_STRICTNEQUALS),                   TOKEN(TOK_BOOL),
    TOKEN(TOK_LONG),      TOKEN(TOK_BYTE),      TOKEN(TOK_STRING),
    TOKEN(TOK_FLOAT),     TOKEN(TOK_DOUBLE),    TOKEN(TOK_MEMBUFFER),
    TOKEN(TOK_STDCALL),   TOKEN(TOK_CDECL),     TOKEN(TOK_THISCALL),
    TOKEN(TOK_WHILE),     TOKEN(TOK_FOR),       TOKEN(TOK_FUNCTION),
    TOKEN(TOK_METHOD),    TOKEN(TOK_VAR),       TOKEN(TOK_GLOBAL),
    TOKEN(TOK_CONST),     TOKEN(TOK_NULL),      TOKEN(TOK_BREAK),
    TOKEN(TOK_CONTINUE),  TOKEN(TOK_NEW),       TOKEN(TOK_ON),
    TOKEN(TOK_EXTERNAL),  TOKEN(TOK_SWITCH),    TOKEN(TOK_CASE),
    TOKEN(TOK_DEFAULT)};
#undef TOKEN

// One token as text: single characters as themselves, valued tokens as
// kind:value, every other token by its symbol.
std::string describe(int code) {
  std::string value;
  switch (code) {
    case TOK_IDENTIFIER:
    case TOK_STRINGCONST:
      // The value is read from yylval at once, because the next yylex call may overwrite it. For
      // names and strings it is an index into C's name table, not the text itself.
      value = (code == TOK_IDENTIFIER ? "id:" : "str:") +
              std::string(C->names.text[yylval.name]);
      return value;
    case TOK_INTCONST: return "int:" + std::to_string(yylval.intconst);
    case TOK_BOOLCONST: return "bool:" + std::to_string(yylval.intconst);
    case TOK_FLOATCONST: {
      // The %g format keeps six significant digits, so the text fits in 32 bytes, but close
      // doubles look alike. Exact values are compared separately, in
      // FloatValuesAreTheNearestDouble.
      char text[32];
      std::snprintf(text, sizeof text, "float:%g", yylval.floatconst);
      return text;
    }
  }
  if (code < 256) return std::string(1, static_cast<char>(code));
  auto name = kTokenNames.find(code);
  // A code that is not in the table still gets a text, such as #300, so a comparison fails with a
  // readable message.
  return name != kTokenNames.end() ? name->second : "#" + std::to_string(code);
}

// GoogleTest builds a new fixture for each test, so host and lines start empty there. C is not a
// member: what it holds is dropped by FinalCleanup, which TearDown runs and which the loops over
// failing inputs also call between cases.
class Scanner : public testing::Test {
 protected:
  TestHost host;
  std::vector<int32_t> lines; // lineno as each token was returned

  // Runs while host still exists, so blocks handed back during the cleanup are still counted. A
  // block left open fails whichever test just ran.
  void TearDown() override {
    FinalCleanup();
    EXPECT_EQ(host.openBlocks, 0);
  }

  // Scan to the end of input (or the first error), as a compile does.
  Tokens scan(const std::string &source) {
    Tokens tokens;
    lines.clear();
    // Only errors and lines start over here. host.loaded and host.closes keep growing from scan to
    // scan within one test, and some tests below count on the sum.
    host.errors.clear();
    // The length is passed along with the bytes, so a zero byte in the source is input like any
    // other and does not end it.
    ScannerBegin(C, reinterpret_cast<const unsigned char *>(source.data()),
                 static_cast<int32_t>(source.size()), "test");
    C->lineno = 1;
    // yylex returns 0 at the end of input and also after an error, so a failed scan shows up as a
    // shorter token list. Callers must check host.errors to tell the two apart.
    while (int code = yylex(&yylval, &yylloc, C)) {
      tokens.push_back(describe(code));
      lines.push_back(C->lineno);
    }
    // Reached after an error too, so that every ScannerBegin is paired with a ScannerEnd before
    // the next scan.
    ScannerEnd(C);
    return tokens;
  }

  // Checks that scanning stopped with exactly one error.
  void expectError(const std::string &message, int32_t line) {
    // The whole list is compared, so a second error, another message or another line fails. C's
    // own count must agree with what the host was told.
    EXPECT_EQ(host.errors, (std::vector<Diagnostic>{{line, message}}));
    EXPECT_EQ(C->errors, 1);
  }
};

// An input that must scan without any error, and the texts describe() gives for its tokens. Tests
// of failing input use tables of their own.
struct Case {
  std::string source;
  Tokens tokens;
};

TEST_F(Scanner, KeywordsAndTheirTokens) {
  // The semicolons after break and continue belong to those tokens, so no ";" is expected. short
  // shares TOK_LONG with long, and true and false arrive as one kind of token with the value 1 or
  // 0.
  EXPECT_EQ(scan("if else while for switch case default return break; "
                 "continue; function method on external var global const "
                 "new null bool int long short byte string float double "
                 "membuffer stdcall cdecl thiscall true false"),
            (Tokens{"TOK_IF", "TOK_ELSE", "TOK_WHILE", "TOK_FOR", "TOK_SWITCH", "TOK_CASE", "TOK_DEFAULT",
                    "TOK_RETURN", "TOK_BREAK", "TOK_CONTINUE", "TOK_FUNCTION", "TOK_METHOD", "TOK_ON", "TOK_EXTERNAL",
                    "TOK_VAR", "TOK_GLOBAL", "TOK_CONST", "TOK_NEW", "TOK_NULL", "TOK_BOOL", "TOK_INT",
                    "TOK_LONG", "TOK_LONG", "TOK_BYTE", "TOK_STRING", "TOK_FLOAT", "TOK_DOUBLE", "TOK_MEMBUFFER",
                    "TOK_STDCALL", "TOK_CDECL", "TOK_THISCALL", "bool:1", "bool:0"}));
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(Scanner, OperatorsAndPunctuation) {
  EXPECT_EQ(scan("&& || == != === !== >= <= = > < ! + - * / % { } ; ( ) , "
                 ". [ ] :"),
            (Tokens{"TOK_AND", "TOK_OR", "TOK_EQUALS", "TOK_NEQUALS", "TOK_STRICTEQUALS", "TOK_STRICTNEQUALS", "TOK_GEQUALS",
                    "TOK_LEQUALS", "=", ">", "<", "!", "+", "-", "*", "/", "%", "{",
                    "}", ";", "(", ")", ",", ".", "[", "]", ":"}));
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(Scanner, LongestMatchAndKeywordsAgainstIdentifiers) {
  // break and continue are keywords only with the semicolon directly behind them; otherwise they
  // are plain identifiers. Operators take the longest match, so "!===" splits into "!==" and "=".
  // An @ may stand inside or at the end of an identifier.
  const Case cases[] = {
      {"break;", {"TOK_BREAK"}},
      {"break ;", {"id:break", ";"}},
      {"break", {"id:break"}},
      {"continue;x", {"TOK_CONTINUE", "id:x"}},
      {"continue ;", {"id:continue", ";"}},
      {"breaks;", {"id:breaks", ";"}},
      {"If TRUE Null this integer ifx on@x true1 shorts",
       {"id:If", "id:TRUE", "id:Null", "id:this", "id:integer", "id:ifx",
        "id:on@x", "id:true1", "id:shorts"}},
      {"a@b x@ _ _9@_", {"id:a@b", "id:x@", "id:_", "id:_9@_"}},
      {"!===", {"TOK_STRICTNEQUALS", "="}},
      {"====", {"TOK_STRICTEQUALS", "="}},
      {"x++ --y", {"id:x", "+", "+", "-", "-", "id:y"}},
      {"*/", {"*", "/"}},
      {"a/b", {"id:a", "/", "id:b"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scan(c.source), c.tokens) << c.source;
    EXPECT_TRUE(host.errors.empty()) << c.source;
  }
}

TEST_F(Scanner, Numbers) {
  // Each leading zero of an integer is a token of its own, so "007" gives 0, 0, 7, but a point
  // behind the digits makes them one float, as in "007.5". There is no exponent or hex form. For
  // the wrapped values, 99999999999 - 23 * 4294967296 = 1215752191.
  const Case cases[] = {
      {"0 7 42", {"int:0", "int:7", "int:42"}},
      {"007", {"int:0", "int:0", "int:7"}},
      {"000", {"int:0", "int:0", "int:0"}},
      {"0100;", {"int:0", "int:100", ";"}},
      {"00.5", {"float:0.5"}},
      {"007.5", {"float:7.5"}},
      {".5", {".", "int:5"}},
      {"1.", {"float:1"}},
      {"1.5.3", {"float:1.5", ".", "int:3"}},
      {"1e5", {"int:1", "id:e5"}},
      {"0x10", {"int:0", "id:x10"}},
      {"-3", {"-", "int:3"}},
      {"2147483647", {"int:2147483647"}},
      // Beyond 2^31-1 the value wraps modulo 2^32.
      {"2147483648", {"int:-2147483648"}},
      {"4294967295", {"int:-1"}},
      {"4294967296", {"int:0"}},
      {"99999999999", {"int:1215752191"}},
      {"0099999999999", {"int:0", "int:0", "int:1215752191"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scan(c.source), c.tokens) << c.source;
    EXPECT_TRUE(host.errors.empty()) << c.source;
  }
}

TEST_F(Scanner, FloatValuesAreTheNearestDouble) {
  // These three probe the ends of the range: 319 zeros and a 1 make 1e-320, which only a subnormal
  // can hold; 1e400 overflows to infinity; 1e-401 is too small even for a subnormal and becomes 0.
  const std::string tinyDigits = "0." + std::string(319, '0') + "1";
  const std::string hugeDigits = "1" + std::string(400, '0') + ".";
  const std::string zeroDigits = "0." + std::string(400, '0') + "1";
  const struct {
    std::string source;
    double value;
  } cases[] = {
      {"0.1", 0.1},
      {"3.14159265358979323846264338327950288", 3.14159265358979323846},
      {"123456789012345678901234567890.5", 123456789012345678901234567890.5},
      {"9007199254740993.", 9007199254740992.0}, // ties to even
      // Just above the tie, by a digit far behind the point: rounds up.
      {"9007199254740993." + std::string(300, '0') + "1", 9007199254740994.0},
      {tinyDigits, 1e-320},                      // subnormal
      {zeroDigits, 0.0},
      {hugeDigits, HUGE_VAL},
  };
  for (const auto &c : cases) {
    std::string source = c.source;
    ScannerBegin(C, reinterpret_cast<const unsigned char *>(source.data()),
                 static_cast<int32_t>(source.size()), "test");
    // An assertion that stops the test, since yylval.floatconst means nothing if another token
    // came back.
    ASSERT_EQ(yylex(&yylval, &yylloc, C), TOK_FLOATCONST) << source;
    EXPECT_EQ(yylval.floatconst, c.value) << source;
    // The end of input must follow directly, which shows that the whole digit string was taken as
    // one number.
    EXPECT_EQ(yylex(&yylval, &yylloc, C), 0);
    ScannerEnd(C);
  }
}

TEST_F(Scanner, StringLiterals) {
  // The escape character is ~, not the backslash: ~n is a newline, ~~ a tilde and ~" a quote,
  // while an unknown pair such as ~t keeps both characters. A backslash is ordinary, so "\" is a
  // complete literal. Sources with a zero byte are built with an explicit length, or they would be
  // cut off there.
  const Case cases[] = {
      {R"("plain" "")", {"str:plain", "str:"}},
      {R"("a~nb")", {"str:a\nb"}},
      {R"("~~" "~"" "a~"b")", {"str:~", "str:\"", "str:a\"b"}},
      {R"("~t" "~~~n" "~~n")", {"str:~t", "str:~\n", "str:~n"}},
      {R"("a\nb" "\")", {"str:a\\nb", "str:\\"}},
      {"\"a\rb\"", {"str:a\rb"}},
      {"\"\xC3\xA9\" /* \xC3\xA9 */", {"str:\xC3\xA9"}},
      {"\"if // /* #include\"", {"str:if // /* #include"}},
      // A zero byte is stored and ends the value; scanning goes on after
      // the closing quote.
      {std::string("\"a\0b\" x", 7), {"str:a", "id:x"}},
      {std::string("\"a~n\0b\"", 7), {"str:a\n"}},
      // A zero byte right before 0xFF, in both kinds of literal.
      {std::string("\"a\0\xFF\" x", 7), {"str:a", "id:x"}},
      {std::string("\"~n\0\xFF\"", 6), {"str:\n"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scan(c.source), c.tokens) << c.source;
    EXPECT_TRUE(host.errors.empty()) << c.source;
  }
}

TEST_F(Scanner, StringLengthLimitCountsDecodedCharacters) {
  const std::string full(4096, 'a');
  // 8192 source characters that decode to 4096, so a limit applied to the raw text would refuse
  // them.
  const std::string escapes = [] {
    std::string s;
    for (int i = 0; i < 4096; i++) s += "~n";
    return s;
  }();
  // The cases sit on both sides of 4096 decoded characters, with the escape placed first or last,
  // so that every way of storing a character meets the limit.
  const struct {
    std::string body;
    bool fits;
  } cases[] = {
      {full, true},
      {full + "a", false},
      {escapes, true},
      {escapes + "~~", false},
      {full.substr(1) + "~n", true},
      {full + "~n", false},
      {"~n" + full.substr(1), true},
      {"~n" + full, false},
  };
  for (const auto &c : cases) {
    Tokens tokens = scan("\"" + c.body + "\" x");
    if (c.fits) {
      ASSERT_EQ(tokens.size(), 2u);
      // Four characters for the "str:" prefix of describe() and 4096 for the value, so nothing was
      // cut off.
      EXPECT_EQ(tokens[0].size(), 4u + 4096u);
      EXPECT_EQ(tokens[1], "id:x");
      EXPECT_TRUE(host.errors.empty());
    } else {
      EXPECT_TRUE(tokens.empty());
      expectError("String constant too long", 1);
    }
    FinalCleanup();
  }
}

TEST_F(Scanner, CommentsAndDirectivesProduceNoTokens) {
  const Case cases[] = {
      {"/* a /* b */ c */ x", {"id:x"}},
      {"/* a // */ b */ x\n*/ y", {"id:y"}},
      {"/***/ x /* **/ y /* * / */ z", {"id:x", "id:y", "id:z"}},
      {"/*/ still open */ x", {"id:x"}},
      {"x = 1; // note */", {"id:x", "=", "int:1", ";"}},
      {"// \xFF\x01\r\n x", {"id:x"}},
      {std::string("/* \0 \xFF \r */ x", 13), {"id:x"}},
      {std::string("/* \0\xFF */ x", 10), {"id:x"}},
      {std::string("// \0\xFF\n x", 8), {"id:x"}},
      {"#region Init\nx\n#endregion tail\ny", {"id:x", "id:y"}},
      {"#regionXYZ x\n#endregion", {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scan(c.source), c.tokens) << c.source;
    EXPECT_TRUE(host.errors.empty()) << c.source;
  }
}

TEST_F(Scanner, LineNumbers) {
  EXPECT_EQ(scan("a\nb\r\nc /* x\n y */ d // z\n e\n#region\n"
                 "#endregion\r\n\"s\"\t\n\n f"),
            (Tokens{"id:a", "id:b", "id:c", "id:d", "id:e", "str:s",
                    "id:f"}));
  EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 3, 4, 5, 8, 10}));
}

TEST_F(Scanner, InvalidCharacters) {
  // A lone \r is refused although \r\n is accepted, and so are directives that are unknown or cut
  // short.
  const std::string invalid[] = {
      "&", "|", "~", "$", "?", "^", "\\", "`", "'", "#", "@",
      "\r", "\f", "\v", "\x01", "\x1F", "\x7F", "\x80", "\xC3\xA9", "\xFF",
      std::string(1, '\0'), std::string("\0\xFF", 2), "#define", "#inc",
      "#regio", "#endregio",
  };
  for (const std::string &bad : invalid) {
    EXPECT_EQ(scan("x\n" + bad + "y z"), (Tokens{"id:x"})) << bad;
    expectError("Invalid character", 2);
    FinalCleanup();
  }
}

TEST_F(Scanner, ScannerErrors) {
  // An unclosed comment is reported on the line where the input ends, 3 in the first case, but an
  // unterminated string on the line that breaks it off, before the newline is counted.
  const struct {
    std::string source;
    Tokens tokens;
    std::string message;
    int32_t line;
  } cases[] = {
      {"x /* open\n/* */\n", {"id:x"}, "Unclosed comment.", 3},
      {"x\n\"abc\ny\"", {"id:x"}, "Unterminated string constant", 2},
      {"\"ab~\r\n\"", {}, "Unterminated string constant", 1},
      {"x \"abc", {"id:x"}, "Unterminated string constant", 1},
      {"\"a~n~", {}, "Unterminated string constant", 1},
      {"#include <util.inc>", {}, "Include filename expected", 1},
      {"#include\r\n\"util.inc\"", {}, "Include filename expected", 1},
      {"#include\n\"util.inc\"", {}, "Include filename expected", 1},
      {"#include \"util.inc\n\"", {}, "Include filename expected", 1},
      {"#includeutil", {}, "Include filename expected", 1},
      {"x\n#include  ", {"id:x"}, "Include filename expected", 2},
  };
  for (const auto &c : cases) {
    // Errors must reach the host through its callback alone, so anything printed while scanning
    // fails the case.
    testing::internal::CaptureStdout();
    EXPECT_EQ(scan(c.source), c.tokens) << c.source;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.source;
    expectError(c.message, c.line);
    // A malformed directive has to be refused before the host is asked for a file.
    EXPECT_TRUE(host.loaded.empty()) << c.source;
    FinalCleanup();
  }
}

TEST_F(Scanner, NextScanStartsClean) {
  // The parser may stop before the scanner runs out of owed tokens.
  const std::string zeros = "000";
  ScannerBegin(C, reinterpret_cast<const unsigned char *>(zeros.data()), 3,
               "test");
  // Only the first of three zeros is taken. If the other two survived ScannerEnd, the next scan
  // would begin with int:0 instead of id:x.
  EXPECT_EQ(yylex(&yylval, &yylloc, C), TOK_INTCONST);
  ScannerEnd(C);
  EXPECT_EQ(scan("x"), (Tokens{"id:x"}));
}

TEST_F(Scanner, IncludeSplicesTheFileInPlace) {
  host.files["util.inc"] = "x\ny #include\t\"two.inc\" w";
  // The byte-order mark has to be skipped at the start of an included file, as its bytes would
  // otherwise be invalid characters.
  host.files["two.inc"] = "\xEF\xBB\xBFz";
  EXPECT_EQ(scan("a #include  \"util.inc\" b\nc"),
            (Tokens{"id:a", "id:x", "id:y", "id:z", "id:w", "id:b", "id:c"}));
  // Tokens from an include carry the line of the outermost #include. y is on the second line of
  // util.inc and still reports 1; only the newline before c counts.
  EXPECT_EQ(lines, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(host.loaded, (std::vector<std::string>{"util.inc", "two.inc"}));
  EXPECT_EQ(host.closes, 2);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(Scanner, IncludedFileBoundaries) {
  // A comment, a string or a directive never runs on into the includer.
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"/* open", "Unclosed comment."},
      {"\"open", "Unterminated string constant"},
      {"#include", "Include filename expected"},
      {"x\n&", "Invalid character"},
  };
  for (const auto &c : cases) {
    host.files["bad.inc"] = c.file;
    scan("a\nb\n#include \"bad.inc\" */ \"\nc");
    expectError(c.message, 3);
    EXPECT_EQ(host.openBlocks, 0) << c.file;
    FinalCleanup();
  }
}

TEST_F(Scanner, TwentyLevelsNestAndTheTwentyFirstIsRefused) {
  for (int i = 1; i <= 21; i++)
    host.files["f" + std::to_string(i)] =
        "#include \"f" + std::to_string(i + 1) + "\"";
  // Ends the chain at the twentieth file. f21 stays in the host's files, so its refusal below can
  // only come from the depth limit and not from a failed load.
  host.files["f20"] = "z";
  EXPECT_EQ(scan("#include \"f1\""), (Tokens{"id:z"}));
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(host.closes, 20);

  host.files["f20"] = "z #include \"f21\"";
  EXPECT_EQ(scan("\n#include \"f1\""), (Tokens{"id:z"}));
  expectError("Includes nested too deeply (20)", 2);
  // Twenty loads from each of the two scans. f21 is not among them, so the depth is checked before
  // the host is asked.
  EXPECT_EQ(host.loaded.size(), 40u);
  EXPECT_EQ(host.closes, 40);
}

TEST_F(Scanner, SelfIncludeStopsAtTheDepthLimit) {
  host.files["self.inc"] = "#include \"self.inc\"";
  scan("#include \"self.inc\"");
  expectError("Includes nested too deeply (20)", 1);
  // The outer source does not count as a level: the file is loaded twenty times and the
  // twenty-first request is refused.
  EXPECT_EQ(host.loaded, std::vector<std::string>(20, "self.inc"));
  EXPECT_EQ(host.closes, 20);
}

TEST_F(Scanner, IncludeThatCannotBeLoaded) {
  const struct {
    std::string source;
    std::string message;
  } cases[] = {
      {"#include \"nope.inc\"", "Error opening include file nope.inc"},
      {"#include \"\"", "Error opening include file "},
      {"#include \"a b\\c\"", "Error opening include file a b\\c"},
      {std::string("#include \"a\0\xFF\"", 14), "Error opening include file a"},
  };
  // An empty file is a successful load that yields no tokens, and must not be taken for a missing
  // one.
  host.files["ok.inc"] = "";
  for (const auto &c : cases) {
    EXPECT_TRUE(scan("#include \"ok.inc\"\n" + c.source + " x").empty());
    expectError(c.message, 2);
    FinalCleanup();
  }
  // Without a load callback, even the file that opened in every case above gives the ordinary
  // error for a missing include.
  callbacks.LoadFile = nullptr;
  EXPECT_TRUE(scan("#include \"ok.inc\"").empty());
  expectError("Error opening include file ok.inc", 1);
  // One close for ok.inc in each of the four cases; neither the failed includes nor the last scan
  // has a block to hand back.
  EXPECT_EQ(host.closes, 4);
}

TEST_F(Scanner, StoppingInsideAnIncludeHandsEveryBlockBack) {
  // As when the parser stops at a syntax error in an included file.
  host.files["one.inc"] = "#include \"two.inc\"";
  host.files["two.inc"] = "x y";
  const std::string source = "#include \"one.inc\"";
  ScannerBegin(C, reinterpret_cast<const unsigned char *>(source.data()),
               static_cast<int32_t>(source.size()), "test");
  // Stops at x, two includes deep and with y unread, so both files are still open when ScannerEnd
  // is called.
  ASSERT_EQ(yylex(&yylval, &yylloc, C), TOK_IDENTIFIER);
  ScannerEnd(C);
  // Checked before TearDown, so it is ScannerEnd and not FinalCleanup that must have handed both
  // blocks back.
  EXPECT_EQ(host.closes, 2);
  EXPECT_EQ(host.openBlocks, 0);
}

} // namespace
