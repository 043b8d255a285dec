/* compile.cpp: the compile entry points, the fixed order of the passes
** with the error checks between them, and the reset after every compile.
** A compile runs on one compile record: a handle's own, or the default
** instance behind the host globals. */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codegen/debugmap.h"
#include "codegen/emit.h"
#include "codegen/translate.h"
#include "driver/records.h"
#include "listing/pretty.h"
#include "orvel/orvel.h"
#include "parser/parse.hpp"
#include "parser/walk.h"
#include "scanner/scanner.h"
#include "semantic/symbol.h"
#include "semantic/warn.h"
#include "semantic/weed.h"
#include "support/compiler.h"
#include "support/error.h"
#include "support/index.h"
#include "support/location.h"
#include "support/memory.h"

OrvelCallbacks callbacks = {nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr};
void *ExtData = nullptr;
OrvelName *ExternalVars = nullptr;
OrvelName *ExternalFuncs = nullptr;

struct OrvelCompiler {
  Compiler c;
  CodeBuffer code;
  Tree tree;
  OrvelCallbacks callbacks; /* the handle's copy */
  OrvelName *names;         /* OrvelAddHostName's, in order */
  OrvelName **tail;         /* where the next name goes */
  OrvelName *none;          /* a handle has one list: the other stays empty */
  uint32_t options;         /* OrvelSetOptions's; the globals have none */
};

/* The one record the host globals drive. */
static OrvelCompiler defaultCompiler;

/* The host's form of a place, with its chain of #include sites: one per
** open include level at most. */
struct HostPlace {
  OrvelLocation at[24];
};

static const OrvelLocation *hostPlace(const SourceLocation &s, HostPlace *p) {
  const SourceLocation *x = &s;
  size_t n = 0;
  for (; x && n < sizeof p->at / sizeof *p->at; x = x->includedFrom, n++) {
    p->at[n] = {x->file, x->line, x->column, nullptr};
    if (n > 0) p->at[n - 1].includedFrom = &p->at[n];
  }
  return &p->at[0];
}

/* The place of `pos` for a host, which may then read an input scanned in
** place. */
static const OrvelLocation *placeFor(Compiler *C, uint32_t pos,
                                     HostPlace *place) {
  ScannerShowInput(C);
  return hostPlace(LocateSource(&C->sources, pos), place);
}

static void showError(Compiler *C, uint32_t pos, int32_t line,
                      const char *message, const char *detail) {
  const OrvelCallbacks *cb = C->callbacks;
  C->notesFollow = cb->ErrorAt != nullptr;
  if (cb->ErrorAt) {
    HostPlace place;
    cb->ErrorAt(C->ExtData, placeFor(C, pos, &place), line, detail);
  } else if (cb->Error) {
    ScannerShowInput(C);
    cb->Error(C->ExtData, line, message);
  }
}

static void showWarning(Compiler *C, uint32_t pos, const char *name,
                        const char *message) {
  HostPlace place;
  C->callbacks->Warning(C->ExtData, placeFor(C, pos, &place), name, message);
  C->notesFollow = true;
}

static void showNote(Compiler *C, uint32_t pos, const char *kind,
                     const char *message) {
  HostPlace place;
  C->note(C->ExtData, placeFor(C, pos, &place), kind, message);
}

static void initRecord(OrvelCompiler *h) {
  h->c.showError = showError;
  h->c.code = &h->code;
  h->c.tree = &h->tree;
  h->c.treepos = NOPOS;
}

/* The globals are read at every entry: a host may change them between
** compiles. */
Compiler *DefaultCompiler() {
  Compiler *C = &defaultCompiler.c;
  initRecord(&defaultCompiler);
  C->callbacks = &callbacks;
  C->ExtData = ExtData;
  C->vars = &ExternalVars;
  C->funcs = &ExternalFuncs;
  return C;
}

int IsUTF8(const unsigned char *data, int32_t length) {
  return data != nullptr && length >= 3 && data[0] == 0xEF &&
         data[1] == 0xBB && data[2] == 0xBF;
}

static void releaseNames(OrvelName **list) {
  while (*list) {
    OrvelName *entry = *list;
    *list = entry->next;
    std::free(entry->name);
    std::free(entry);
  }
}

void CompilerCleanup(Compiler *C) {
  IndexFinish(C);
  EndDebugMap(C);
  releaseNames(C->vars);
  releaseNames(C->funcs);
  /* The tree is its arrays; its names, the tables and the code
  ** generator's lists live in the arena. */
  ReleaseTree(C->tree);
  ReleaseNames(&C->names);
  ReleaseAll(&C->arena);
  ReleaseWalkStack(C);
  C->errors = 0;
  C->errorsMuted = false;
  C->suggestWork = 0;
  C->code->image_reserved = 0;
  C->lineno = 0;
  C->treepos = NOPOS;
  C->tokenEnd = C->tokenEndBefore = NOPOS;
  ResetSources(&C->sources);
}

