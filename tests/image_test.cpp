/* The image reader on hand-written images: every field read back, the
** instruction text, and one case for each kind of malformation. */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "image/image.h"
#include "image_fixtures.h"

namespace {

// A failed read is reported but does not stop the test, because EXPECT_TRUE is non-fatal: the
// caller still gets whatever ReadImage left in the image. Check a table's size with ASSERT_EQ
// before indexing it, as the tests below do for functions, events and externals.
Image Read(const std::vector<unsigned char> &bytes) {
  Image image;
  std::string error;
  EXPECT_TRUE(ReadImage(bytes.data(), bytes.size(), image, error)) << error;
  return image;
}

TEST(ImageReader, EmptyScript) {
  Image image = Read(EmptyImage());
  EXPECT_EQ(image.magic, 0xDEC0ADDEu);
  EXPECT_EQ(image.version, 258u);
  EXPECT_EQ(image.code_start, 44u);
  EXPECT_EQ(image.function_table, 56u);
  EXPECT_EQ(image.symbol_table, 60u);
  EXPECT_EQ(image.event_table, 64u);
  EXPECT_EQ(image.external_table, 68u);
  EXPECT_EQ(image.method_table, 72u);
  EXPECT_EQ(image.source_name, "demo.script");
  EXPECT_EQ(CodeText(image), (std::vector<std::string>{"LINE 1", "RETURN"}));
  ASSERT_EQ(image.code.size(), 2u);
  // Instruction offsets count from the start of the file, not of the code. LINE is a four-byte
  // code plus a four-byte operand, so RETURN sits at 44 + 8 = 52.
  EXPECT_EQ(image.code[1].offset, 52u);
  EXPECT_TRUE(image.functions.empty() && image.symbols.empty() &&
              image.events.empty() && image.externals.empty() &&
              image.methods.empty());
}

TEST(ImageReader, DemoScript) {
  Image image = Read(DemoImage());
  EXPECT_EQ(image.code_start, 44u);
  EXPECT_EQ(image.function_table, 184u);
  EXPECT_EQ(image.symbol_table, 194u);
  EXPECT_EQ(image.event_table, 210u);
  EXPECT_EQ(image.external_table, 221u);
  EXPECT_EQ(image.method_table, 225u);
  EXPECT_EQ(image.source_name, "demo.script");
  EXPECT_EQ(CodeText(image),
            (std::vector<std::string>{
                "LINE 1", "DECLARE_LOCAL 0", "PUSH_INT 1", "STORE_VAR 0",
                "JUMP 132", "ENTER", "FORMAL_COUNT 1", "DECLARE_LOCAL 1",
                "STORE_VAR 1", "LOAD_VAR 1", "RETURN", "PUSH_NULL", "RETURN",
                "JUMP 180", "ENTER", "PUSH_INT 2", "PUSH_INT 1",
                "CALL_SCRIPT 84", "STORE_VAR 0", "EVENT_EXIT", "RETURN"}));
  // CodeText leaves the offsets out, so they are compared separately. An instruction without an
  // operand advances by 4 and one with a DWORD operand by 8: ENTER at 84, FORMAL_COUNT at 88,
  // DECLARE_LOCAL at 96.
  std::vector<uint32_t> offsets;
  for (const ImageInstruction &ins : image.code) offsets.push_back(ins.offset);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{44, 52, 60, 68, 76, 84, 88, 96,
                                            104, 112, 120, 124, 128, 132, 140,
                                            144, 152, 160, 168, 176, 180}));
  ASSERT_EQ(image.functions.size(), 1u);
  // The entry is the offset of the function's ENTER, the same number that CALL_SCRIPT carries as
  // its target.
  EXPECT_EQ(image.functions[0].entry, 84u);
  EXPECT_EQ(image.functions[0].name, "f");
  // Symbols come back as bare names. The index stored with each one must equal its position, so
  // the position stands in for it, and STORE_VAR 1 means x.
  EXPECT_EQ(image.symbols, (std::vector<std::string>{"a", "x"}));
  ASSERT_EQ(image.events.size(), 1u);
  EXPECT_EQ(image.events[0].entry, 140u);
  EXPECT_EQ(image.events[0].name, "go");
  EXPECT_TRUE(image.externals.empty() && image.methods.empty());
}

