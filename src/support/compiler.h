/* compiler.h: the compile record. Everything one compile reads and
** changes lives here or in the records it points at, so that compiles on
** different records share nothing. Every pass takes it as `C`. The phases
** above own the records behind the pointers; this layer only names them. */
#ifndef ORVEL_COMPILER_H
#define ORVEL_COMPILER_H

#include <cstdint>
#include <vector>

#include "support/location.h"
#include "support/memory.h"
#include "support/names.h"

struct OrvelCallbacks;
struct OrvelLocation;
struct OrvelName;
struct Tree;
struct CodeBuffer;
struct OrvelIndex;

/* A bracket the parser has read and not yet seen closed. */
struct OpenBracket {
  uint32_t pos;
  char text;
};

/* The top of the parser's stack when it last read a token, and its depth
** then. */
struct ParseWatch {
  uint32_t depth;
  unsigned char top[16];
};

struct Compiler {
  Arena arena;       /* tree, tables and lists: dropped by FinalCleanup */
  SourceMap sources; /* the inputs, for turning positions into places */
  int32_t lineno;    /* the scanner's line in the main script */
  int32_t errors;    /* reported since the last FinalCleanup */
  /* While set, errors are neither shown nor counted: a pass that runs only
  ** to fill the index. */
  bool errorsMuted;
  /* How a reported error reaches the host: set by the driver. */
  void (*showError)(Compiler *C, uint32_t pos, int32_t line,
                    const char *message, const char *detail);
  /* The host's note callback (OrvelNoteCallback), or null. */
  void (*note)(void *ExtData, const OrvelLocation *where, const char *kind,
               const char *message);
  /* How a note reaches the host: null while the host takes none. */
  void (*showNote)(Compiler *C, uint32_t pos, const char *kind,
                   const char *message);
  /* The last error or warning went to a host that hears its notes. */
  bool notesFollow;
  /* What the spelling searches of this compile cost, against their
  ** budget (semantic/suggest.cpp). */
  uint64_t suggestWork;
  /* The parser goes on after a syntax error (the host takes ErrorAt). */
  bool recover;
  /* A syntax error was found: StringLiteral hears no more, as when the
  ** parse stops there. */
  bool syntaxFailed;
  std::vector<OpenBracket> brackets; /* the parser's, innermost last */
  ParseWatch watch;
  /* How a warning reaches the host: null while the host takes none. */
  void (*showWarning)(Compiler *C, uint32_t pos, const char *name,
                      const char *message);
  const OrvelCallbacks *callbacks; /* never null */
  void *ExtData;
  /* The host's predeclared names, taken over and emptied by each compile. */
  OrvelName **vars;
  OrvelName **funcs;
  std::vector<uint32_t> walkStack; /* shared by nested walks (parser/walk.h) */
  void *scanner;                  /* the scanner while a parse runs */
  Tree *tree;  /* the syntax tree: the parser's, until FinalCleanup */
  Names names; /* the tree's texts */
  uint32_t treepos; /* what the constructors stamp into `pos` */
  /* Past the last token the scanner gave, and past the one before. */
  uint32_t tokenEnd, tokenEndBefore;
  CodeBuffer *code;
  /* The index this compile fills (support/index.h); null when the host
  ** asked for none. */
  OrvelIndex *index;
};

#endif
