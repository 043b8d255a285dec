/* disassembly.cpp: the disassembly of an image. Offsets are decimal like
** every offset the compiler's messages and the tables use. */
#include "image/disassembly.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "format/instructions.h"
#include "format/types.h"

namespace {

// Turns a decoded image into listing text: the header fields, then one row for an instruction,
// then the tables. The helpers append to one shared string, so the order of calls is the order of
// the output. EntryNames maps code offsets to names once per pass, and both the labels above rows
// and the notes after offset operands come from that map. InstructionTexts gives the mnemonic and
// operand of each instruction, and ListCode adds the offset, line and stack columns around them.
// Nothing here checks opcodes or symbol indices, so the image must already have been read
// successfully.
std::string Number(uint32_t value) { return std::to_string(value); }

/* Names the source gave as identifiers stay bare; anything else an image
** may hold is quoted so that it cannot garble the listing. */
std::string ShowName(const std::string &name) {
  // An empty name or one with a leading digit is quoted too: on_init stays bare, while 2x shows as
  // "2x" in quotes.
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (unsigned char c : name)
    plain = plain && (c == '_' || (c >= 'a' && c <= 'z') ||
                      (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  return plain ? name : QuoteText(name);
}

std::string CallTypeText(uint32_t code) {
  // The bound must match the length of callTypeName. A number past it still prints: 3 gives
  // "call_type 3".
  return code < 3 ? callTypeName[code] : "call_type " + Number(code);
}

std::string TypeText(uint32_t code) {
  // Eight is the length of typeName, so 2 gives "long" and 8 gives "type 8". Both must grow
  // together.
  return code < 8 ? typeName[code] : "type " + Number(code);
}

std::string Entries(size_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

void ListHeader(const Image &image, std::string &out) {
  char magic[16];
  std::snprintf(magic, sizeof magic, "0x%08" PRIX32, image.magic);
  const std::pair<const char *, std::string> fields[] = {
      {"magic", magic},
      {"version", Number(image.version)},
      {"code_start", Number(image.code_start)},
      {"function_table", Number(image.function_table)},
      {"symbol_table", Number(image.symbol_table)},
      {"event_table", Number(image.event_table)},
      {"external_table", Number(image.external_table)},
      {"method_table", Number(image.method_table)},
      {"source_name", QuoteText(image.source_name)},
  };
  for (const auto &f : fields) {
    char name[24];
    // The longest field names have 14 characters, so a width of 16 leaves at least two blanks
    // before the value.
    std::snprintf(name, sizeof name, "%-16s", f.first);
    out += name + f.second + "\n";
  }
}

std::string OperandText(const Image &image, const ImageInstruction &ins,
                        const std::multimap<uint32_t, std::string> &names) {
  switch (instructionInfo[ins.opcode].operand) {
    case OPERAND_none: return "";
    case OPERAND_symbol:
      // The operand indexes the symbol table directly and must be below its size.
      return Number(ins.operand) + "  ; " +
             ShowName(image.symbols[ins.operand]);
    // A target where units start also names them, as in "120  ; function f"; other targets show
    // the bare number.
    case OPERAND_offset: {
      std::string entered = EntriesAt(names, ins.operand);
      return Number(ins.operand) + (entered.empty() ? "" : "  ; " + entered);
    }
    case OPERAND_integer:
      // The operand is stored unsigned; the cast brings negatives back, so 4294967295 prints as
      // -1.
      return std::to_string(static_cast<int32_t>(ins.operand));
    case OPERAND_double: return DoubleText(ins.number);
    case OPERAND_string: return QuoteText(ins.text);
  }
  return "";
}

void ListLabels(const std::multimap<uint32_t, std::string> &names,
                uint32_t offset, bool stack, std::string &out) {
  auto range = names.equal_range(offset);
  // The indent puts a label over the instruction column: 6 + 2 + 4 + 2 = 14 characters, and 7 more
  // with the stack column. A change to the widths in ListRow must be made here too.
  for (auto it = range.first; it != range.second; ++it)
    out += std::string(stack ? 21 : 14, ' ') + it->second + ":\n";
}

// A null height leaves the stack column out; an empty string keeps the column but leaves it blank,
// so the instructions stay aligned.
void ListRow(const ImageInstruction &ins, const std::string &line,
             const std::string *height, const std::string &text,
             std::string &out) {
  char head[48];
  std::snprintf(head, sizeof head, "%6" PRIu32 "  %4s  ", ins.offset,
                line.c_str());
  std::string row = head;
  if (height) {
    std::snprintf(head, sizeof head, "%5s  ", height->c_str());
    row += head;
  }
  out += row + text + "\n";
}

/* A LINE shows as the line column of the instruction after it. It keeps
** a row of its own when that cannot be read right: when another LINE or
** the end follows, or when an entry point lies between the two. */
void ListCode(const Image &image, const std::vector<int64_t> *heights,
              const SourceNote *note, std::string &out) {
  std::multimap<uint32_t, std::string> names = EntryNames(image);
  std::vector<std::string> texts = InstructionTexts(image);
  out += heights ? "offset  line  stack  instruction\n"
                 : "offset  line  instruction\n";
  const std::vector<ImageInstruction> &code = image.code;
  for (size_t i = 0; i < code.size(); i++) {
    // Labels and the note are taken at the LINE's own offset, before i may move on to the
    // instruction it is folded into.
    ListLabels(names, code[i].offset, heights != nullptr, out);
    if (note) out += (*note)(code[i].offset);
    std::string line;
    if (code[i].opcode == LINE) {
      line = std::to_string(static_cast<int32_t>(code[i].operand));
      if (i + 1 < code.size() && code[i + 1].opcode != LINE &&
          names.count(code[i + 1].offset) == 0)
        i++;
    }
    std::string height;
    // heights runs parallel to the code, one element an instruction. A negative one means no known
    // height and prints blank.
    if (heights && (*heights)[i] >= 0) height = std::to_string((*heights)[i]);
    ListRow(code[i], line, heights ? &height : nullptr, texts[i], out);
  }
}

void ListEntries(const char *title, const std::vector<ImageEntry> &entries,
                 bool quoted, std::string &out) {
  out += std::string(title) + ": " + Entries(entries.size()) + "\n";
  for (const ImageEntry &e : entries) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "  entry %6" PRIu32 "  ", e.entry);
    out += entry + (quoted ? QuoteText(e.name) : ShowName(e.name)) + "\n";
  }
}

void ListTables(const Image &image, std::string &out) {
  ListEntries("function table", image.functions, false, out);
  out += "symbol table: " + Entries(image.symbols.size()) + "\n";
  for (size_t i = 0; i < image.symbols.size(); i++) {
    char index[32];
    std::snprintf(index, sizeof index, "  index %6zu  ", i);
    out += index + ShowName(image.symbols[i]) + "\n";
  }
  ListEntries("event table", image.events, true, out);
  out += "external table: " + Entries(image.externals.size()) + "\n";
  for (const ImageExternal &e : image.externals) {
    std::string params;
    // Call type 0, return type 2 and parameter types 2 and 4 give "stdcall long f(long, string)";
    // no parameters give "f()".
    for (uint32_t type : e.param_types)
      params += (params.empty() ? "" : ", ") + TypeText(type);
    out += "  " + QuoteText(e.library) + " " + CallTypeText(e.call_type) +
           " " + TypeText(e.return_type) + " " + ShowName(e.function) + "(" +
           params + ")\n";
  }
  ListEntries("method table", image.methods, false, out);
}

}  // namespace

// A multimap, since several entries may share an offset. Names at one offset keep the order of
// insertion: functions, methods, then events.
std::multimap<uint32_t, std::string> EntryNames(const Image &image) {
  std::multimap<uint32_t, std::string> names;
  for (const ImageEntry &e : image.functions)
    names.emplace(e.entry, "function " + ShowName(e.name));
  for (const ImageEntry &e : image.methods)
    names.emplace(e.entry, "method " + ShowName(e.name));
  for (const ImageEntry &e : image.events)
    names.emplace(e.entry, "on " + QuoteText(e.name));
  return names;
}

// Returns an empty string when nothing starts at the offset; OperandText relies on that to leave
// out its "; " note.
std::string EntriesAt(const std::multimap<uint32_t, std::string> &names,
                      uint32_t offset) {
  std::string text;
  auto range = names.equal_range(offset);
  for (auto it = range.first; it != range.second; ++it)
    text += (text.empty() ? "" : ", ") + it->second;
  return text;
}

// The result has one text for each instruction, in order, so callers index it with the same index
// as image.code.
std::vector<std::string> InstructionTexts(const Image &image) {
  std::multimap<uint32_t, std::string> names = EntryNames(image);
  std::vector<std::string> texts;
  texts.reserve(image.code.size());
  for (const ImageInstruction &ins : image.code) {
    std::string operand = OperandText(image, ins, names);
    char mnemonic[24];
    std::snprintf(mnemonic, sizeof mnemonic, "%-16s",
                  instructionInfo[ins.opcode].name);
    // Only a mnemonic with an operand is padded, so rows without one carry no trailing blanks.
    texts.push_back(operand.empty() ? instructionInfo[ins.opcode].name
                                    : mnemonic + operand);
  }
  return texts;
}

std::string QuoteText(const std::string &text) {
  std::string out = "\"";
  // The bytes must be unsigned: a negative char would widen to an int such as FFFFFFE9 in the hex
  // format, instead of E9. UTF-8 text is escaped byte by byte, so the bytes C3 A9 show as
  // \xC3\xA9.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        }
    }
  }
  return out + "\"";
}

// Both pointers may be null: without heights there is no stack column, without note no extra text.
// What the note returns goes in unchanged above the row, so it must bring its own line end.
std::string DisassembleImage(const Image &image,
                             const std::vector<int64_t> *heights,
                             const SourceNote *note) {
  std::string out;
  ListHeader(image, out);
  out += "\n";
  ListCode(image, heights, note, out);
  out += "\n";
  ListTables(image, out);
  return out;
}
