/* disassembly.h: the readable disassembly of a checked image, as orvel-dis
** prints it. */
#ifndef ORVEL_IMAGE_DISASSEMBLY_H
#define ORVEL_IMAGE_DISASSEMBLY_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image/image.h"

/* The header, the code with lines folded into a column, then the five
** tables. `image` must have come from a successful ReadImage. With
** `heights` (one per instruction, -1 for none, as the verifier gives them)
** a column shows the stack height before each instruction. */
/* With `note`, each instruction's row comes after the text note gives
** for its offset (nothing when empty): the source beside the code. */
using SourceNote = std::function<std::string(uint32_t offset)>;
std::string DisassembleImage(const Image &image,
                             const std::vector<int64_t> *heights = nullptr,
                             const SourceNote *note = nullptr);

/* Each instruction as a listing row shows it, without offset and line:
** "JUMP            132  ; function f", "RETURN". */
std::vector<std::string> InstructionTexts(const Image &image);

/* What starts at each entry offset: "function f", "method m", "on \"go\"";
** and all that start at one, joined by ", ". */
std::multimap<uint32_t, std::string> EntryNames(const Image &image);
std::string EntriesAt(const std::multimap<uint32_t, std::string> &names,
                      uint32_t offset);

/* The text between double quotes, with \" \\ \n \r \t and \xHH (exactly two
** hex digits) for every byte outside printable ASCII. */
std::string QuoteText(const std::string &text);

#endif
