/*
** verify.h: the image verifier, for runtimes that load compiled images.
**
** OrvelVerifyImage proves, before a single instruction runs, that an image
** is well-formed (what orvel-dis checks) and that every path through the
** top-level code, every function and method and every event handler keeps
** the value stack in shape: docs/image-format.md gives the rules. It needs
** nothing else of the library: no compile state, no callbacks of orvel.h.
** It reads only the `size` bytes at `image`, runs in time linear in them
** (within a logarithmic factor) and keeps no state between calls, so that
** calls may run on several threads at once. It allocates memory in
** proportion to the image (some twenty times its size, for the decoded
** instructions); when that cannot be had the process aborts, as the
** compiler's does.
**
** The header is C and C++: C99 types only, C linkage.
*/
#ifndef ORVEL_VERIFY_H
#define ORVEL_VERIFY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Told of each call that passes another number of arguments than the
** called function declares. That is legal (the language lets a script do
** it, and the callee's FORMAL_COUNT takes what it gets), so it does not
** fail the image. `line` is "offset N: ..." without a line break, valid
** only during the call; `data` is the caller's own pointer. */
typedef void (*OrvelVerifyWarning)(void *data, const char *line);

/* Returns 0 when the image verifies. Otherwise returns 1 and writes the
** first fault found to `why` as one line "offset N: what is wrong", cut to
** why_size - 1 bytes and zero-terminated (nothing is written when why is
** null or why_size is 0). `warn` may be null. */
int OrvelVerifyImage(const unsigned char *image, uint32_t size, char *why,
                     uint32_t why_size, OrvelVerifyWarning warn, void *data);

#ifdef __cplusplus
}
#endif

#endif
