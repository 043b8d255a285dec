/* dis_fuzz.cpp: the image reader, the listing and the control-flow graph
** on arbitrary bytes. A rejected image must say where it went wrong; an
** accepted one must list and draw without touching anything the reader did
** not check, and a graph of one that does not verify shows the fault. */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/cfg.h"
#include "image/image.h"
#include "image/disassembly.h"
#include "image/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Image image;
  std::string error;
  if (!ReadImage(data, size, image, error)) {
    if (error.compare(0, 7, "offset ") != 0) std::abort();
    return 0;
  }
  if (DisassembleImage(image).empty() || CodeText(image).size() != image.code.size())
    std::abort();
  Verification verified;
  bool ok = VerifyCode(image, verified);
  if (!ok && ControlFlowDot(image, verified).find("color=red") ==
                 std::string::npos)
    std::abort();
  return 0;
}
