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
#define ORVEL_DEBUGMAP_VERSION 2u
#define ORVEL_DEBUGMAP_HEADER 48u
#define ORVEL_DEBUGMAP_SOURCE 16u   /* bytes of one source record */
#define ORVEL_DEBUGMAP_BLOCK 8u     /* of one block head */
#define ORVEL_DEBUGMAP_FUNCTION 28u /* of one function record */
#define ORVEL_DEBUGMAP_BLOCK_RANGES 16u /* ranges in a block; the last may
                                           hold fewer */
#define ORVEL_DEBUGMAP_NONE 0xFFFFFFFFu /* the main script's parent */

/* What a function record describes. */
#define ORVEL_DEBUG_FUNCTION 0u
#define ORVEL_DEBUG_METHOD 1u
#define ORVEL_DEBUG_HANDLER 2u

/* Why OrvelDebugMapOpen refused the bytes. */
#define ORVEL_DEBUGMAP_OK 0
#define ORVEL_DEBUGMAP_TRUNCATED 1 /* shorter than its counts say, or longer */
#define ORVEL_DEBUGMAP_NOT_A_MAP 2 /* wrong magic */
#define ORVEL_DEBUGMAP_VERSION_UNKNOWN 3 /* `version` says which */
#define ORVEL_DEBUGMAP_CORRUPT 4 /* a field out of range or out of order */

