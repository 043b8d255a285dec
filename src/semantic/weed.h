/* weed.h: context checks and the two tree rewrites before the symbol
** passes. */
#ifndef ORVEL_WEED_H
#define ORVEL_WEED_H

#include "parser/tree.h"

void weedSCRIPTCOLLECTION(Compiler *C, NodeId root);

#endif
