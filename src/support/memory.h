/* memory.h: allocation that never returns null. Every block from Malloc
** lives in its compile's arena until ReleaseAll, which FinalCleanup calls
** at the end of every compile; Free marks one block as done with (a
** sanitised build then stops the program at any later use of it) but
** gives nothing back. */
#ifndef ORVEL_MEMORY_H
#define ORVEL_MEMORY_H

#include <cstddef>
#include <cstdint>

struct Chunk;

/* Blocks are cut from one of two streams, each with its own chunk. The
** chunk a stream cuts from last stays from one compile to the next: a host
** compiling scripts over and over does not get, zero and return a chunk
** each time. */
struct ArenaStream {
  char *next; /* the free part of the stream's chunk */
  char *end;
  Chunk *kept; /* the chunk cut from, null before the first */
  size_t room; /* of that chunk */
};

/* All null and 0 at start. */
struct Arena {
  Chunk *chunks; /* newest first */
  uint64_t live; /* see LiveBlocks */
  ArenaStream streams[2];
};

void *Malloc(Arena *a, uint32_t size);
/* The same, from a chunk of their own: blocks that a walk visits one after
** the other, such as the records of a long chain, then lie side by side
** instead of between everything else made in between. */
void *MallocApart(Arena *a, uint32_t size);
void Free(Arena *a, void *block);
/* Free for a block whose size the caller knows: one of more than a
** chunk's share has a chunk of its own, which goes back to the system at
** once. Tables that double as they fill give back what they outgrow. */
void FreeSized(Arena *a, void *block, uint32_t size);
void ReleaseAll(Arena *a);
/* ReleaseAll, and the kept chunks too: the arena is as at start. */
void FreeArena(Arena *a);
/* What Malloc does when `size` bytes cannot be had: the host's new
** handler if it set one, else (or when it returns) one line on standard
** error, then abort. */
[[noreturn]] void OutOfMemory(uint64_t size);

/* Blocks from Malloc since the last ReleaseAll that Free has not had: what
** a release walk has left behind. */
uint64_t LiveBlocks(const Arena *a);

#endif