TEST(ImageReader, OperandsExternalsAndMethods) {
  Image image = Read(ExternalImage());
  EXPECT_EQ(image.source_name, "t");
  // The text of a string operand is raw: the quote and the line break inside it are not escaped,
  // so one instruction can span two lines of output.
  EXPECT_EQ(CodeText(image),
            (std::vector<std::string>{
                "LINE 3", "PUSH_DOUBLE 0.1", "PUSH_STRING \"a\"b\n\"",
                "DISCARD", "JUMP 95", "ENTER", "FORMAL_COUNT 0", "PUSH_NULL",
                "RETURN", "PUSH_INT -3", "CALL_EXTERNAL 0", "RETURN"}));
  // Exact equality is right here, since the fixture stores the bit pattern of 0.1 and the reader
  // has no rounding to do.
  EXPECT_EQ(image.code[1].number, 0.1);
  EXPECT_EQ(image.code[2].text, "a\"b\n");
  // The operand field keeps the unsigned DWORD, 4294967293, while the instruction text above shows
  // the same bits as -3.
  EXPECT_EQ(image.code[9].operand, 0xFFFFFFFDu);
  ASSERT_EQ(image.externals.size(), 2u);
  const ImageExternal &f = image.externals[0], &g = image.externals[1];
  EXPECT_EQ(f.library, "k.lib");
  EXPECT_EQ(f.function, "f");
  EXPECT_EQ(f.call_type, 1u);
  EXPECT_EQ(f.return_type, 2u);
  // In the record the count 2 comes first and then the types 4 and 1. Only the types are kept, in
  // file order, and the vector's size replaces the count.
  EXPECT_EQ(f.param_types, (std::vector<uint32_t>{4, 1}));
  EXPECT_EQ(g.function, "g");
  EXPECT_EQ(g.call_type, 0u);
  EXPECT_EQ(g.return_type, 0u);
  EXPECT_TRUE(g.param_types.empty());
  EXPECT_TRUE(image.functions.empty());
  ASSERT_EQ(image.methods.size(), 1u);
  EXPECT_EQ(image.methods[0].entry, 75u);
  EXPECT_EQ(image.methods[0].name, "m");
}

TEST(ImageReader, DoubleTextIsShortestThatRoundTrips) {
  struct Case { double value; const char *text; };
  // The expected texts use 15 significant digits where those read back as the same double, then
  // 16, then 17. At 15 digits 9007199254740994 would become 9007199254740990, and at 16 digits 0.1
  // + 0.2 would become 0.3. The denormal shows that 15 is the starting point: 5e-324 would
  // round-trip with one digit, yet 15 are printed. Trailing zeros are dropped, and negative zero
  // keeps its sign.
  const Case cases[] = {
      {2.5, "2.5"},
      {0.1, "0.1"},
      {9007199254740994.0, "9007199254740994"},  // needs 16 digits
      {0.1 + 0.2, "0.30000000000000004"},        // needs 17
      {5e-324, "4.94065645841247e-324"},     // the smallest denormal
      {-0.0, "-0"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case &c : cases) EXPECT_EQ(DoubleText(c.value), c.text);
}

// One way to damage the demo image. `mutate` edits the bytes in place and may change their number,
// `message` is the complete expected error, and `what` only labels a failing case.
struct Malformed {
  const char *what;
  std::function<void(std::vector<unsigned char> &)> mutate;
  const char *message;
};

TEST(ImageReader, RejectsEveryKindOfMalformation) {
  using Bytes = std::vector<unsigned char>;
  // The positions are those noted beside the bytes in DemoImage, so a change to that image means
  // recomputing these cases. An error inside a table names the start of the record that failed:
  // with f's terminator overwritten at 193, the message says 188. A count that is too high fails
  // at the first record that does not fit, so even 0xFFFFFFFF events read "go" first and fail at
  // 221. Zeroing byte 40 ends the name there, leaving 41 to 43 as the 3 stray bytes.
  const Malformed cases[] = {
      {"short header", [](Bytes &b) { b.resize(20); },
       "offset 0: the file has 20 bytes, too few for the 32-byte header"},
      {"magic", [](Bytes &b) { b[0] = 0; },
       "offset 0: wrong magic 0xDEC0AD00, expected 0xDEC0ADDE"},
      {"version", [](Bytes &b) { PutDW(b, 4, 259); },
       "offset 4: wrong version 259, expected 258"},
      {"offset outside", [](Bytes &b) { PutDW(b, 28, 230); },
       "offset 28: method table offset 230 is outside the file of 229 bytes"},
      {"offsets out of order", [](Bytes &b) { PutDW(b, 16, 180); },
       "offset 16: symbol table offset 180 is not after the function table "
       "at 184"},
      {"code before the name", [](Bytes &b) { PutDW(b, 8, 32); },
       "offset 8: code offset 32 is not after the source name at 32"},
      {"name past the code", [](Bytes &b) { PutDW(b, 8, 40); },
       "offset 32: source name runs past the code at 40"},
      {"bytes after the name", [](Bytes &b) { b[40] = 0; },
       "offset 41: 3 stray bytes between the source name and the code at 44"},
      {"code ends inside an operation code", [](Bytes &b) { PutDW(b, 12, 186); },
       "offset 184: instruction runs past the end of the code at 186"},
      {"code ends inside a DWORD operand", [](Bytes &b) { PutDW(b, 180, 15); },
       "offset 180: PUSH_INT runs past the end of the code at 184"},
      {"code ends inside a double", [](Bytes &b) { PutDW(b, 180, 17); },
       "offset 180: PUSH_DOUBLE runs past the end of the code at 184"},
      {"code ends four bytes into a double", [](Bytes &b) { PutDW(b, 176, 17); },
       "offset 176: PUSH_DOUBLE runs past the end of the code at 184"},
      {"string without terminator", [](Bytes &b) { PutDW(b, 180, 18); },
       "offset 180: PUSH_STRING runs past the end of the code at 184"},
      {"unused code 14", [](Bytes &b) { PutDW(b, 124, 14); },
       "offset 124: unknown operation code 14"},
      {"code 47", [](Bytes &b) { PutDW(b, 124, 47); },
       "offset 124: unknown operation code 47"},
      {"negative code", [](Bytes &b) { PutDW(b, 124, 0xFFFFFFFFu); },
       "offset 124: unknown operation code 4294967295"},
      {"jump into an operand", [](Bytes &b) { PutDW(b, 80, 136); },
       "offset 76: JUMP target 136 is not the start of an instruction"},
      {"jump to the tables", [](Bytes &b) { PutDW(b, 80, 184); },
       "offset 76: JUMP target 184 is not the start of an instruction"},
      {"call off an instruction", [](Bytes &b) { PutDW(b, 164, 86); },
       "offset 160: CALL_SCRIPT target 86 is not the start of an instruction"},
      {"function entry", [](Bytes &b) { PutDW(b, 188, 85); },
       "offset 188: function entry 85 is not the start of an instruction"},
      {"event entry", [](Bytes &b) { PutDW(b, 214, 0); },
       "offset 214: event entry 0 is not the start of an instruction"},
      {"symbol index", [](Bytes &b) { PutDW(b, 172, 2); },
       "offset 168: STORE_VAR symbol index 2 is out of range (2 symbols)"},
      {"symbol carries another index", [](Bytes &b) { PutDW(b, 204, 5); },
       "offset 204: symbol 1 carries the index 5"},
      {"function count too high", [](Bytes &b) { PutDW(b, 184, 2); },
       "offset 194: function table runs past its end at 194"},
      {"function name unterminated", [](Bytes &b) { b[193] = 'g'; },
       "offset 188: function table runs past its end at 194"},
      {"symbol count too high", [](Bytes &b) { PutDW(b, 194, 3); },
       "offset 210: symbol table runs past its end at 210"},
      {"event count too high", [](Bytes &b) { PutDW(b, 210, 0xFFFFFFFFu); },
       "offset 221: event table runs past its end at 221"},
      {"external count too high", [](Bytes &b) { PutDW(b, 221, 1); },
       "offset 225: external table runs past its end at 225"},
      {"method count cut short", [](Bytes &b) { b.resize(227); },
       "offset 225: method table runs past its end at 227"},
      {"function table trailing bytes", [](Bytes &b) { PutDW(b, 184, 0); },
       "offset 188: function table leaves 6 trailing bytes before the symbol "
       "table at 194"},
      {"event table trailing bytes", [](Bytes &b) { PutDW(b, 210, 0); },
       "offset 214: event table leaves 7 trailing bytes before the external "
       "table at 221"},
      {"bytes after the method table", [](Bytes &b) { b.push_back(0); },
       "offset 229: method table leaves 1 trailing byte before the end of the "
       "file at 230"},
  };
  for (const Malformed &c : cases) {
    // Each case starts from a fresh image, so damage from one case cannot hide or cause the error
    // of the next.
    Bytes bytes = DemoImage();
    c.mutate(bytes);
    Image image;
    std::string error;
    EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), image, error)) << c.what;
    // Comparing the whole message also pins which check fires first when a change breaks more than
    // one rule.
    EXPECT_EQ(error, c.message) << c.what;
  }
}

