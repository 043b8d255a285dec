/* symbol.cpp: the symbol passes. (stub) */
#include "semantic/symbol.h"

void symSCRIPTCOLLECTION(SCRIPTCOLLECTION *) {}
