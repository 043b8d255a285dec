/* walk.cpp: the spine stack that every walk over a long chain shares. */
#include "parser/walk.h"

void ReleaseSpineStack(Compiler *C) {
  std::vector<void *>().swap(C->spineStack);
}
