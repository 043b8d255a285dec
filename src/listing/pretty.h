/* pretty.h: the source listing printed after a successful parse. */
#ifndef ORVEL_PRETTY_H
#define ORVEL_PRETTY_H

#include "parser/tree.h"

void prettySCRIPTCOLLECTION(Compiler *C, NodeId root);

#endif
