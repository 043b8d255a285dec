/*
** debugmap.h: reading a debug map, for runtimes that load compiled images.
**
** `orvelc -g` writes a debug map beside the image: for every instruction
** offset the file, line and column of the token it came from (with the
** chain of #include places that led into an included file), and for every
** function, method and handler its name and the code it spans.
** docs/debug-map.md describes the bytes.
**
** This reader is the whole header: include it and call it, nothing to
** link. It allocates nothing; it reads only the bytes given, and
** OrvelDebugMapOpen checks all of them once, so that no later call can
** read outside them whatever the bytes are. The map stays the caller's and
** must outlive the OrvelDebugMap that reads it. C and C++: C99 types only.
*/
#ifndef ORVEL_DEBUGMAP_H
#define ORVEL_DEBUGMAP_H

#include <stddef.h>
#include <stdint.h>

#define ORVEL_DEBUGMAP_MAGIC 0x4D56524Fu /* the bytes "ORVM" */
#define ORVEL_DEBUGMAP_VERSION 1u
#define ORVEL_DEBUGMAP_HEADER 44u
#define ORVEL_DEBUGMAP_SOURCE 16u   /* bytes of one source record */
#define ORVEL_DEBUGMAP_RANGE 16u    /* of one range record */
#define ORVEL_DEBUGMAP_FUNCTION 28u /* of one function record */
#define ORVEL_DEBUGMAP_NONE 0xFFFFFFFFu /* the main script's parent */

/* What a function record describes. */
#define ORVEL_DEBUG_FUNCTION 0u
#define ORVEL_DEBUG_METHOD 1u
#define ORVEL_DEBUG_HANDLER 2u

/* Why OrvelDebugMapOpen refused the bytes. */
#define ORVEL_DEBUGMAP_OK 0
#define ORVEL_DEBUGMAP_TRUNCATED 1 /* shorter than its counts say, or longer */
#define ORVEL_DEBUGMAP_NOT_A_MAP 2 /* wrong magic */
#define ORVEL_DEBUGMAP_VERSION_UNKNOWN 3
#define ORVEL_DEBUGMAP_CORRUPT 4 /* a field out of range or out of order */

typedef struct OrvelDebugMap {
  const unsigned char *data;
  uint32_t size;
  uint32_t image_size;
  uint64_t image_hash;
  uint32_t code_start, code_end; /* the image's code: [start, end) */
  uint32_t source_count, range_count, function_count, string_size;
} OrvelDebugMap;

/* A place in the source: line and column 1-based, both 0 for code that no
** token produced (the image's final RETURN). `source` numbers the input
** the file was opened as: a file included twice is two sources. */
typedef struct OrvelDebugPlace {
  const char *file;
  uint32_t source;
  uint32_t line, column;
} OrvelDebugPlace;

typedef struct OrvelDebugFunction {
  const char *name; /* a handler's is its event's */
  uint32_t kind;    /* ORVEL_DEBUG_FUNCTION, _METHOD or _HANDLER */
  uint32_t entry;   /* the offset of its ENTER */
  uint32_t end;     /* past its last instruction */
  OrvelDebugPlace place; /* of its name */
} OrvelDebugFunction;

