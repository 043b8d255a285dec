/* walk.cpp: the spine stack that every walk over a long chain shares. */
#include "parser/walk.h"

std::vector<void *> spineStack;

void ReleaseSpineStack() { std::vector<void *>().swap(spineStack); }
