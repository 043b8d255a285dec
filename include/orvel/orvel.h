/*
** orvel.h: host interface of the orvel compiler core.
**
** A host fills the `callbacks` record and `ExtData` (once: no compile
** changes them), may predeclare names in `ExternalVars` and `ExternalFuncs`
** (before every compile: each compile empties both lists), and calls
** CompileFile or CompileBuffer, which returns the compiled image.
**
** A compile runs to its end inside that one call, on the calling thread,
** and calls back into the host only from inside it. The globals above
** drive one default compiler: its compiles must not overlap (one at a time
** per process, whatever the thread) or nest. A host that compiles on
** several threads makes a compiler of its own for each (OrvelNewCompiler,
** at the end of this header); different compilers share nothing and run
** in parallel. No function of this header may be called from inside a
** callback for the compiler that is calling back.
**
** The core writes to standard output: a successful parse prints the
** indented listing of the script there, unless the host takes it through
** the Output callback. When memory runs out it calls the new handler a
** host set with std::set_new_handler, if any (which may end the process
** its own way); if there is none or it returns, the core prints
** "Malloc(N) failed." on standard error and aborts the process. It has no
** other way of stopping the process and never returns an error code
** besides null.
**
** Compatibility: fields of OrvelCallbacks are only ever appended and
** functions never change, within one major version (the N of liborvelN).
** A host built against an older header keeps working with a newer library:
** OrvelSetCallbacks passes the size of the host's record, and the fields
** past it are null. New functions come with a new symbol version.
**
** The header is C and C++: C99 types only, C linkage.
*/
#ifndef ORVEL_H
#define ORVEL_H

#include <stddef.h>
#include <stdint.h>

#include <orvel/version.h> /* ORVEL_VERSION_MAJOR ... ORVEL_VERSION_STRING */