static inline uint32_t orvelDebugMapWord_(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

/* The hash a map keeps of its image: 64-bit FNV-1a over all its bytes. */
static inline uint64_t OrvelDebugMapHash(const void *image, size_t size) {
  const unsigned char *p = (const unsigned char *)image;
  uint64_t h = 0xCBF29CE484222325u;
  size_t i;
  for (i = 0; i < size; i++) {
    h ^= p[i];
    h *= 0x100000001B3u;
  }
  return h;
}

static inline const unsigned char *orvelDebugMapRecord_(const OrvelDebugMap *m,
                                                        uint32_t section,
                                                        uint32_t index) {
  uint32_t at = ORVEL_DEBUGMAP_HEADER;
  if (section > 0) at += m->source_count * ORVEL_DEBUGMAP_SOURCE;
  if (section > 1) at += m->range_count * ORVEL_DEBUGMAP_RANGE;
  if (section == 0) return m->data + at + index * ORVEL_DEBUGMAP_SOURCE;
  if (section == 1) return m->data + at + index * ORVEL_DEBUGMAP_RANGE;
  return m->data + at + index * ORVEL_DEBUGMAP_FUNCTION;
}

static inline const char *orvelDebugMapString_(const OrvelDebugMap *m,
                                               uint32_t at) {
  return (const char *)m->data + (m->size - m->string_size) + at;
}

/* A string offset names a string whose end lies in the table. */
static inline int orvelDebugMapStringOk_(const OrvelDebugMap *m, uint32_t at) {
  return at < m->string_size;
}

/* Reads and checks the header and every record of the `size` bytes at
** `data`; on success fills *m and returns ORVEL_DEBUGMAP_OK. */
static inline int OrvelDebugMapOpen(OrvelDebugMap *m, const void *data,
                                    size_t size) {
  const unsigned char *p = (const unsigned char *)data;
  uint64_t need;
  uint32_t i, last = 0;
  m->data = p;
  m->size = 0;
  m->source_count = m->range_count = m->function_count = m->string_size = 0;
  if (p == NULL || size < ORVEL_DEBUGMAP_HEADER) return ORVEL_DEBUGMAP_TRUNCATED;
  if (orvelDebugMapWord_(p) != ORVEL_DEBUGMAP_MAGIC) return ORVEL_DEBUGMAP_NOT_A_MAP;
  if (orvelDebugMapWord_(p + 4) != ORVEL_DEBUGMAP_VERSION)
    return ORVEL_DEBUGMAP_VERSION_UNKNOWN;
  m->image_size = orvelDebugMapWord_(p + 8);
  m->image_hash = (uint64_t)orvelDebugMapWord_(p + 12) |
                  (uint64_t)orvelDebugMapWord_(p + 16) << 32;
  m->code_start = orvelDebugMapWord_(p + 20);
  m->code_end = orvelDebugMapWord_(p + 24);
  m->source_count = orvelDebugMapWord_(p + 28);
  m->range_count = orvelDebugMapWord_(p + 32);
  m->function_count = orvelDebugMapWord_(p + 36);
  m->string_size = orvelDebugMapWord_(p + 40);
  need = (uint64_t)ORVEL_DEBUGMAP_HEADER +
         (uint64_t)m->source_count * ORVEL_DEBUGMAP_SOURCE +
         (uint64_t)m->range_count * ORVEL_DEBUGMAP_RANGE +
         (uint64_t)m->function_count * ORVEL_DEBUGMAP_FUNCTION + m->string_size;
  if (need != size) return ORVEL_DEBUGMAP_TRUNCATED;
  m->size = (uint32_t)size;
  if (m->code_start > m->code_end || m->code_end > m->image_size ||
      m->source_count == 0 || m->string_size == 0 ||
      p[size - 1] != 0)
    return ORVEL_DEBUGMAP_CORRUPT;
  /* A source's parent comes before it: the chain of includes ends. */
  for (i = 0; i < m->source_count; i++) {
    const unsigned char *r = orvelDebugMapRecord_(m, 0, i);
    uint32_t parent = orvelDebugMapWord_(r + 4);
    if (!orvelDebugMapStringOk_(m, orvelDebugMapWord_(r)) ||
        (i == 0 ? parent != ORVEL_DEBUGMAP_NONE : parent >= i))
      return ORVEL_DEBUGMAP_CORRUPT;
  }
  /* Ranges start at the code, rise strictly and stay inside it. */
  if (m->range_count > 0 &&
      orvelDebugMapWord_(orvelDebugMapRecord_(m, 1, 0)) != m->code_start)
    return ORVEL_DEBUGMAP_CORRUPT;
  for (i = 0; i < m->range_count; i++) {
    const unsigned char *r = orvelDebugMapRecord_(m, 1, i);
    uint32_t at = orvelDebugMapWord_(r);
    if ((i > 0 && at <= last) || at >= m->code_end ||
        orvelDebugMapWord_(r + 4) >= m->source_count)
      return ORVEL_DEBUGMAP_CORRUPT;
    last = at;
  }
  for (i = 0; i < m->function_count; i++) {
    const unsigned char *r = orvelDebugMapRecord_(m, 2, i);
    uint32_t entry = orvelDebugMapWord_(r + 8), end = orvelDebugMapWord_(r + 12);
    if (!orvelDebugMapStringOk_(m, orvelDebugMapWord_(r)) ||
        orvelDebugMapWord_(r + 4) > ORVEL_DEBUG_HANDLER ||
        entry < m->code_start || entry >= end || end > m->code_end ||
        (i > 0 && entry < last) || orvelDebugMapWord_(r + 16) >= m->source_count)
      return ORVEL_DEBUGMAP_CORRUPT;
    last = end;
  }
  return ORVEL_DEBUGMAP_OK;
}

/* Whether the map was written for these image bytes: a runtime refuses a
** stale map. */
static inline int OrvelDebugMapMatches(const OrvelDebugMap *m,
                                       const void *image, size_t size) {
  return size == m->image_size && OrvelDebugMapHash(image, size) == m->image_hash;
}

static inline void orvelDebugMapPlace_(const OrvelDebugMap *m, uint32_t source,
                                       uint32_t line, uint32_t column,
                                       OrvelDebugPlace *place) {
  const unsigned char *s = orvelDebugMapRecord_(m, 0, source);
  place->file = orvelDebugMapString_(m, orvelDebugMapWord_(s));
  place->source = source;
  place->line = line;
  place->column = column;
}

/* The place of the instruction at `offset` (or of the one whose bytes hold
** it): a binary search. Returns 1, or 0 when the offset is outside the
** code. */
static inline int OrvelDebugMapLookup(const OrvelDebugMap *m, uint32_t offset,
                                      OrvelDebugPlace *place) {
  uint32_t lo = 0, hi = m->range_count;
  const unsigned char *r;
  if (offset < m->code_start || offset >= m->code_end || hi == 0) return 0;
  /* The last range that starts at or before the offset. */
  while (hi - lo > 1) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (orvelDebugMapWord_(orvelDebugMapRecord_(m, 1, mid)) <= offset)
      lo = mid;
    else
      hi = mid;
  }
  r = orvelDebugMapRecord_(m, 1, lo);
  orvelDebugMapPlace_(m, orvelDebugMapWord_(r + 4), orvelDebugMapWord_(r + 8),
                      orvelDebugMapWord_(r + 12), place);
  return 1;
}

