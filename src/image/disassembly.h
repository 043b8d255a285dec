/* disassembly.h: the readable disassembly of a checked image, as orvel-dis
** prints it. */
#ifndef ORVEL_IMAGE_DISASSEMBLY_H
#define ORVEL_IMAGE_DISASSEMBLY_H

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

/* The header, the code with lines folded into a column, then the five
** tables. `image` must have come from a successful ReadImage. With
** `heights` (one per instruction, -1 for none, as the verifier gives them)
** a column shows the stack height before each instruction. */
std::string DisassembleImage(const Image &image,
                             const std::vector<int64_t> *heights = nullptr);

/* The text between double quotes, with \" \\ \n \r \t and \xHH (exactly two
** hex digits) for every byte outside printable ASCII. */
std::string QuoteText(const std::string &text);

#endif