static unsigned char *fail(Compiler *C, unsigned char *image, uint32_t *size) {
  std::free(image);
  if (size) *size = 0;
  CompilerCleanup(C);
  return nullptr;
}

/* An error before the scanner has the script: no place but its name. */
static void scriptError(Compiler *C, const char *name, const char *message) {
  const OrvelCallbacks *cb = C->callbacks;
  OrvelLocation where = {name ? name : "", 0, 0, nullptr};
  if (cb->ErrorAt)
    cb->ErrorAt(C->ExtData, &where, 0, message);
  else if (cb->Error)
    cb->Error(C->ExtData, 0, message);
}

/* `loaded`: `source` is in a block from LoadFile. */
static unsigned char *compileBuffer(Compiler *C, const unsigned char *source,
                                    const char *name, int32_t length,
                                    uint32_t *size, uint32_t options,
                                    bool loaded = false) {
  if (source == nullptr) {
    if (size) *size = 0;
    return nullptr;
  }
  if (name == nullptr) name = "<buffer>";
  /* The scanner needs two bytes past the input within a 32-bit length. */
  if (length < 0 || length > static_cast<int32_t>(ORVEL_MAX_INPUT)) {
    scriptError(C, name, "Script too large.");
    C->errors++;
    return fail(C, nullptr, size);
  }
  C->showWarning = C->callbacks->Warning ? showWarning : nullptr;
  std::free(C->code->mapBytes); /* a map is of the last compile only */
  C->code->mapBytes = nullptr;
  C->code->mapSize = 0;
  C->showNote = C->note ? showNote : nullptr;
  C->notesFollow = false;
  /* A host that hears where errors are hears them all; Error's hosts get
  ** the first syntax error alone, as always. */
  C->recover = C->callbacks->ErrorAt != nullptr;
  C->syntaxFailed = false;
  IndexBegin(C);
  InitTree(C->tree, &C->names, length > 0 ? static_cast<uint32_t>(length) : 0);
  bool writable = (options & ORVEL_LOADS_WRITABLE) != 0;
  ScannerBegin(C, source, length, name, loaded && writable, writable);
  C->lineno = 1;
  yyparse(C);
  ScannerEnd(C);
  if (errorCheck(C) || (options & ORVEL_PARSE_ONLY))
    return fail(C, nullptr, size);
  /* Why these walks stay apart. The listing shows the tree as parsed, so
  ** it comes before weeding rewrites scopes and declarations. Weeding could
  ** ride along the declaration pass only if that pass's errors were held
  ** back until the whole tree was weeded (one weeding error and none of
  ** them may appear); weeding visits only statements, under 4 % of a
  ** compile, so it has not been worth it yet. The resolution pass needs
  ** every function declared first: a call may precede its function.
  ** Translation visits the top-level statements, then the functions, then
  ** the handlers, not the source order in which resolution must report. */
  NodeId root = C->tree->root;
  if (!(options & ORVEL_NO_LISTING)) prettySCRIPTCOLLECTION(C, root);
  weedSCRIPTCOLLECTION(C, root);
  if (errorCheck(C)) return fail(C, nullptr, size);
  symSCRIPTCOLLECTION(C, root);
  if (errorCheck(C)) return fail(C, nullptr, size);
  if (C->showWarning) warnSCRIPTCOLLECTION(C, root);
  /* The map takes each node's position; without one translation reads none. */
  if (options & ORVEL_DEBUG_MAP)
    BeginDebugMap(C);
  else
    ReleaseParseOnly(C->tree);
  uint32_t imageSize = 0;
  unsigned char *image = opcodeSCRIPTCOLLECTION(C, root, name, &imageSize);
  if (size) *size = imageSize;
  if (errorCheck(C)) return fail(C, image, size);
  if (C->code->map) FinishDebugMap(C, image, imageSize);
  CompilerCleanup(C);
  return image;
}

