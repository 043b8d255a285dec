/*
** orvel.h: host interface of the orvel compiler core.
**
** A host fills the `callbacks` record (once), may predeclare names in
** `ExternalVars` and `ExternalFuncs` (before every compile), and calls
** CompileFile or CompileBuffer. A compile runs to its end inside that one
** call, on the calling thread. All compiler state is global: compiles must
** not overlap or nest, and no entry point may be called from a callback.
*/
#ifndef ORVEL_H
#define ORVEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
** Host callbacks. A null field means the host does not provide it. Every
** callback gets `ExtData` as its first argument. The field order is part
** of the interface: hosts that share the layout depend on it.
*/
typedef struct OrvelCallbacks {
  /* Return the whole file `name` and store its byte count in *size, or
  ** return null when it cannot be had. Called for the main script by
  ** CompileFile and for every #include. The compiler only reads the bytes;
  ** they stay the host's until handed back to CloseFile. */
  void *(*LoadFile)(void *ExtData, const char *name, uint32_t *size);
  /* Release a block that LoadFile returned. Every such block comes back
  ** exactly once: the main script's at the end of CompileFile, an
  ** include's when its end is reached or when the compile stops. */
  void (*CloseFile)(void *ExtData, void *data);
  /* Show one error. `msg` is valid only during the call. Line 0 means the
  ** main script could not be loaded. */
  void (*Error)(void *ExtData, int32_t line, const char *msg);
  /* Told of every string literal used as an expression operand, with its
  ** line and the integer 0. `text` belongs to the compiler and is valid
  ** until the compile returns. */
  void (*StringLiteral)(void *ExtData, int32_t line, int32_t zero,
                        const char *text);
} OrvelCallbacks;

extern OrvelCallbacks callbacks;

/* Opaque host value passed to every callback; never looked at. */
extern void *ExtData;

/*
** A predeclared name: a variable or function that the host's runtime
** provides. `value` is the symbol kind: 0 for a function, 1 for a variable.
** The host allocates each entry and its name with malloc and links it in
** before the compile; the compile takes them over and every compile frees
** and empties both lists, so they must be refilled before each compile.
*/
typedef struct OrvelName {
  char *name;
  int32_t value;
  struct OrvelName *next;
} OrvelName;

extern OrvelName *ExternalVars;
extern OrvelName *ExternalFuncs;

/*
** Compile the file `name`, read through LoadFile. A leading UTF-8
** byte-order mark is skipped. Returns the image (free it with free), or
** null on any failure; *size (when `size` is not null) gets its byte count,
** 0 on failure.
*/
unsigned char *CompileFile(const char *name, uint32_t *size);

/*
** Compile `length` bytes at `source`; `name` is only recorded in the image.
** The bytes are not changed. Results as for CompileFile. A null `source`
** fails at once, without touching any other state.
*/
unsigned char *CompileBuffer(const unsigned char *source, const char *name,
                             int32_t length, uint32_t *size);

/* Release everything a compile left and reset all global state. The
** compile entry points call it themselves; it never frees an image. */
void FinalCleanup(void);

/* 1 when the buffer is at least 3 bytes long and starts with EF BB BF. */
int IsUTF8(const unsigned char *data, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
