/*
** index.h: what a compile found where, for editors and other tools.
**
** A host that wants the declarations of a script, the uses of its names
** with what each resolved to, its tokens and its #include lines makes an
** index, hands it to the next compile with OrvelIndexNextCompile (on a
** compiler of its own: OrvelIndexNextCompileOn), and reads it once the
** compile has returned. A compile that
** was handed no index records nothing: it pays one test per token and per
** name.
**
** What the index holds is what the compile got to: the tokens as far as
** the scanner read (a syntax error ends them there), declarations and
** uses only when the parse built a tree and weeding found nothing.
** Variable uses come from the declaration pass; calls, object creations
** and method receivers from the resolution pass. For a compile that fills
** an index, the resolution pass runs even after the declaration pass
** reported errors, but then reports none of its own (they come once the
** first errors are mended, as without an index) and no image is made.
**
** Every location is one of OrvelLocation (orvel.h): the file as LoadFile
** got its name (the main script's source name), 1-based line, 1-based
** byte column (`includedFrom` is null: the #include records tell where
** each file came in); `length` counts bytes from there. All texts belong
** to the index and live until it is filled again or freed. Same rules as
** orvel.h: one compile at a time, never from inside a callback.
**
** The header is C and C++: C99 types only, C linkage.
*/
#ifndef ORVEL_INDEX_H
#define ORVEL_INDEX_H

#include <stdint.h>

#include <orvel/orvel.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrvelIndex OrvelIndex;

/* What a declaration declares. */
enum {
  ORVEL_DECL_FUNCTION = 0,
  ORVEL_DECL_METHOD = 1,
  ORVEL_DECL_EVENT = 2,    /* `on "name"`: declares no name, scopes locals */
  ORVEL_DECL_EXTERNAL = 3, /* a function of an outside library */
  ORVEL_DECL_VARIABLE = 4, /* var, global or const: see `storage` */
  ORVEL_DECL_FORMAL = 5,
  ORVEL_DECL_HOST_VARIABLE = 6, /* from ExternalVars or ExternalFuncs, */
  ORVEL_DECL_HOST_FUNCTION = 7  /* by the entry's value */
};

typedef struct OrvelDecl {
  int32_t kind;
  /* The name; for an event its text after escapes are decoded. */
  const char *name;
  /* The name as written (an event's string literal with its quotes);
  ** line 0 and length 0 for a host name. */
  OrvelLocation where;
  int32_t length;
  /* The function, method or event handler whose table holds the name
  ** (an index into the declarations), or -1 for the global table. */
  int32_t scope;
  /* Variables: 0 var, 1 global, 2 const (for loops' `var i` are 0). */
  int32_t storage;
  /* Functions and methods: how many formals they have; the formals are
  ** the declarations right after. Externals: how many parameters. */
  int32_t formals;
  /* Externals: the parameter types, `formals` of them, and the result
  ** type, as OrvelTypeName numbers them; the library and the calling
  ** convention (0 stdcall, 1 cdecl, 2 thiscall). */
  const int32_t *types;
  int32_t result;
  const char *library;
  int32_t convention;
  /* 1 when its table already held the name: an error was reported, and
  ** no use resolves to this declaration. */
  int32_t duplicate;
  /* Just past the declaration's last token (line 0 for a host name): a
  ** function's or method's closing brace, the end of an event handler's
  ** statement, an external's ';', the ';' of a var, global or const
  ** statement (for each name it declares), the end of a for loop's
  ** `var i = e`, a formal's name. In `where`'s file unless an #include
  ** inside the declaration brought its last token. */
  OrvelLocation end;
} OrvelDecl;

/* How a name is used. */
enum {
  ORVEL_USE_READ = 0,     /* a variable read */
  ORVEL_USE_WRITE = 1,    /* the target of an assignment */
  ORVEL_USE_CALL = 2,     /* f(...) */
  ORVEL_USE_NEW = 3,      /* new f or new f(...) */
  ORVEL_USE_RECEIVER = 4, /* o in o.m(...) or o[e](...) */
  /* m in o.m(...). The object decides which method runs when the call
  ** runs, so the compiler resolves no member and reports nothing of it:
  ** `decl` is the script's method named m when it declares one, else -1. */
  ORVEL_USE_MEMBER = 5
};

