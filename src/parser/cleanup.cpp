/* cleanup.cpp: release of the tree. (stub) */
#include "parser/cleanup.h"

#include <cstdlib>

void cleanupSCRIPTCOLLECTION(SCRIPTCOLLECTION *s) { std::free(s); }
