/* layouts.c: a host built against an older orvel.h, whose callback record
** ends at Output (ORVEL_TEST_LAYOUT 1) or at ResolveInclude (2). Its record
** is a block of exactly its own size, so a library that read past it
** stops under AddressSanitizer. It sets its callbacks as a host built
** with that header did (through the size, and through the function of
** before the size), compiles a script whose include it places (layout 2)
** and that warns, and exits 0 when every call it got was one it has.
** Also: a null record clears, and the version macro holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvel/orvel.h"

typedef struct OldCallbacks {
  void *(*LoadFile)(void *, const char *, uint32_t *);
  void (*CloseFile)(void *, void *);
  void (*Error)(void *, int32_t, const char *);
  void (*StringLiteral)(void *, int32_t, int32_t, const char *);
  void (*ErrorAt)(void *, const OrvelLocation *, int32_t, const char *);
  void (*Output)(void *, const char *, uint32_t);
#if ORVEL_TEST_LAYOUT >= 2
  const char *(*ResolveInclude)(void *, const char *, const char *);
#endif
} OldCallbacks;

static int failures, errors;
static char loaded[256];

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "layout %d: %s\n", ORVEL_TEST_LAYOUT, what);
    failures++;
  }
}

static void *load(void *data, const char *name, uint32_t *size) {
  const char *text = strcmp(name, "main.script") == 0
                         ? "var a;\n#include \"lib.inc\"\na;\n"
                         : "var b;\n";
  char *block = malloc(strlen(text) + 1);
  (void)data;
  strcat(strcat(loaded, name), " ");
  strcpy(block, text);
  *size = (uint32_t)strlen(text);
  return block;
}

static void release(void *data, void *block) {
  (void)data;
  free(block);
}

static void error(void *data, int32_t line, const char *msg) {
  (void)data, (void)line, (void)msg;
  errors++;
}

static void drop(void *data, const char *text, uint32_t length) {
  (void)data, (void)text, (void)length;
}

#if ORVEL_TEST_LAYOUT >= 2
static const char *resolve(void *data, const char *name, const char *from) {
  (void)data, (void)from;
  return strcmp(name, "lib.inc") == 0 ? "placed/lib.inc" : NULL;
}
#endif

static int compiles(OrvelCompiler *c, const char *name) {
  uint32_t size = 0;
  unsigned char *image = OrvelCompileFile(c, name, &size);
  free(image);
  return image != NULL && size > 0;
}

int main(void) {
  OldCallbacks *cb = calloc(1, sizeof *cb);
  OrvelCompiler *c = OrvelNewCompiler();
  const char *expected =
      ORVEL_TEST_LAYOUT >= 2 ? "main.script placed/lib.inc " : "main.script lib.inc ";
  int way;
  cb->LoadFile = load;
  cb->CloseFile = release;
  cb->Error = error;
  cb->Output = drop;
#if ORVEL_TEST_LAYOUT >= 2
  cb->ResolveInclude = resolve;
#endif
  check(ORVEL_VERSION_OK(), "the library is not the header's version");
  check(OrvelVersion() == ORVEL_VERSION_NUMBER, "OrvelVersion");
  for (way = 0; way < 2; way++) {
    loaded[0] = '\0';
    if (way == 0)
      OrvelSetCallbacksSized(c, (const OrvelCallbacks *)cb, sizeof *cb, NULL);
    else if (ORVEL_TEST_LAYOUT == 1)
      (OrvelSetCallbacks)(c, (const OrvelCallbacks *)cb, NULL);
    else
      break; /* the function of before the size knows only layout 1 */
    check(compiles(c, "main.script"), "the script does not compile");
    check(strcmp(loaded, expected) == 0, "other files were loaded");
  }
  /* Null clears: no load, and the failure reaches no Error. */
  OrvelSetCallbacks(c, NULL, NULL);
  loaded[0] = '\0';
  check(!compiles(c, "main.script"), "compiled without LoadFile");
  check(loaded[0] == '\0' && errors == 0, "the old callbacks were called");
  OrvelFreeCompiler(c);
  free(cb);
  return failures != 0;
}