typedef struct OrvelUse {
  int32_t kind;
  OrvelLocation where; /* the name as written, `length` bytes */
  int32_t length;
  /* The declaration the compiler resolved it to, or -1 when it resolved
  ** to none (an undefined name: an error was reported). A name of the
  ** wrong sort (a function used as a variable) still names its decl. */
  int32_t decl;
} OrvelUse;

/* A token's sort. Blanks are no tokens. */
enum {
  ORVEL_TOKEN_KEYWORD = 0, /* also true, false and null */
  ORVEL_TOKEN_IDENTIFIER = 1,
  ORVEL_TOKEN_NUMBER = 2,
  ORVEL_TOKEN_STRING = 3,   /* quote to quote */
  ORVEL_TOKEN_OPERATOR = 4, /* operators and punctuation */
  ORVEL_TOKEN_COMMENT = 5,  /* a line comment, or a block comment whole
                            ** (outermost opener to its closer) */
  ORVEL_TOKEN_DIRECTIVE = 6 /* #include (its name is a STRING token),
                            ** a #region or #endregion line */
};

/* A token's place is a byte offset, not a line and column: editors want
** ranges, and the offsets cost the compile less to give. */
typedef struct OrvelToken {
  int32_t kind;
  const char *file; /* as in OrvelLocation */
  /* Bytes from the first byte of `file` that the scanner read (past a
  ** byte-order mark it skipped); `length` bytes from there (a block
  ** comment may span lines). */
  uint32_t offset;
  int32_t length;
} OrvelToken;

typedef struct OrvelInclude {
  OrvelLocation where; /* the quoted name after #include */
  int32_t length;
  const char *name; /* between the quotes, as written */
  /* The file it opened, as LoadFile got its name (as written, or as
  ** ResolveInclude placed it): the `file` of every location inside the
  ** included text. `name` again when it opened nothing. */
  const char *file;
  int32_t loaded; /* 0 when no file was had (an error was reported) */
} OrvelInclude;

/* A new, empty index; OrvelFreeIndex releases it and all it holds, and
** withdraws it from a compile it is still waiting for. */
OrvelIndex *OrvelNewIndex(void);
void OrvelFreeIndex(OrvelIndex *index);

/* The next compile on the globals empties `index` and fills it; null asks
** for none. The request is used up by that compile, whatever becomes of
** it (the two early failures of orvel.h that skip FinalCleanup run no
** compile and leave it standing); a FinalCleanup before any compile
** withdraws it and leaves the records as they were. An index waits for
** one compiler at a time: handing it to another withdraws it from the
** first. */
void OrvelIndexNextCompile(OrvelIndex *index);
/* The same for the next compile on the compiler `c`. */
void OrvelIndexNextCompileOn(OrvelCompiler *c, OrvelIndex *index);

/* The records, in the order the compile met them (an included file's in
** place of its #include); *count gets how many. Declarations come in the
** declaration pass's order: host names first. */
const OrvelDecl *OrvelIndexDecls(const OrvelIndex *index, int32_t *count);
const OrvelUse *OrvelIndexUses(const OrvelIndex *index, int32_t *count);
const OrvelToken *OrvelIndexTokens(const OrvelIndex *index, int32_t *count);
const OrvelInclude *OrvelIndexIncludes(const OrvelIndex *index,
                                       int32_t *count);

/* 1 when the symbol passes ran, 0 when the index holds only tokens and
** includes (a syntax or weeding error stopped the compile before). */
int32_t OrvelIndexResolved(const OrvelIndex *index);

/* The language's words: "void", "bool", "long", "byte", "string",
** "float", "double", "membuffer" for the types 0 to 7; null otherwise. */
const char *OrvelTypeName(int32_t type);
/* The keywords, as written (true, false and null among them; "break;" and
** "continue;" with their semicolon); *count gets how many. */
const char *const *OrvelKeywords(int32_t *count);

#ifdef __cplusplus
}
#endif

#endif
