/* compile.cpp: the compile entry points, the fixed order of the passes
** with the error checks between them, and the reset after every compile. */
#include <cstdlib>

#include "codegen/buffer.h"
#include "codegen/opcode.h"
#include "listing/pretty.h"
#include "orvel/orvel.h"
#include "parser/parse.hpp"
#include "parser/walk.h"
#include "scanner/scanner.h"
#include "semantic/symbol.h"
#include "semantic/warn.h"
#include "semantic/weed.h"
#include "support/error.h"
#include "support/index.h"
#include "support/location.h"
#include "support/memory.h"

OrvelCallbacks callbacks = {nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr};
void *ExtData = nullptr;
OrvelName *ExternalVars = nullptr;
OrvelName *ExternalFuncs = nullptr;

int IsUTF8(const unsigned char *data, int32_t length) {
  return data != nullptr && length >= 3 && data[0] == 0xEF &&
         data[1] == 0xBB && data[2] == 0xBF;
}

unsigned char *CompileFile(const char *name, uint32_t *size) {
  uint32_t length = 0;
  unsigned char *data = nullptr;
  if (callbacks.LoadFile)
    data = static_cast<unsigned char *>(
        callbacks.LoadFile(ExtData, name, &length));
  if (data == nullptr) {
    const char *message = "Error opening script.";
    OrvelLocation where = {name, 0, 0, nullptr};
    if (callbacks.ErrorAt)
      callbacks.ErrorAt(ExtData, &where, 0, message);
    else if (callbacks.Error)
      callbacks.Error(ExtData, 0, message);
    if (size) *size = 0;
    return nullptr;
  }
  int32_t n = static_cast<int32_t>(length);
  unsigned char *image = IsUTF8(data, n)
                             ? CompileBuffer(data + 3, name, n - 3, size)
                             : CompileBuffer(data, name, n, size);
  if (callbacks.CloseFile) callbacks.CloseFile(ExtData, data);
  return image;
}

static unsigned char *fail(unsigned char *image, uint32_t *size) {
  std::free(image);
  if (size) *size = 0;
  FinalCleanup();
  return nullptr;
}

unsigned char *CompileBuffer(const unsigned char *source, const char *name,
                             int32_t length, uint32_t *size) {
  if (source == nullptr) {
    if (size) *size = 0;
    return nullptr;
  }
  IndexBegin();
  ScannerBegin(source, length, name);
  lineno = 1;
  yyparse();
  ScannerEnd();
  if (errorCheck()) return fail(nullptr, size);
  /* Why these walks stay apart. The listing shows the tree as parsed, so
  ** it comes before weeding rewrites scopes and declarations. Weeding could
  ** ride along the declaration pass only if that pass's errors were held
  ** back until the whole tree was weeded (one weeding error and none of
  ** them may appear); weeding visits only statements, under 4 % of a
  ** compile, so it has not been worth it yet. The resolution pass needs
  ** every function declared first: a call may precede its function.
  ** Translation visits the top-level statements, then the functions, then
  ** the handlers, not the source order in which resolution must report. */
  prettySCRIPTCOLLECTION(thescriptcollection);
  weedSCRIPTCOLLECTION(thescriptcollection);
  if (errorCheck()) return fail(nullptr, size);
  symSCRIPTCOLLECTION(thescriptcollection);
  if (errorCheck()) return fail(nullptr, size);
  if (callbacks.Warning) warnSCRIPTCOLLECTION(thescriptcollection);
  unsigned char *image =
      opcodeSCRIPTCOLLECTION(thescriptcollection, name, size);
  if (errorCheck()) return fail(image, size);
  FinalCleanup();
  return image;
}

static void releaseNames(OrvelName *&list) {
  while (list) {
    OrvelName *entry = list;
    list = entry->next;
    std::free(entry->name);
    std::free(entry);
  }
}

void FinalCleanup(void) {
  IndexFinish();
  releaseNames(ExternalVars);
  releaseNames(ExternalFuncs);
  /* The tree, its tables and the code generator's lists all live in the
  ** arena: dropping it releases each of their records once. */
  thescriptcollection = nullptr;
  ReleaseAll();
  ReleaseSpineStack();
  errors = 0;
  errorsMuted = false;
  buffer_size = 0;
  BufferSize = 0;
  include_stack_ptr = 0;
  lineno = 0;
  commentDepth = 0;
  treepos = NOPOS;
  ResetSources();
}
