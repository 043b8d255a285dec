/* memory.h: allocation that never returns null. */
#ifndef ORVEL_MEMORY_H
#define ORVEL_MEMORY_H

#include <cstdint>

void *Malloc(uint32_t size);

#endif
