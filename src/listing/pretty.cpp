/* pretty.cpp: the source listing. (stub) */
#include "listing/pretty.h"

void prettySCRIPTCOLLECTION(SCRIPTCOLLECTION *) {}