TEST(ImageReader, RejectsExternalParameterCountPastTheTable) {
  std::vector<unsigned char> bytes = ExternalImage();
  // The types start at 157, so four of them end at 173, having swallowed both of g's names. The 12
  // bytes left before 185 are then read as the second external, which needs at least 14: two
  // terminators and three DWORDs.
  PutDW(bytes, 153, 4);  // f's parameter count: 2 -> 4 eats half of g
  Image image;
  std::string error;
  EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), image, error));
  EXPECT_EQ(error, "offset 173: external table runs past its end at 185");
  // Four bytes for each of 0x40000000 types is 2^32, which wraps to 0 in 32 bits and would seem to
  // fit. The failure now belongs to f's own record at 137. Image and error are reused from the
  // failed read, so the new message has to replace the old one.
  PutDW(bytes, 153, 0x40000000u);  // would overflow a byte count
  EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), image, error));
  EXPECT_EQ(error, "offset 137: external table runs past its end at 185");
}

/* Every cut-off image must fail cleanly; run under ASan this also shows
** that the reader stays inside the bytes it was given. */
TEST(ImageReader, EveryTruncationFails) {
  for (const auto &whole : {EmptyImage(), DemoImage(), ExternalImage()}) {
    // The loop stops one byte short of the full size, because the complete image is valid. At size
    // 0 the vector's data() may be null, so the reader must cope with that too.
    for (size_t size = 0; size < whole.size(); size++) {
      // The cut is copied rather than passed as a shorter length over `whole`: a read past the end
      // would otherwise land in valid memory and go unnoticed by ASan.
      std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
      Image image;
      std::string error;
      EXPECT_FALSE(ReadImage(cut.data(), cut.size(), image, error)) << size;
      // rfind with position 0 can match only at the very start, so this checks the prefix. The
      // rest of the message varies with where the cut falls.
      EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
    }
  }
}

}  // namespace