/* Where the source `source` was included: the place of its #include.
** Returns 1, or 0 for the main script (and for a number past the last).
** Calling it again on site->source walks the chain to the main script. */
static inline int OrvelDebugMapIncludedFrom(const OrvelDebugMap *m,
                                            uint32_t source,
                                            OrvelDebugPlace *site) {
  const unsigned char *s;
  uint32_t parent;
  if (source >= m->source_count) return 0;
  s = orvelDebugMapRecord_(m, 0, source);
  parent = orvelDebugMapWord_(s + 4);
  if (parent == ORVEL_DEBUGMAP_NONE) return 0;
  orvelDebugMapPlace_(m, parent, orvelDebugMapWord_(s + 8),
                      orvelDebugMapWord_(s + 12), site);
  return 1;
}

/* Function `index`, in the order of their code. Returns 0 past the last. */
static inline int OrvelDebugMapFunction(const OrvelDebugMap *m, uint32_t index,
                                        OrvelDebugFunction *f) {
  const unsigned char *r;
  if (index >= m->function_count) return 0;
  r = orvelDebugMapRecord_(m, 2, index);
  f->name = orvelDebugMapString_(m, orvelDebugMapWord_(r));
  f->kind = orvelDebugMapWord_(r + 4);
  f->entry = orvelDebugMapWord_(r + 8);
  f->end = orvelDebugMapWord_(r + 12);
  orvelDebugMapPlace_(m, orvelDebugMapWord_(r + 16), orvelDebugMapWord_(r + 20),
                      orvelDebugMapWord_(r + 24), &f->place);
  return 1;
}

/* The function, method or handler whose code holds `offset`: a binary
** search. Returns 0 for top-level code and outside the code. */
static inline int OrvelDebugMapFunctionAt(const OrvelDebugMap *m,
                                          uint32_t offset,
                                          OrvelDebugFunction *f) {
  uint32_t lo = 0, hi = m->function_count;
  while (lo < hi) { /* the first that ends past the offset */
    uint32_t mid = lo + (hi - lo) / 2;
    if (orvelDebugMapWord_(orvelDebugMapRecord_(m, 2, mid) + 12) <= offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return OrvelDebugMapFunction(m, lo, f) && f->entry <= offset;
}

#endif
