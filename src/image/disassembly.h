/* disassembly.h: the readable disassembly of a checked image, as orvel-dis
** prints it. */
#ifndef ORVEL_IMAGE_DISASSEMBLY_H
#define ORVEL_IMAGE_DISASSEMBLY_H

#include <string>

#include "image/image.h"

/* The header, the code with lines folded into a column, then the five
** tables. `image` must have come from a successful ReadImage. */
std::string DisassembleImage(const Image &image);

/* The text between double quotes, with \" \\ \n \r \t and \xHH (exactly two
** hex digits) for every byte outside printable ASCII. */
std::string QuoteText(const std::string &text);

#endif
