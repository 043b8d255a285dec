/* image.h: reads and checks a compiled script image. Shared by orvel-dis
** and the tests, which compare instruction lists instead of hex. */
#ifndef ORVEL_IMAGE_H
#define ORVEL_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImageInstruction {
  uint32_t offset;   /* absolute offset of the operation code */
  int32_t opcode;    /* 0..46 */
  uint32_t operand;  /* DWORD operand; 0 if none */
  double number;     /* PUSH_DOUBLE operand */
  std::string text;  /* PUSH_STRING operand, without the terminator */
};
struct ImageEntry { uint32_t entry; std::string name; };
struct ImageExternal {
  std::string library, function;
  uint32_t call_type, return_type;
  std::vector<uint32_t> param_types;
};
struct Image {
  uint32_t magic, version, code_start, function_table, symbol_table,
      event_table, external_table, method_table;
  std::string source_name;
  std::vector<ImageInstruction> code;
  std::vector<ImageEntry> functions, events, methods; /* in file order */
  std::vector<std::string> symbols;                   /* by index */
  std::vector<ImageExternal> externals;               /* in file order */
};

/* Reads and checks the whole image; on any malformation returns false and
** sets `error` to "offset N: what is wrong". Never reads outside
** [data, data + size). */
bool ReadImage(const unsigned char *data, size_t size, Image &image,
               std::string &error);

/* One line per instruction: the mnemonic, then a space and the operand if
** there is one ("JUMP 132", "PUSH_STRING \"m\"", "RETURN"). */
std::vector<std::string> CodeText(const Image &image);

/* Shortest of %.15g, %.16g and %.17g that reads back as the same value. */
std::string DoubleText(double value);

#endif
