/* image_fixtures.h: compiled images written out field by field from the
** file format's tables, and the little-endian writer that builds more. */
#ifndef ORVEL_IMAGE_FIXTURES_H
#define ORVEL_IMAGE_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/* Appends image fields little-endian. */
struct ImageBytes {
  std::vector<unsigned char> bytes;
  ImageBytes &dw(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back((v >> (8 * i)) & 0xff);
    return *this;
  }
  ImageBytes &dbl(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return dw(static_cast<uint32_t>(bits)).dw(static_cast<uint32_t>(bits >> 32));
  }
  ImageBytes &str(const char *s) {
    bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
};

/* Overwrites the field at `at` little-endian. */
inline void PutDW(std::vector<unsigned char> &bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) bytes[at + i] = (v >> (8 * i)) & 0xff;
}

/* An empty script compiled under `name`: the 32-byte header, the name,
** LINE 1 and RETURN, and five empty tables, each a count of 0. For
** demo.script the code starts at 44 and the tables at 56, 60, 64, 68 and
** 72: 76 bytes. */
inline std::vector<unsigned char> EmptyImage(const std::string &name =
                                                 "demo.script") {
  const uint32_t code = 32 + static_cast<uint32_t>(name.size()) + 1;
  ImageBytes b;
  b.dw(0xDEC0ADDE).dw(258).dw(code);
  for (uint32_t table = 0; table < 5; table++) b.dw(code + 12 + 4 * table);
  b.str(name.c_str());
  b.dw(43).dw(1);  // LINE 1
  b.dw(2);         // RETURN
  for (int table = 0; table < 5; table++) b.dw(0);
  return b.bytes;
}

/* `var a = 1; function f(x) { return x; } on "go" { a = f(2); }` on one
** line, compiled as demo.script. */
inline std::vector<unsigned char> DemoImage() {
  return {
      0xde, 0xad, 0xc0, 0xde,  //  0 magic
      0x02, 0x01, 0x00, 0x00,  //  4 version 258
      44, 0, 0, 0,             //  8 code_start
      184, 0, 0, 0,            // 12 function_table
      194, 0, 0, 0,            // 16 symbol_table
      210, 0, 0, 0,            // 20 event_table
      221, 0, 0, 0,            // 24 external_table
      225, 0, 0, 0,            // 28 method_table
      'd', 'e', 'm', 'o', '.', 's', 'c', 'r', 'i', 'p', 't', 0,  // 32
      43, 0, 0, 0, 1, 0, 0, 0,    //  44 LINE 1
      0, 0, 0, 0, 0, 0, 0, 0,     //  52 DECLARE_LOCAL 0
      15, 0, 0, 0, 1, 0, 0, 0,    //  60 PUSH_INT 1
      13, 0, 0, 0, 0, 0, 0, 0,    //  68 STORE_VAR 0
      25, 0, 0, 0, 132, 0, 0, 0,  //  76 JUMP 132
      7, 0, 0, 0,                 //  84 ENTER
      8, 0, 0, 0, 1, 0, 0, 0,     //  88 FORMAL_COUNT 1
      0, 0, 0, 0, 1, 0, 0, 0,     //  96 DECLARE_LOCAL 1
      13, 0, 0, 0, 1, 0, 0, 0,    // 104 STORE_VAR 1
      11, 0, 0, 0, 1, 0, 0, 0,    // 112 LOAD_VAR 1
      2, 0, 0, 0,                 // 120 RETURN
      19, 0, 0, 0,                // 124 PUSH_NULL
      2, 0, 0, 0,                 // 128 RETURN
      25, 0, 0, 0, 180, 0, 0, 0,  // 132 JUMP 180
      7, 0, 0, 0,                 // 140 ENTER
      15, 0, 0, 0, 2, 0, 0, 0,    // 144 PUSH_INT 2
      15, 0, 0, 0, 1, 0, 0, 0,    // 152 PUSH_INT 1
      4, 0, 0, 0, 84, 0, 0, 0,    // 160 CALL_SCRIPT 84
      13, 0, 0, 0, 0, 0, 0, 0,    // 168 STORE_VAR 0
      3, 0, 0, 0,                 // 176 EVENT_EXIT
      2, 0, 0, 0,                 // 180 RETURN
      1, 0, 0, 0,                 // 184 functions: 1
      84, 0, 0, 0, 'f', 0,        // 188 f at 84
      2, 0, 0, 0,                 // 194 symbols: 2
      0, 0, 0, 0, 'a', 0,         // 198 0 a
      1, 0, 0, 0, 'x', 0,         // 204 1 x
      1, 0, 0, 0,                 // 210 events: 1
      140, 0, 0, 0, 'g', 'o', 0,  // 214 go at 140
      0, 0, 0, 0,                 // 221 externals: none
      0, 0, 0, 0,                 // 225 methods: none
  };
}

/* Source name "t", one method m, two externals, a double, a string with a
** quote and a line break, and a negative integer. */
inline std::vector<unsigned char> ExternalImage() {
  ImageBytes b;
  b.dw(0xDEC0ADDE).dw(258).dw(34).dw(115).dw(119).dw(129).dw(133).dw(185);
  b.str("t");                  //  32
  b.dw(43).dw(3);              //  34 LINE 3
  b.dw(17).dbl(0.1);           //  42 PUSH_DOUBLE 0.1
  b.dw(18).str("a\"b\n");      //  54 PUSH_STRING
  b.dw(10);                    //  63 DISCARD
  b.dw(25).dw(95);             //  67 JUMP 95
  b.dw(7);                     //  75 ENTER (method m)
  b.dw(8).dw(0);               //  79 FORMAL_COUNT 0
  b.dw(19);                    //  87 PUSH_NULL
  b.dw(2);                     //  91 RETURN
  b.dw(15).dw(0xFFFFFFFDu);    //  95 PUSH_INT -3
  b.dw(6).dw(0);               // 103 CALL_EXTERNAL 0
  b.dw(2);                     // 111 RETURN
  b.dw(0);                     // 115 functions: none
  b.dw(1).dw(0).str("g");      // 119 symbols: 0 g
  b.dw(0);                     // 129 events: none
  b.dw(2);                     // 133 externals: 2
  b.str("k.lib").str("f").dw(1).dw(2).dw(2).dw(4).dw(1);  // 137
  b.str("k.lib").str("g").dw(0).dw(0).dw(0);              // 165
  b.dw(1).dw(75).str("m");     // 185 methods: m at 75
  return b.bytes;              // 195 bytes
}

#endif
