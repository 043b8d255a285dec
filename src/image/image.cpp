/* image.cpp: the image reader. Every read goes through a Cursor bounded by
** the end of its section, so a malformed image can only fail a check, never
** make us read past the file. */
#include "image/image.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/format.h"
#include "format/instructions.h"

namespace {

// Decodes a compiled image into an Image and stops with an error text at the first thing wrong.
// The header gives the section bounds, then the code and the five tables are decoded, each within
// its own bounds. References are checked last, since a jump may lead forward and the symbols stand
// after the code. The Take functions advance a Cursor and return false when bytes run out; their
// callers report that through Fail, whose false result they pass on. DoubleText and CodeText turn
// decoded values back into text.
struct Cursor {
  const unsigned char *data;
  uint32_t pos, end; /* end never exceeds the file size */
};

// Puts the bytes together low byte first, so the result depends on neither the host's byte order
// nor alignment: 02 01 00 00 gives 258. It checks no bound; the caller must have made sure of four
// bytes.
uint32_t DWORDAt(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool TakeDWORD(Cursor &c, uint32_t &value) {
  // pos never passes end, so the subtraction cannot wrap, while pos + 4 could near the top of the
  // range. A failed read leaves the cursor where it was.
  if (c.end - c.pos < 4) return false;
  value = DWORDAt(c.data + c.pos);
  c.pos += 4;
  return true;
}

bool TakeDouble(Cursor &c, double &value) {
  if (c.end - c.pos < 8) return false;
  uint64_t bits = static_cast<uint64_t>(DWORDAt(c.data + c.pos)) |
                  static_cast<uint64_t>(DWORDAt(c.data + c.pos + 4)) << 32;
  // Copying the bits keeps the value exact and avoids the aliasing rules that a pointer cast would
  // break.
  std::memcpy(&value, &bits, sizeof value);
  c.pos += 8;
  return true;
}

bool TakeString(Cursor &c, std::string &text) {
  if (c.pos == c.end) return false;
  // The search ends with the section, so a string without its zero byte fails instead of running
  // on into the next section.
  const void *zero = std::memchr(c.data + c.pos, 0, c.end - c.pos);
  if (zero == nullptr) return false;
  const unsigned char *stop = static_cast<const unsigned char *>(zero);
  text.assign(reinterpret_cast<const char *>(c.data + c.pos),
              static_cast<size_t>(stop - (c.data + c.pos)));
  // The zero byte is passed over but is not part of the text: "go" moves pos by 3.
  c.pos += static_cast<uint32_t>(text.size() + 1);
  return true;
}

/* Decimal text by snprintf: std::to_string would leave a global name of
** the C++ library's in the orvel library, which exports only its own. */
std::string Decimal(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

// The attribute has the compiler check the arguments from the fourth on against the format, the
// third. It needs this separate declaration because gcc does not accept it there on a definition.
bool Fail(std::string &error, uint32_t offset, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

bool Fail(std::string &error, uint32_t offset, const char *format, ...) {
  // A longer message is cut to 511 characters, never written past the buffer.
  char what[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  char where[24];
  std::snprintf(where, sizeof where, "offset %" PRIu32 ": ", offset);
  error = where + std::string(what);
  return false;
}

/* Names of the six offset words of the header, in file order. */
const char *const sectionName[] = {"code",         "function table",
                                   "symbol table", "event table",
                                   "external table", "method table"};

/* What follows a section, for messages about its end. */
const char *Next(int section) {
  // Indexed like sectionName, by the section numbers 0 to 5 that the readers below use; both
  // arrays must keep the same order.
  static const char *const next[] = {
      "the function table", "the symbol table", "the event table",
      "the external table", "the method table", "the end of the file"};
  return next[section];
}

bool ReadHeader(const unsigned char *data, uint32_t size, Image &image,
                std::string &error) {
  // Every fixed read of the header below relies on this test.
  if (size < HEADER_SIZE)
    return Fail(error, 0, "the file has %" PRIu32
                " bytes, too few for the 32-byte header", size);
  image.magic = DWORDAt(data);
  if (image.magic != IMAGE_MAGIC)
    return Fail(error, 0, "wrong magic 0x%08" PRIX32 ", expected 0xDEC0ADDE",
                image.magic);
  image.version = DWORDAt(data + 4);
  if (image.version != IMAGE_VERSION)
    return Fail(error, 4, "wrong version %" PRIu32 ", expected 258",
                image.version);
  // In file order, so that field[i], sectionName[i] and the word at 8 + 4 * i belong together: i =
  // 2 is the symbol table, at 16.
  uint32_t *field[] = {&image.code_start,     &image.function_table,
                       &image.symbol_table,   &image.event_table,
                       &image.external_table, &image.method_table};
  uint32_t previous = HEADER_SIZE; /* where the source name starts */
  for (int i = 0; i < 6; i++) {
    uint32_t at = HEADER_code_start + 4 * i, value = DWORDAt(data + at);
    if (value > size)
      return Fail(error, at, "%s offset %" PRIu32
                  " is outside the file of %" PRIu32 " bytes",
                  sectionName[i], value, size);
    // Offsets must rise strictly, so no end - start can wrap and no section before the last is
    // empty. A method table exactly at the file size passes here but fails later, when its count
    // cannot be read.
    if (value <= previous)
      return Fail(error, at, "%s offset %" PRIu32 " is not after the %s at %"
                  PRIu32, sectionName[i], value,
                  i == 0 ? "source name" : sectionName[i - 1], previous);
    *field[i] = value;
    previous = value;
  }
  Cursor c{data, HEADER_SIZE, image.code_start};
  if (!TakeString(c, image.source_name))
    return Fail(error, HEADER_SIZE, "source name runs past the code at %"
                PRIu32, image.code_start);
  // The name and its zero byte must fill the gap exactly: with the code at 40, the name has seven
  // characters. Padding is refused.
  if (c.pos != c.end)
    return Fail(error, c.pos, "%" PRIu32 " stray byte%s between the source"
                " name and the code at %" PRIu32, c.end - c.pos,
                c.end - c.pos == 1 ? "" : "s", c.end);
  return true;
}

bool ReadInstruction(Cursor &c, Image &image, std::string &error) {
  // The offset is noted before the cursor moves, because messages, jump targets and table entries
  // all refer to the start of the instruction.
  ImageInstruction ins{c.pos, 0, 0, 0.0, std::string()};
  uint32_t code;
  if (!TakeDWORD(c, code))
    return Fail(error, ins.offset, "instruction runs past the end of the code"
                " at %" PRIu32, c.end);
  // The range test must come first, as the second test indexes the table with code. After both,
  // each opcode in image.code can index instructionInfo and has a name.
  if (code >= OPCODE_COUNT || instructionInfo[code].name == nullptr)
    return Fail(error, ins.offset, "unknown operation code %" PRIu32, code);
  ins.opcode = static_cast<int32_t>(code);
  bool whole = true;
  switch (instructionInfo[code].operand) {
    case OPERAND_none: break;
    case OPERAND_symbol:
    case OPERAND_offset:
    // All three kinds are stored as the raw word; whoever prints an OPERAND_integer has to cast it
    // to signed.
    case OPERAND_integer: whole = TakeDWORD(c, ins.operand); break;
    case OPERAND_double: whole = TakeDouble(c, ins.number); break;
    case OPERAND_string: whole = TakeString(c, ins.text); break;
  }
  if (!whole)
    return Fail(error, ins.offset, "%s runs past the end of the code at %"
                PRIu32, instructionInfo[code].name, c.end);
  image.code.push_back(std::move(ins));
  return true;
}

/* Where each table entry's offset word stands, for messages about it. */
struct EntrySites {
  // Each list runs parallel to the table of the same name in Image: functions[i] is the file
  // offset of the entry image.functions[i].
  std::vector<uint32_t> functions, events, methods;
};

bool TableEnd(const Cursor &c, int section, std::string &error) {
  // A table has to end exactly where the next section starts, so a count that is too small is
  // noticed by the bytes it leaves over.
  if (c.pos == c.end) return true;
  uint32_t left = c.end - c.pos;
  return Fail(error, c.pos, "%s leaves %" PRIu32 " trailing byte%s before %s"
              " at %" PRIu32, sectionName[section], left, left == 1 ? "" : "s",
              Next(section), c.end);
}

// Always returns false. The offset reported is where the broken entry starts, not where the bytes
// ran out.
bool RunsPast(const Cursor &c, uint32_t at, int section, std::string &error) {
  return Fail(error, at, "%s runs past its end at %" PRIu32,
              sectionName[section], c.end);
}

/* Function, event and method tables: count, then entry and name pairs. */
bool ReadEntries(Cursor c, int section, std::vector<ImageEntry> &entries,
                 std::vector<uint32_t> &sites, std::string &error) {
  uint32_t count;
  if (!TakeDWORD(c, count)) return RunsPast(c, c.pos, section, error);
  // No memory is reserved from count: a count of four billion in a short table just fails at the
  // first entry that does not fit.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = c.pos;
    ImageEntry e;
    if (!TakeDWORD(c, e.entry) || !TakeString(c, e.name))
      return RunsPast(c, at, section, error);
    entries.push_back(std::move(e));
    // Pushed together with the entry, which keeps both lists equally long for CheckEntries.
    sites.push_back(at);
  }
  return TableEnd(c, section, error);
}

bool ReadSymbols(Cursor c, Image &image, std::string &error) {
  const int section = 2;
  uint32_t count;
  if (!TakeDWORD(c, count)) return RunsPast(c, c.pos, section, error);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = c.pos, index;
    std::string name;
    if (!TakeDWORD(c, index) || !TakeString(c, name))
      return RunsPast(c, at, section, error);
    // Indexes must run 0, 1, 2 without a gap. That makes the position in image.symbols the index
    // itself, so an operand can look its symbol up directly.
    if (index != i)
      return Fail(error, at, "symbol %" PRIu32 " carries the index %" PRIu32,
                  i, index);
    image.symbols.push_back(std::move(name));
  }
  return TableEnd(c, section, error);
}

bool ReadExternals(Cursor c, Image &image, std::string &error) {
  const int section = 4;
  uint32_t count;
  if (!TakeDWORD(c, count)) return RunsPast(c, c.pos, section, error);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = c.pos, n;
    ImageExternal e;
    // The chain reads the fields in file order and stops at the first that fails. The last test
    // divides because n * 4 could wrap: 0x40000001 would come out as 4. It must precede the
    // resize, so that n cannot ask for more words than the section holds.
    if (!TakeString(c, e.library) || !TakeString(c, e.function) ||
        !TakeDWORD(c, e.call_type) || !TakeDWORD(c, e.return_type) ||
        !TakeDWORD(c, n) || (c.end - c.pos) / 4 < n)
      return RunsPast(c, at, section, error);
    e.param_types.resize(n);
    // The result can be ignored, since the test above has made sure of n words. Type codes are
    // stored whether known or not.
    for (uint32_t &type : e.param_types) TakeDWORD(c, type);
    image.externals.push_back(std::move(e));
  }
  return TableEnd(c, section, error);
}

/* Which code offsets start an instruction: one bit per code byte, so that
** every check below costs a lookup. */
struct Starts {
  // bits[k] stands for the code offset from + k: with the code at 40, an instruction at 48 sets
  // bits[8].
  uint32_t from;
  std::vector<bool> bits;
  explicit Starts(const Image &image)
      : from(image.code_start), bits(image.function_table - image.code_start) {
    for (const ImageInstruction &ins : image.code) bits[ins.offset - from] = true;
  }
  bool has(uint32_t offset) const {
    // False for an offset before the code, past it or inside an instruction. The two comparisons
    // must precede the lookup to keep it within bits.
    return offset >= from && offset - from < bits.size() && bits[offset - from];
  }
};

bool CheckOperands(const Image &image, const Starts &starts,
                   std::string &error) {
  for (const ImageInstruction &ins : image.code) {
    const InstructionInfo &info = instructionInfo[ins.opcode];
    if (info.operand == OPERAND_offset && !starts.has(ins.operand))
      return Fail(error, ins.offset, "%s target %" PRIu32
                  " is not the start of an instruction", info.name,
                  ins.operand);
    // With an empty symbol table this refuses every index, 0 included.
    if (info.operand == OPERAND_symbol && ins.operand >= image.symbols.size())
      return Fail(error, ins.offset, "%s symbol index %" PRIu32
                  " is out of range (%u symbols)", info.name, ins.operand,
                  static_cast<unsigned>(image.symbols.size()));
  }
  return true;
}

bool CheckEntries(const Starts &starts, const std::vector<ImageEntry> &entries,
                  const std::vector<uint32_t> &sites, const char *what,
                  std::string &error) {
  // entries and sites must be equally long; the site only serves to point the message at the table
  // entry rather than at the code.
  for (size_t i = 0; i < entries.size(); i++)
    if (!starts.has(entries[i].entry))
      return Fail(error, sites[i], "%s entry %" PRIu32
                  " is not the start of an instruction", what,
                  entries[i].entry);
  return true;
}

}  // namespace

bool ReadImage(const unsigned char *data, size_t size, Image &image,
               std::string &error) {
  // Whatever the Image held before is dropped. After a failure it may be partly filled, so it is
  // usable only when the result is true.
  image = Image();
  if (size > UINT32_MAX)
    return Fail(error, 0, "the file is too large for 32-bit offsets");
  uint32_t length = static_cast<uint32_t>(size);
  if (!ReadHeader(data, length, image, error)) return false;
  Cursor code{data, image.code_start, image.function_table};
  // Each instruction takes at least four bytes and fails if it would cross the end, so the loop
  // finishes exactly at function_table.
  while (code.pos < code.end)
    if (!ReadInstruction(code, image, error)) return false;
  EntrySites sites;
  if (!ReadEntries({data, image.function_table, image.symbol_table}, 1,
                   image.functions, sites.functions, error) ||
      !ReadSymbols({data, image.symbol_table, image.event_table}, image,
                   error) ||
      !ReadEntries({data, image.event_table, image.external_table}, 3,
                   image.events, sites.events, error) ||
      !ReadExternals({data, image.external_table, image.method_table}, image,
                     error) ||
      !ReadEntries({data, image.method_table, length}, 5, image.methods,
                   sites.methods, error))
    return false;
  Starts starts(image);
  return CheckOperands(image, starts, error) &&
         CheckEntries(starts, image.functions, sites.functions, "function",
                      error) &&
         CheckEntries(starts, image.events, sites.events, "event", error) &&
         CheckEntries(starts, image.methods, sites.methods, "method", error);
}

std::string DoubleText(double value) {
  char text[32];
  // Keeps the first text that reads back as the same double. 0.1 passes with 15 digits, while 0.1
  // + 0.2 fails with 15 and 16 and becomes 0.30000000000000004 below; 17 digits are enough for
  // every finite double.
  for (int digits = 15; digits < 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) return text;
  }
  // A NaN also ends up here, since it compares unequal even to itself.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::vector<std::string> CodeText(const Image &image) {
  std::vector<std::string> lines;
  lines.reserve(image.code.size());
  for (const ImageInstruction &ins : image.code) {
    const InstructionInfo &info = instructionInfo[ins.opcode];
    std::string line = info.name;
    switch (info.operand) {
      case OPERAND_none: break;
      case OPERAND_symbol:
      // Decimal takes 64 bits, so an offset above 2147483647 stays positive, while the integer
      // kind below goes through int32_t to regain its sign.
      case OPERAND_offset: line += " " + Decimal(ins.operand); break;
      case OPERAND_integer:
        line += " " + Decimal(static_cast<int32_t>(ins.operand));
        break;
      case OPERAND_double: line += " " + DoubleText(ins.number); break;
      // The bytes go in unchanged between the quotes, whereas the disassembly escapes them with
      // QuoteText.
      case OPERAND_string: line += " \"" + ins.text + "\""; break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
