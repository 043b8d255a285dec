/* memory.cpp: allocation that never returns null.
**
** A compile makes millions of small records that all live until its end.
** Malloc cuts them from large chunks and ReleaseAll gives the chunks back
** at once; Free of one block does nothing. Sanitizer builds keep plain
** malloc and free, so that a leak or a double free of one block is still
** caught. */
#include "memory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void OutOfMemory(uint64_t size) {
  std::fprintf(stderr, "Malloc(%d) failed.\n", static_cast<int>(size));
  std::fflush(stderr);
  std::abort();
}

static void *orAbort(void *p, uint32_t size) {
  if (p == nullptr) OutOfMemory(size);
  return p;
}

/* gcc tells of AddressSanitizer with a macro, clang with a feature test. */
#if defined(__SANITIZE_ADDRESS__)
#define PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAIN_MALLOC 1
#endif
#endif

#if defined(PLAIN_MALLOC)

const bool FreeReleases = true;

void *Malloc(uint32_t size) {
  return orAbort(std::malloc(size ? size : 1), size);
}

void Free(void *block) { std::free(block); }

void ReleaseAll() {}

#else

const bool FreeReleases = false;

/* Records hold pointers, 32-bit integers and doubles: 8 bytes of alignment
** serve them all. A block of more than BIG bytes gets a chunk of its own,
** so that no chunk loses more than BIG bytes at its end. */
enum : size_t { ALIGN = 8, CHUNK = size_t(2) << 20, BIG = CHUNK / 32 };

struct Chunk {
  Chunk *next;
  size_t pad; /* keeps the bytes after the header 16-byte aligned */
};

enum : size_t { ROOM = CHUNK - sizeof(Chunk) };

/* The first chunk stays from one compile to the next: a host compiling
** small scripts over and over does not get and return a chunk each time. */
static Chunk *chunks = nullptr; /* newest first */
static Chunk *kept = nullptr;
static char *next = nullptr; /* the free part of the newest chunk */
static char *end = nullptr;

/* A full chunk is one aligned large page where the system gives them on
** request: the passes walk trees of hundreds of megabytes, and with small
** pages nearly every record they visit misses the address cache. */
static void *chunkBlock(size_t bytes, uint32_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes == CHUNK) {
    void *p = orAbort(std::aligned_alloc(CHUNK, CHUNK), size);
    madvise(p, CHUNK, MADV_HUGEPAGE); /* only advice: failure is harmless */
    return p;
  }
#endif
  return orAbort(std::malloc(bytes), size);
}

/* A chunk with room for `bytes` after its header. */
static char *newChunk(size_t bytes, uint32_t size) {
  Chunk *c = static_cast<Chunk *>(chunkBlock(sizeof(Chunk) + bytes, size));
  c->next = chunks;
  chunks = c;
  return reinterpret_cast<char *>(c + 1);
}

void *Malloc(uint32_t size) {
  size_t n = (size + ALIGN - 1) & ~size_t(ALIGN - 1);
  if (n == 0) n = ALIGN; /* every block has an address of its own */
  if (n > BIG) return newChunk(n, size);
  if (static_cast<size_t>(end - next) < n) {
    next = newChunk(ROOM, size);
    end = next + ROOM;
    if (kept == nullptr) kept = chunks;
  }
  char *p = next;
  next += n;
  return p;
}

void Free(void *) {}

void ReleaseAll() {
  /* A block bigger than BIG may have come before the kept chunk. */
  for (Chunk *c = chunks, *n; c; c = n) {
    n = c->next;
    if (c != kept) std::free(c);
  }
  chunks = kept;
  next = end = nullptr;
  if (kept) {
    kept->next = nullptr;
    next = reinterpret_cast<char *>(kept + 1);
    end = next + ROOM;
  }
}

#endif