static unsigned char *compileFile(Compiler *C, const char *name,
                                  uint32_t *size, uint32_t options) {
  const OrvelCallbacks *cb = C->callbacks;
  uint32_t length = 0;
  unsigned char *data = nullptr;
  if (cb->LoadFile && name != nullptr)
    data =
        static_cast<unsigned char *>(cb->LoadFile(C->ExtData, name, &length));
  if (data == nullptr) {
    scriptError(C, name, "Error opening script.");
    if (size) *size = 0;
    return nullptr;
  }
  /* -1 is refused as too large, as every length past the limit. */
  int32_t n = length > ORVEL_MAX_INPUT ? -1 : static_cast<int32_t>(length);
  bool mark = IsUTF8(data, n);
  unsigned char *image = compileBuffer(C, data + (mark ? 3 : 0), name,
                                       n - (mark ? 3 : 0), size, options, true);
  if (cb->CloseFile) cb->CloseFile(C->ExtData, data);
  return image;
}

unsigned char *CompileFile(const char *name, uint32_t *size) {
  return compileFile(DefaultCompiler(), name, size, 0);
}

unsigned char *CompileBuffer(const unsigned char *source, const char *name,
                             int32_t length, uint32_t *size) {
  return compileBuffer(DefaultCompiler(), source, name, length, size, 0);
}

void FinalCleanup(void) { CompilerCleanup(DefaultCompiler()); }

/* ---- the handle interface ---- */

OrvelCompiler *OrvelNewCompiler(void) {
  OrvelCompiler *h = new (std::nothrow) OrvelCompiler();
  if (h == nullptr) return nullptr;
  initRecord(h);
  h->c.callbacks = &h->callbacks;
  h->c.vars = &h->names;
  h->c.funcs = &h->none;
  h->tail = &h->names;
  return h;
}

void OrvelFreeCompiler(OrvelCompiler *h) {
  if (h == nullptr) return;
  IndexAttach(&h->c, nullptr);
  CompilerCleanup(&h->c);
  std::free(h->code.mapBytes);
  FreeArena(&h->c.arena);
  delete h;
}

void OrvelSetCallbacksSized(OrvelCompiler *h, const OrvelCallbacks *cb,
                            size_t size, void *data) {
  /* A host built against an older header has fewer fields: the rest stay
  ** null. */
  h->callbacks = OrvelCallbacks{};
  if (cb) std::memcpy(&h->callbacks, cb, std::min(size, sizeof *cb));
  h->c.ExtData = data;
}

/* Hosts built before the size was passed: only the fields of the first
** layout are certain to be theirs. */
void(OrvelSetCallbacks)(OrvelCompiler *h, const OrvelCallbacks *cb,
                        void *data) {
  OrvelSetCallbacksSized(h, cb, ORVEL_CALLBACKS_FIRST_SIZE, data);
}

uint32_t OrvelVersion(void) { return ORVEL_VERSION_NUMBER; }

void OrvelSetOptions(OrvelCompiler *h, uint32_t options) {
  h->options = options;
}

void OrvelSetNotes(OrvelCompiler *h, OrvelNoteCallback note) {
  h->c.note = note;
}

void OrvelAddHostName(OrvelCompiler *h, const char *name, int32_t value) {
  size_t n = std::strlen(name) + 1;
  OrvelName *entry = static_cast<OrvelName *>(std::malloc(sizeof *entry));
  char *copy = static_cast<char *>(std::malloc(n));
  if (entry == nullptr || copy == nullptr) OutOfMemory(sizeof *entry + n);
  std::memcpy(copy, name, n);
  *entry = {copy, value, nullptr};
  *h->tail = entry;
  h->tail = &entry->next;
}

/* A handle's names are for one compile, whatever its end: a host that adds
** them before each compile must not find the last one's still there. */
static unsigned char *namesDone(OrvelCompiler *h, unsigned char *image) {
  releaseNames(&h->names);
  h->tail = &h->names;
  return image;
}

unsigned char *OrvelCompileFile(OrvelCompiler *h, const char *name,
                                uint32_t *size) {
  return namesDone(h, compileFile(&h->c, name, size, h->options));
}

unsigned char *OrvelCompileBuffer(OrvelCompiler *h, const unsigned char *source,
                                  const char *name, int32_t length,
                                  uint32_t *size) {
  return namesDone(h,
                   compileBuffer(&h->c, source, name, length, size, h->options));
}

unsigned char *OrvelTakeDebugMap(OrvelCompiler *h, uint32_t *size) {
  unsigned char *map = h->code.mapBytes;
  if (size) *size = h->code.mapSize;
  h->code.mapBytes = nullptr;
  h->code.mapSize = 0;
  return map;
}

void OrvelIndexNextCompile(OrvelIndex *index) {
  IndexAttach(&defaultCompiler.c, index);
}

void OrvelIndexNextCompileOn(OrvelCompiler *h, OrvelIndex *index) {
  IndexAttach(&h->c, index);
}
