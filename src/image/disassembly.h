/* disassembly.h: the readable disassembly of a checked image, as orvel-dis
** prints it. */
#ifndef ORVEL_IMAGE_DISASSEMBLY_H
#define ORVEL_IMAGE_DISASSEMBLY_H

#include <cstdint>
#include <functional>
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

/* The text between double quotes, with \" \\ \n \r \t and \xHH (exactly two
** hex digits) for every byte outside printable ASCII. */
std::string QuoteText(const std::string &text);

#endif