/* An open map. After a refusal all is 0 but `data` and `version`. */
typedef struct OrvelDebugMap {
  const unsigned char *data;
  uint32_t size;
  uint32_t version; /* the map's, also when refused */
  uint32_t image_size;
  uint64_t image_hash;
  uint32_t code_start, code_end; /* the image's code: [start, end) */
  uint32_t source_count, range_count, function_count, string_size;
  uint32_t block_count, range_bytes;
  /* Where the sections after the sources start. */
  uint32_t blocks_at, ranges_at, functions_at, strings_at;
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

static inline const char *orvelDebugMapString_(const OrvelDebugMap *m,
                                               uint32_t at) {
  return (const char *)m->data + m->strings_at + at;
}

/* One range as a block's numbers build it up. */
typedef struct OrvelDebugRange_ {
  uint32_t offset, source, line, column;
} OrvelDebugRange_;

/* A number of a block: seven bits a byte, low first, the high bit set on
** all but the last byte; at most five bytes. NULL when it does not end
** before `end` or does not fit 32 bits. */
static inline const unsigned char *orvelDebugMapNumber_(const unsigned char *p,
                                                        const unsigned char *end,
                                                        uint32_t *v) {
  uint32_t x = 0;
  unsigned shift;
  for (shift = 0; shift <= 28 && p < end; shift += 7) {
    unsigned char b = *p++;
    if (shift == 28 && b > 0x0F) return NULL;
    x |= (uint32_t)(b & 0x7F) << shift;
    if (b < 0x80) {
      *v = x;
      return p;
    }
  }
  return NULL;
}

/* The range after *r, from the numbers at p: the offset's rise (not for a
** block's first range, whose offset is its head's), the line's change
** (zigzag: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...), the column times two plus
** 1 when the source changes, and then the new source. The first range of
** a block changes from source, line and column 0. */
static inline const unsigned char *orvelDebugMapNext_(const unsigned char *p,
                                                      const unsigned char *end,
                                                      int first,
                                                      OrvelDebugRange_ *r) {
  uint32_t rise = 0, line, column;
  if (!first && (p = orvelDebugMapNumber_(p, end, &rise)) == NULL) return NULL;
  if ((p = orvelDebugMapNumber_(p, end, &line)) == NULL ||
      (p = orvelDebugMapNumber_(p, end, &column)) == NULL)
    return NULL;
  r->offset += rise;
  r->line += (line >> 1) ^ (0u - (line & 1));
  r->column = column >> 1;
  if (column & 1) return orvelDebugMapNumber_(p, end, &r->source);
  return p;
}

/* Block `b`: its first range's offset in *head, its bytes [*from, *to)
** of the ranges' section, and how many ranges they hold. */
static inline uint32_t orvelDebugMapBlock_(const OrvelDebugMap *m, uint32_t b,
                                           uint32_t *head, uint32_t *from,
                                           uint32_t *to) {
  const unsigned char *h = m->data + m->blocks_at + b * ORVEL_DEBUGMAP_BLOCK;
  int last = b + 1 == m->block_count;
  *head = orvelDebugMapWord_(h);
  *from = orvelDebugMapWord_(h + 4);
  *to = last ? m->range_bytes : orvelDebugMapWord_(h + ORVEL_DEBUGMAP_BLOCK + 4);
  return last ? m->range_count - b * ORVEL_DEBUGMAP_BLOCK_RANGES
              : ORVEL_DEBUGMAP_BLOCK_RANGES;
}

/* Block 0's bytes start the section, each next block's where the last
** one's end; a block's ranges decode inside its bytes and fill them
** exactly. Their offsets start at the code, rise strictly and stay inside
** it; their sources exist. */
static inline int orvelDebugMapRangesOk_(const OrvelDebugMap *m) {
  uint32_t b, k, n, head, from, to = 0, last = 0;
  const unsigned char *p, *end;
  for (b = 0; b < m->block_count; b++) {
    OrvelDebugRange_ r = {0, 0, 0, 0};
    uint32_t at = to;
    n = orvelDebugMapBlock_(m, b, &head, &from, &to);
    if (from != at || to < from || to > m->range_bytes) return 0;
    p = m->data + m->ranges_at + from;
    end = m->data + m->ranges_at + to;
    r.offset = head;
    for (k = 0; k < n; k++) {
      if ((p = orvelDebugMapNext_(p, end, k == 0, &r)) == NULL) return 0;
      if (b + k == 0 ? r.offset != m->code_start : r.offset <= last) return 0;
      if (r.offset >= m->code_end || r.source >= m->source_count) return 0;
      last = r.offset;
    }
    if (p != end) return 0;
  }
  return 1;
}

/* A string offset names a string whose end lies in the table. */
static inline int orvelDebugMapStringOk_(const OrvelDebugMap *m, uint32_t at) {
  return at < m->string_size;
}

/* A refused map answers no look-up: it has no records. */
static inline int orvelDebugMapRefuse_(OrvelDebugMap *m, const unsigned char *p,
                                       uint32_t version, int why) {
  m->data = p;
  m->version = version;
  m->size = m->image_size = m->code_start = m->code_end = 0;
  m->image_hash = 0;
  m->source_count = m->range_count = m->function_count = m->string_size = 0;
  m->block_count = m->range_bytes = 0;
  m->blocks_at = m->ranges_at = m->functions_at = m->strings_at = 0;
  return why;
}

/* Reads and checks the header and every record of the `size` bytes at
** `data`; on success fills *m and returns ORVEL_DEBUGMAP_OK. */
static inline int OrvelDebugMapOpen(OrvelDebugMap *m, const void *data,
                                    size_t size) {
  const unsigned char *p = (const unsigned char *)data;
  OrvelDebugMap t;
  uint64_t need;
  uint32_t i, last = 0;
  if (p == NULL || size < 8) return orvelDebugMapRefuse_(m, p, 0, ORVEL_DEBUGMAP_TRUNCATED);
  if (orvelDebugMapWord_(p) != ORVEL_DEBUGMAP_MAGIC)
    return orvelDebugMapRefuse_(m, p, 0, ORVEL_DEBUGMAP_NOT_A_MAP);
  t.version = orvelDebugMapWord_(p + 4);
  if (t.version != ORVEL_DEBUGMAP_VERSION)
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_VERSION_UNKNOWN);
  if (size < ORVEL_DEBUGMAP_HEADER)
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_TRUNCATED);
  t.data = p;
  t.image_size = orvelDebugMapWord_(p + 8);
  t.image_hash = (uint64_t)orvelDebugMapWord_(p + 12) |
                 (uint64_t)orvelDebugMapWord_(p + 16) << 32;
  t.code_start = orvelDebugMapWord_(p + 20);
  t.code_end = orvelDebugMapWord_(p + 24);
  t.source_count = orvelDebugMapWord_(p + 28);
  t.range_count = orvelDebugMapWord_(p + 32);
  t.function_count = orvelDebugMapWord_(p + 36);
  t.range_bytes = orvelDebugMapWord_(p + 40);
  t.string_size = orvelDebugMapWord_(p + 44);
  t.block_count = t.range_count / ORVEL_DEBUGMAP_BLOCK_RANGES +
                  (t.range_count % ORVEL_DEBUGMAP_BLOCK_RANGES != 0);
  need = (uint64_t)ORVEL_DEBUGMAP_HEADER +
         (uint64_t)t.source_count * ORVEL_DEBUGMAP_SOURCE +
         (uint64_t)t.block_count * ORVEL_DEBUGMAP_BLOCK + t.range_bytes +
         (uint64_t)t.function_count * ORVEL_DEBUGMAP_FUNCTION + t.string_size;
  if (need != size)
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_TRUNCATED);
  /* Offsets into the map are 32-bit words. */
  if (need > 0xFFFFFFFFu)
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_CORRUPT);
  t.size = (uint32_t)size;
  t.blocks_at = ORVEL_DEBUGMAP_HEADER + t.source_count * ORVEL_DEBUGMAP_SOURCE;
  t.ranges_at = t.blocks_at + t.block_count * ORVEL_DEBUGMAP_BLOCK;
  t.functions_at = t.ranges_at + t.range_bytes;
  t.strings_at = t.functions_at + t.function_count * ORVEL_DEBUGMAP_FUNCTION;
  if (t.code_start >= t.code_end || t.code_end > t.image_size ||
      t.source_count == 0 || t.range_count == 0 || t.string_size == 0 ||
      p[size - 1] != 0)
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_CORRUPT);
  /* A source's parent comes before it: the chain of includes ends. */
  for (i = 0; i < t.source_count; i++) {
    const unsigned char *r = p + ORVEL_DEBUGMAP_HEADER + i * ORVEL_DEBUGMAP_SOURCE;
    uint32_t parent = orvelDebugMapWord_(r + 4);
    if (!orvelDebugMapStringOk_(&t, orvelDebugMapWord_(r)) ||
        (i == 0 ? parent != ORVEL_DEBUGMAP_NONE : parent >= i))
      return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_CORRUPT);
  }
  if (!orvelDebugMapRangesOk_(&t))
    return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_CORRUPT);
  for (i = 0; i < t.function_count; i++) {
    const unsigned char *r = p + t.functions_at + i * ORVEL_DEBUGMAP_FUNCTION;
    uint32_t entry = orvelDebugMapWord_(r + 8), end = orvelDebugMapWord_(r + 12);
    if (!orvelDebugMapStringOk_(&t, orvelDebugMapWord_(r)) ||
        orvelDebugMapWord_(r + 4) > ORVEL_DEBUG_HANDLER ||
        entry < t.code_start || entry >= end || end > t.code_end ||
        (i > 0 && entry < last) || orvelDebugMapWord_(r + 16) >= t.source_count)
      return orvelDebugMapRefuse_(m, p, t.version, ORVEL_DEBUGMAP_CORRUPT);
    last = end;
  }
  *m = t;
  return ORVEL_DEBUGMAP_OK;
}