#ifdef __cplusplus
extern "C" {
#endif

/*
** Host callbacks. A null field means the host does not provide it. Every
** callback gets `ExtData` as its first argument, and is called only from
** inside CompileFile or CompileBuffer. The field order is part of the
** interface: hosts that share the layout depend on it.
*/
/* Where a construct or an error really is: in the main script or in an
** included file, with that file's own line and column. */
typedef struct OrvelLocation {
  /* The main script's source name, or the name LoadFile got for an
  ** #include (as written, or as ResolveInclude gave it); valid until the
  ** compile returns. */
  const char *file;
  int32_t line;   /* 1-based line of `file`; 0 when there is no position */
  int32_t column; /* 1-based byte column: a tab counts 1, CR is a byte; a
                  ** skipped byte-order mark counts none */
  /* For a place inside an included file, where its #include names it
  ** (the opening quote of the name), itself in an included file or not;
  ** null in the main script and when there is no position. */
  const struct OrvelLocation *includedFrom;
} OrvelLocation;

typedef struct OrvelCallbacks {
  /* Return the whole file `name` and store its byte count in *size, or
  ** return null when it cannot be had (a file of 0 bytes still needs a
  ** non-null pointer). Called by CompileFile for the main script and
  ** during the compile for every #include, with the name between the
  ** quotes exactly as written (or the one ResolveInclude gave). `name` is valid only during the call. The
  ** compiler only reads the bytes (it scans a copy, unless a compiler has
  ** ORVEL_LOADS_WRITABLE) and never frees them;
  ** they stay the host's, and are handed back through CloseFile. Without
  ** LoadFile, CompileFile fails and every #include is an error. */
  void *(*LoadFile)(void *ExtData, const char *name, uint32_t *size);
  /* Release a block that LoadFile returned. Every such block comes back
  ** exactly once: the main script's at the end of CompileFile, after the
  ** compile; an include's when the scanner reaches its end or, if the
  ** compile stops inside it, before the compile returns. Without
  ** CloseFile the host gets no notice and frees nothing through it. */
  void (*CloseFile)(void *ExtData, void *data);
  /* Show one error: `line` is the line of the main script (an error in an
  ** included file carries the line of the #include that brought it in);
  ** `msg` is one fixed English message of at most 255 bytes, with no line
  ** break at its end, valid only during the call. Line 0 comes once, with
  ** "Error opening script.", when CompileFile cannot load the main
  ** script. Errors come in the order found; the compile fails after the
  ** first pass that reported any. Without Error, errors are only counted
  ** and the compile still fails. */
  void (*Error)(void *ExtData, int32_t line, const char *msg);
  /* Told of every string literal used as an expression operand (arguments
  ** and case labels included; not event names after `on`, library names
  ** of `external`, nor member names after "."), while the script is
  ** parsed, in source order, with its line, the integer 0 and its text
  ** after escapes are decoded. `text` belongs to the compiler and is valid
  ** until the compile returns. Called also for a compile that fails
  ** later; a syntax error stops the calls. */
  void (*StringLiteral)(void *ExtData, int32_t line, int32_t zero,
                        const char *text);
  /* Called in place of Error when set, for every error Error would get,
  ** with the same `line` and with `where` the error really is: the file,
  ** line and column of the offending token or construct, inside an
  ** included file that file's own (a string literal's errors at its
  ** opening quote, an unclosed comment where the outermost one opens).
  ** `msg` is Error's message, except that a syntax error says what was
  ** expected and what it met: "expected ';' before '}'" (the token as
  ** written, a string with its quotes, cut after 64 bytes with "..."; a
  ** missing ';' just past the token before it), "expected '}' at end of
  ** input" (just past the main script's last byte, or where a scanner
  ** error stopped the input), "syntax error near 'b'" when nothing short
  ** can be said, "syntax error: nesting too deep" (at the token that
  ** found the parser's stack full). With ErrorAt every syntax error is
  ** heard, the parse going on at the next ';' or '}'; Error hears the
  ** first only. "Error opening script." comes with the script's
  ** name, line 0 and column 0; an error with no place in the source
  ** ("Compiled image too large") with the main script's name, line 0 and
  ** column 0. `where` and its texts are valid only during the call. */
  void (*ErrorAt)(void *ExtData, const OrvelLocation *where, int32_t line,
                  const char *msg);
  /* Receives, when set, the text the compiler would otherwise write to
  ** standard output (the source listing), in pieces of `length` bytes in
  ** order; `text` is not zero-terminated and is valid only during the
  ** call. A host that sets a function that ignores its arguments drops the
  ** listing; a compiler with ORVEL_NO_LISTING makes none. */
  void (*Output)(void *ExtData, const char *text, uint32_t length);
  /* Asked, when set, where an #include is before it is loaded: `name` is
  ** the name between the quotes, `includer` the name LoadFile got for the
  ** file that holds the #include, or null when that is the main script
  ** (whose place only the host knows). Returns the name to load, which the
  ** core copies before it calls the host again; LoadFile then gets it in
  ** place of `name`, errors inside that file carry it as their file, and
  ** includes in that file get it as `includer`. Returns null when the file
  ** is not found: the compile reports "Error opening include file" with
  ** `name` and LoadFile is not called. Without ResolveInclude, LoadFile
  ** gets every #include name as written. */
  const char *(*ResolveInclude)(void *ExtData, const char *name,
                                const char *includer);
  /* Show one warning: something that compiles but looks wrong. `name` is
  ** the warning's name: "unused-value" (a statement with no effect, such
  ** as "x;"), "argument-count" (a call of a script function or method
  ** with another number of arguments than it declares),
  ** "unreachable-code" (a statement after return, break or continue in
  ** the same block), "overflow" (an integer constant beyond 2147483647,
  ** which wraps, or a floating constant out of range), "string-nul" (a
  ** zero byte, which ends a string constant early), "unused-variable" (a
  ** local variable or formal that is never read; orvelc shows it only
  ** with -Wall). `where` is as for ErrorAt; `msg` is a fixed English
  ** message of at most 255 bytes. Warnings are not errors: they are not
  ** counted, do not fail the compile and never change the image; the host
  ** decides which to show and whether one fails its build. Constants and
  ** strings are checked while scanning, the rest once the names resolve
  ** without error. Without Warning, nothing of this runs. `where`,
  ** `name` and `msg` are valid only during the call. */
  void (*Warning)(void *ExtData, const OrvelLocation *where,
                  const char *name, const char *msg);
} OrvelCallbacks;

/* The size of the record in the first layout of the handle interface
** (up to Output). */
#define ORVEL_CALLBACKS_FIRST_SIZE offsetof(OrvelCallbacks, ResolveInclude)

/* The longest script or included file, in bytes: a longer one is an error
** ("Script too large.", "Error opening include file NAME"). */
#define ORVEL_MAX_INPUT 0x7ffffffdu

/* The host's callbacks; all null at start. The compiler never changes
** them: a host sets them once for any number of compiles. */
extern OrvelCallbacks callbacks;

/* Opaque host value passed to every callback; null at start. The compiler
** never looks at it nor changes it. */
extern void *ExtData;

/*
** A predeclared name: a variable or function that the host's runtime
** provides, usable by scripts without a declaration (a script that
** declares the same name at top level gets a duplicate declaration
** error). `value` is the symbol kind the name gets: 0 for a function,
** 1 for a variable; the kind decides, not the list the entry is in.
** Scripts refer to such names by name only: a variable through the
** image's symbol table, a function through CALL_EXTERNAL. Host functions
** get no entry in the image's external table.
**
** The host allocates each entry and its name with malloc and links it in
** before the compile; both lists are read in order (`ExternalVars` first)
** and a name that comes twice keeps its first kind. The compile takes the
** entries over: when it ends, FinalCleanup frees every name and entry with
** free and leaves both lists empty (null). So they must be refilled before
** each compile. The two early failures that skip FinalCleanup (CompileFile
** that cannot load its script, CompileBuffer with a null source) leave the
** lists as they were.
*/
typedef struct OrvelName {
  char *name;              /* malloc'd, zero-terminated; owned by the entry */
  int32_t value;           /* 0 function, 1 variable */
  struct OrvelName *next;  /* null at the end of the list */
} OrvelName;

/* Predeclared names, null (empty) at start and after every compile. */
extern OrvelName *ExternalVars;
extern OrvelName *ExternalFuncs;

/*
** Compile the file `name`, read through LoadFile; `name` is also the
** source name recorded in the image. A leading UTF-8 byte-order mark
** (EF BB BF) is skipped. Then as
** CompileBuffer, and the main script's block goes back to CloseFile.
** Returns the image: one block allocated with malloc that belongs to the
** caller, who releases it with free (the block may be larger than the
** image). Returns null on any failure. *size (when `size` is not null)
** gets the image's byte count, 0 on failure. When LoadFile is missing or
** returns null (or `name` is null), Error gets line 0 and "Error opening
** script.", this error is not counted, and nothing else happens (no
** FinalCleanup).
*/
unsigned char *CompileFile(const char *name, uint32_t *size);

/*
** Compile `length` bytes at `source` (no byte-order mark is skipped
** here). `name` is only recorded in the image, as given (null is
** "<buffer>"); it is never opened. The bytes are not changed and need to
** live only for the call; includes are still read through LoadFile.
** Results as for CompileFile. A null `source` fails at once, without
** touching any other state (no FinalCleanup). A negative `length`, or one
** past ORVEL_MAX_INPUT (also a main script that LoadFile gives of that
** size), fails with the error "Script too large." at line 0. Every
** compile but the null source ends with FinalCleanup, success or failure,
** so that the next one starts clean.
*/
unsigned char *CompileBuffer(const unsigned char *source, const char *name,
                             int32_t length, uint32_t *size);

/* Release everything a compile left (the syntax tree, the symbol tables,
** the predeclared names) and reset all global state to its start values.
** The compile entry points call it themselves; a host calls it only to
** drop predeclared names that no compile took over. It never frees an
** image and never touches `callbacks` or `ExtData`. */
void FinalCleanup(void);

/* 1 when `length` is at least 3 and the bytes start with EF BB BF (a
** UTF-8 byte-order mark); 0 otherwise, also for a null `data`. */
int IsUTF8(const unsigned char *data, int32_t length);

/*
** The handle interface: a compiler of the host's own. Each compiler holds
** all the state of its compiles, so compilers on different threads run at
** the same time with no lock; one compiler is used by one thread at a
** time. A compile on a compiler behaves as CompileFile and CompileBuffer
** do on the globals, with the compiler's callbacks, data and names in
** their place, and prints the same listing (to standard output unless its
** Output callback takes it, and not at all with ORVEL_NO_LISTING). The
** globals are never read nor changed.
*/
typedef struct OrvelCompiler OrvelCompiler;

/* A new compiler with no callbacks, a null data pointer and no names; null
** when its memory cannot be had. */
OrvelCompiler *OrvelNewCompiler(void);

/* Release the compiler and everything it holds, names it was given and
** never compiled with included. Images it returned stay the caller's. A
** null `c` is ignored. */
void OrvelFreeCompiler(OrvelCompiler *c);

/* The callbacks (copied: `cb` need not outlive the call; null clears
** them all) and the data pointer every one of them gets as its first
** argument, for every later compile on `c` until changed. `size` is the
** size of the host's record, sizeof(OrvelCallbacks) of the header it was
** built with: fields past it are null. Hosts call it through the macro
** OrvelSetCallbacks, which passes that size. */
void OrvelSetCallbacksSized(OrvelCompiler *c, const OrvelCallbacks *cb,
                            size_t size, void *data);
/* The function hosts built before OrvelSetCallbacksSized call: it takes
** the fields of the first layout only (ORVEL_CALLBACKS_FIRST_SIZE). */
void OrvelSetCallbacks(OrvelCompiler *c, const OrvelCallbacks *cb,
                       void *data);
#define OrvelSetCallbacks(c, cb, data) \
  OrvelSetCallbacksSized((c), (cb), sizeof(OrvelCallbacks), (data))

/* The version of the library the host runs with, as ORVEL_VERSION_NUMBER
** gives that of the header it was built with. */
uint32_t OrvelVersion(void);

/* At a host's start-up: true when the library it runs with serves the
** header it was built with (the same major version, and not older). */
#define ORVEL_VERSION_OK()                                        \
  (OrvelVersion() / 10000 == ORVEL_VERSION_MAJOR &&               \
   OrvelVersion() >= ORVEL_VERSION_NUMBER)

/* Switches for every later compile on `c`, ORed together; 0, as for a
** new compiler, compiles as the globals do. */
#define ORVEL_NO_LISTING 0x1u /* no source listing is made: neither Output
                              ** nor standard output gets one */
/* Every block LoadFile returns is writable and has at least 2 bytes after
** its *size bytes, which the compiler sets to 0: the scanner reads the
** block in place instead of a copy. While it scans, it may zero one byte
** of the file for a moment; every byte is as loaded again whenever a
** callback but StringLiteral is called, and when the block comes back to
** CloseFile. */
#define ORVEL_LOADS_WRITABLE 0x2u
/* Each compile that succeeds also writes a debug map of its image
** (orvel/debugmap.h, docs/debug-map.md), for OrvelTakeDebugMap. The image
** is the same as without. */
#define ORVEL_DEBUG_MAP 0x4u
void OrvelSetOptions(OrvelCompiler *c, uint32_t options);
/* What belongs to an error or a warning, for the later compiles on `c`
** (null: none). Called right after the ErrorAt or Warning call it belongs
** to, and before any other: `kind` "note" with a message at `where`
** ("to match this '{'", "previous declaration is here", "declared
** here"); "fix-it" with `msg` the text to insert at `where` (";" for a
** missing semicolon); "replace" with `msg` the name to put in place of
** the one that starts at `where` (a suggested spelling, for a name that
** is not declared where it is used). Errors shown through Error get
** none. `where` and `msg` are valid only during the
** call. */
typedef void (*OrvelNoteCallback)(void *ExtData, const OrvelLocation *where,
                                  const char *kind, const char *msg);
void OrvelSetNotes(OrvelCompiler *c, OrvelNoteCallback note);

/* Predeclare `name` (copied) for the next compile on `c`, as an OrvelName
** entry with `value` 0 for a function, 1 for a variable; names are
** entered in the order added, and a name that comes twice keeps its first
** kind. The names are emptied after every compile on `c`, also one that
** fails before it starts (unlike the global lists). When the copy cannot
** be allocated, the process ends as for Malloc. */
void OrvelAddHostName(OrvelCompiler *c, const char *name, int32_t value);

/* CompileFile and CompileBuffer on the compiler `c`. A null `name` is
** "<buffer>" for OrvelCompileBuffer; OrvelCompileFile fails with "Error
** opening script." without calling LoadFile. */
unsigned char *OrvelCompileFile(OrvelCompiler *c, const char *name,
                                uint32_t *size);
unsigned char *OrvelCompileBuffer(OrvelCompiler *c,
                                  const unsigned char *source,
                                  const char *name, int32_t length,
                                  uint32_t *size);

/* The debug map of the last compile on `c` (ORVEL_DEBUG_MAP), its size in
** *size; the caller frees it with free(). Null (and *size 0) when the last
** compile failed, made none, or its map was taken already. */
unsigned char *OrvelTakeDebugMap(OrvelCompiler *c, uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif
