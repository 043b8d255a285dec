/* verify.h: the verifier's own interface, for orvel-dis and the tests: the
** fault and warnings as text, and the stack height before each instruction.
** include/orvel/verify.h is the C function built on it. */
#ifndef ORVEL_IMAGE_VERIFY_H
#define ORVEL_IMAGE_VERIFY_H

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

struct Verification {
  std::string why; /* "offset N: ..." for the first fault; empty if none */
  /* The offset N of the fault and, for one on the way from there to
  ** another instruction (a jump out of its unit, paths that meet unlike),
  ** that instruction's offset; -1 when there is none. */
  int64_t fault = -1, fault_to = -1;
  std::vector<std::string> warnings; /* argument counts that differ */
  /* Per instruction of image.code: the stack height before it, counted
  ** from the start of its function, handler or the top-level code; -1
  ** where no path reaches (or the walk stopped at the fault). */
  std::vector<int64_t> heights;
};

/* Walks every path of an image that ReadImage accepted; true when it
** verifies. */
bool VerifyCode(const Image &image, Verification &result);

#endif
