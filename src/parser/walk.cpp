/* walk.cpp: the stack that every walk shares. */
#include "parser/walk.h"

void ReleaseWalkStack(Compiler *C) { std::vector<uint32_t>().swap(C->walkStack); }
