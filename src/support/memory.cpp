/* memory.cpp: allocation that never returns null.
**
** A compile makes millions of small records that all live until its end.
** Malloc cuts them from large chunks and ReleaseAll gives the chunks back
** at once; Free of one block gives nothing back. Builds with
** AddressSanitizer run the same arena and tell the sanitizer which bytes
** are in use: the unused room of a chunk, a red zone in front of every
** block, every block given to Free and everything ReleaseAll takes back
** are poisoned, so that an overrun or a use after release still stops the
** program. */
#include "memory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/asan.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

/* A host that set a new handler has said what running out of memory
** does in its process; it may end the process its own way. */
void OutOfMemory(uint64_t size) {
  if (std::new_handler handler = std::get_new_handler()) handler();
  std::fprintf(stderr, "Malloc(%d) failed.\n", static_cast<int>(size));
  std::fflush(stderr);
  std::abort();
}

static void *orAbort(void *p, uint32_t size) {
  if (p == nullptr) OutOfMemory(size);
  return p;
}

#if defined(ORVEL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

/* Records hold pointers, 32-bit integers and doubles: 8 bytes of alignment
** serve them all. A block of more than BIG bytes gets a chunk of its own,
** so that no chunk loses more than BIG bytes at its end. */
enum : size_t { ALIGN = 8, CHUNK = size_t(2) << 20, BIG = CHUNK / 32 };

struct Chunk {
  Chunk *next;
  Chunk *prev; /* and with next keeps what follows 16-byte aligned */
};

/* A stream's first chunk is small and in small pages: an empty or small
** script is over before it needs more, and the first touch of a large page
** zeroes all 2 MB of it. It still takes any block of at most BIG. */
enum : size_t { ROOM = CHUNK - sizeof(Chunk), FIRST_ROOM = BIG + 4096 };

#if defined(ORVEL_ASAN)

/* In front of every block, one poisoned word holds the block's size, or
** RELEASED once Free has had it. */
enum : size_t { ZONE = ALIGN };
static const uint64_t RELEASED = ~uint64_t(0);

static void poison(void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }

__attribute__((no_sanitize_address)) static uint64_t *zoneOf(void *block) {
  return static_cast<uint64_t *>(block) - 1;
}

__attribute__((no_sanitize_address)) static void *openBlock(char *at,
                                                            uint32_t size) {
  *reinterpret_cast<uint64_t *>(at) = size;
  ASAN_UNPOISON_MEMORY_REGION(at + ZONE, size);
  return at + ZONE;
}

/* A block given back twice is a fault of the caller: stop as the
** sanitizer would. */
__attribute__((no_sanitize_address)) static void closeBlock(void *block) {
  uint64_t *zone = zoneOf(block);
  if (*zone == RELEASED) {
    std::fprintf(stderr, "Free(%p): block released twice\n", block);
    std::abort();
  }
  poison(block, static_cast<size_t>(*zone));
  *zone = RELEASED;
}

#else

enum : size_t { ZONE = 0 };
static void poison(void *, size_t) {}
static void *openBlock(char *at, uint32_t) { return at; }
static void closeBlock(void *) {}

#endif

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

static void link(Arena *a, Chunk *c) {
  c->next = a->chunks;
  c->prev = nullptr;
  if (a->chunks) a->chunks->prev = c;
  a->chunks = c;
}

static void unlink(Arena *a, Chunk *c) {
  if (c->prev)
    c->prev->next = c->next;
  else
    a->chunks = c->next;
  if (c->next) c->next->prev = c->prev;
}

/* A chunk with `bytes` of poisoned room after its header. */
static char *newChunk(Arena *a, size_t bytes, uint32_t size) {
  Chunk *c = static_cast<Chunk *>(chunkBlock(sizeof(Chunk) + bytes, size));
  link(a, c);
  poison(c + 1, bytes);
  return reinterpret_cast<char *>(c + 1);
}

/* A block's room in its chunk. */
static size_t roomFor(uint32_t size) {
  size_t n = (size + ALIGN - 1) & ~size_t(ALIGN - 1);
  if (n == 0) n = ALIGN; /* every block has an address of its own */
  return n + ZONE;
}

static void *cut(Arena *a, ArenaStream *s, uint32_t size) {
  size_t n = roomFor(size);
  a->live++;
  if (n > BIG) return openBlock(newChunk(a, n, size), size);
  if (static_cast<size_t>(s->end - s->next) < n) {
    s->room = s->kept == nullptr ? FIRST_ROOM : ROOM;
    s->next = newChunk(a, s->room, size);
    s->end = s->next + s->room;
    s->kept = a->chunks;
  }
  char *p = s->next;
  s->next += n;
  return openBlock(p, size);
}

void *Malloc(Arena *a, uint32_t size) { return cut(a, &a->streams[0], size); }

void *MallocApart(Arena *a, uint32_t size) {
  return cut(a, &a->streams[1], size);
}

void Free(Arena *a, void *block) {
  if (block == nullptr) return;
  closeBlock(block);
  a->live--;
}

void FreeSized(Arena *a, void *block, uint32_t size) {
  if (block == nullptr) return;
  Free(a, block);
  if (roomFor(size) <= BIG) return;
  Chunk *c = reinterpret_cast<Chunk *>(static_cast<char *>(block) - ZONE) - 1;
  unlink(a, c);
  std::free(c); /* the sanitizer poisons it as freed */
}

void ReleaseAll(Arena *a) {
  /* A block bigger than BIG may have come before a kept chunk. */
  for (Chunk *c = a->chunks, *n; c; c = n) {
    n = c->next;
    if (c != a->streams[0].kept && c != a->streams[1].kept)
      std::free(c); /* the sanitizer poisons it as freed */
  }
  a->chunks = nullptr;
  a->live = 0;
  for (ArenaStream &s : a->streams) {
    s.next = s.end = nullptr;
    if (Chunk *k = s.kept) {
      link(a, k);
      s.next = reinterpret_cast<char *>(k + 1);
      s.end = s.next + s.room;
      poison(s.next, s.room);
    }
  }
}

void FreeArena(Arena *a) {
  for (ArenaStream &s : a->streams) s.kept = nullptr;
  ReleaseAll(a);
}

uint64_t LiveBlocks(const Arena *a) { return a->live; }