/* Whether the map was written for these image bytes: a runtime refuses a
** stale map. */
static inline int OrvelDebugMapMatches(const OrvelDebugMap *m,
                                       const void *image, size_t size) {
  return m->size != 0 && size == m->image_size &&
         OrvelDebugMapHash(image, size) == m->image_hash;
}

static inline void orvelDebugMapPlace_(const OrvelDebugMap *m, uint32_t source,
                                       uint32_t line, uint32_t column,
                                       OrvelDebugPlace *place) {
  const unsigned char *s = m->data + ORVEL_DEBUGMAP_HEADER + source * ORVEL_DEBUGMAP_SOURCE;
  place->file = orvelDebugMapString_(m, orvelDebugMapWord_(s));
  place->source = source;
  place->line = line;
  place->column = column;
}

/* The place of the instruction at `offset` (or of the one whose bytes hold
** it): a binary search over the blocks' heads, then at most a block's
** ranges decoded. Returns 1, or 0 when the offset is outside the code. */
static inline int OrvelDebugMapLookup(const OrvelDebugMap *m, uint32_t offset,
                                      OrvelDebugPlace *place) {
  uint32_t lo = 0, hi = m->block_count, n, head, from, to;
  const unsigned char *p, *end;
  OrvelDebugRange_ r = {0, 0, 0, 0}, next;
  if (offset < m->code_start || offset >= m->code_end || hi == 0) return 0;
  /* The last block that starts at or before the offset. */
  while (hi - lo > 1) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (orvelDebugMapWord_(m->data + m->blocks_at + mid * ORVEL_DEBUGMAP_BLOCK) <= offset)
      lo = mid;
    else
      hi = mid;
  }
  n = orvelDebugMapBlock_(m, lo, &head, &from, &to);
  p = m->data + m->ranges_at + from;
  end = m->data + m->ranges_at + to;
  r.offset = head;
  if ((p = orvelDebugMapNext_(p, end, 1, &r)) == NULL) return 0;
  /* Then its last range that starts at or before it. */
  while (--n > 0) {
    next = r;
    if ((p = orvelDebugMapNext_(p, end, 0, &next)) == NULL || next.offset > offset)
      break;
    r = next;
  }
  orvelDebugMapPlace_(m, r.source, r.line, r.column, place);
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
  s = m->data + ORVEL_DEBUGMAP_HEADER + source * ORVEL_DEBUGMAP_SOURCE;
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
  r = m->data + m->functions_at + index * ORVEL_DEBUGMAP_FUNCTION;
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
    if (orvelDebugMapWord_(m->data + m->functions_at + mid * ORVEL_DEBUGMAP_FUNCTION + 12) <=
        offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return OrvelDebugMapFunction(m, lo, f) && f->entry <= offset;
}

#endif
