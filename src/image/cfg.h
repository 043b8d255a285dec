/* cfg.h: the control-flow graphs of an image, as Graphviz dot text, for
** orvel-dis --dot and the playground. */
#ifndef ORVEL_IMAGE_CFG_H
#define ORVEL_IMAGE_CFG_H

#include <string>

#include "image/image.h"
#include "image/verify.h"

/* One cluster per unit (the top-level code, each function, method and
** handler) of basic blocks, each with its instructions as the listing
** shows them and the stack height at its entry; edges for jumps, branches,
** switch tests and loop exits. `verified` is what VerifyCode gave for
** `image` (which must have come from a successful ReadImage): a fault
** draws its edge, or its block, in red with the message. */
std::string ControlFlowDot(const Image &image, const Verification &verified);

#endif
