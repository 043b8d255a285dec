/* memory.h: allocation that never returns null. Every block from Malloc
** lives until Free or, at the latest, until ReleaseAll, which FinalCleanup
** calls at the end of every compile. */
#ifndef ORVEL_MEMORY_H
#define ORVEL_MEMORY_H

#include <cstdint>

void *Malloc(uint32_t size);
void Free(void *block);
void ReleaseAll();
/* What Malloc does when `size` bytes cannot be had: one line on standard
** error, then abort. */
[[noreturn]] void OutOfMemory(uint64_t size);

/* Whether Free gives a single block back; when not, walking a structure
** only to release it is wasted. */
extern const bool FreeReleases;

#endif
