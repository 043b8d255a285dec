/* debugmap_fuzz.c: the debug map reader on arbitrary bytes, in C as a
** runtime would use it. A map that opens must answer every look-up inside
** its own bytes (AddressSanitizer sees the rest), with places that its
** checks promised: lines of sources it has, function extents in order,
** include chains that end. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "orvel/debugmap.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* A block of exactly the input's size, so that a read past it is seen. */
  unsigned char *bytes = (unsigned char *)malloc(size ? size : 1);
  OrvelDebugMap m;
  OrvelDebugFunction f;
  OrvelDebugPlace p, site;
  uint32_t i, offset, steps;
  if (bytes == NULL) return 0;
  if (size) memcpy(bytes, data, size);
  if (OrvelDebugMapOpen(&m, bytes, size) != ORVEL_DEBUGMAP_OK) {
    /* A refused map answers nothing, whatever its header said. */
    if (OrvelDebugMapLookup(&m, 0, &p) || OrvelDebugMapFunction(&m, 0, &f) ||
        OrvelDebugMapIncludedFrom(&m, 0, &site) || OrvelDebugMapMatches(&m, bytes, size))
      abort();
    free(bytes);
    return 0;
  }
  /* Every offset near the code's ends, and a sample between. */
  for (i = 0; i < 64; i++) {
    uint32_t span = m.code_end - m.code_start + 8;
    offset = m.code_start - 4 + (uint32_t)((uint64_t)span * i / 63);
    if (OrvelDebugMapLookup(&m, offset, &p)) {
      if (offset < m.code_start || offset >= m.code_end || p.source >= m.source_count ||
          strlen(p.file) >= m.string_size)
        abort();
      for (steps = 0; OrvelDebugMapIncludedFrom(&m, p.source, &site); steps++) {
        if (site.source >= p.source) abort(); /* a chain that would not end */
        p = site;
      }
    }
    if (OrvelDebugMapFunctionAt(&m, offset, &f) && (offset < f.entry || offset >= f.end))
      abort();
  }
  for (i = 0; OrvelDebugMapFunction(&m, i, &f); i++)
    if (f.entry >= f.end || f.end > m.code_end || f.place.source >= m.source_count)
      abort();
  if (i != m.function_count) abort();
  (void)OrvelDebugMapMatches(&m, bytes, size);
  free(bytes);
  return 0;
}
