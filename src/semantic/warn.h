/* warn.h: the warnings that need the resolved tree. */
#ifndef ORVEL_WARN_H
#define ORVEL_WARN_H

#include "parser/tree.h"

/* Reports statements with no effect or never reached, calls with another
** number of arguments than their script function declares, and locals
** never read. Changes nothing. */
void warnSCRIPTCOLLECTION(Compiler *C, NodeId root);

#endif
