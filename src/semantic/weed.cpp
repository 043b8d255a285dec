/* weed.cpp: weeding. (stub) */
#include "semantic/weed.h"

void weedSCRIPTCOLLECTION(SCRIPTCOLLECTION *) {}
