#include "memory.h"

#include <cstdio>
#include <cstdlib>

void *Malloc(uint32_t size) {
  void *p = std::malloc(size ? size : 1);
  if (p == nullptr) {
    std::fprintf(stderr, "Malloc(%d) failed.\n", static_cast<int>(size));
    std::fflush(stderr);
    std::abort();
  }
  return p;
}
