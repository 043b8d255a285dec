/* dis_fuzz.cpp: the image reader and the listing on arbitrary bytes. A
** rejected image must say where it went wrong; an accepted one must list
** without touching anything the reader did not check. */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/image.h"
#include "image/disassembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Image image;
  std::string error;
  if (!ReadImage(data, size, image, error)) {
    if (error.compare(0, 7, "offset ") != 0) std::abort();
    return 0;
  }
  if (DisassembleImage(image).empty() || CodeText(image).size() != image.code.size())
    std::abort();
  return 0;
}
