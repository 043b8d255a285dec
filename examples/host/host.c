/*
** host.c: an example host of the orvel compiler core, in C.
**
** It serves its scripts from memory through LoadFile, predeclares a
** variable and a function that its runtime provides, collects errors and
** string literals, and compiles two scripts in a row: one that compiles
** and one with an error. It looks into the image a little, the way a
** runtime would, verifies it as a runtime should before loading it,
** compiles the first again on a compiler of its own (the handle form, one
** per thread in a threaded host) and exits with 0 only when every check
** holds.
*/
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvel/orvel.h>
#include <orvel/verify.h>

/* The host's files. game.script includes sounds.inc. */
struct file {
  const char *name;
  const char *text;
};

static const struct file files[] = {
    {"game.script", "#include \"sounds.inc\"\n"
                    "var hits = 0;\n"
                    "on \"hit\" {\n"
                    "  hits = hits + 1;\n"
                    "  score = score + bonus(hits);\n"
                    "  play(\"ding\");\n"
                    "}\n"},
    {"sounds.inc", "function bonus(n) { play(\"chime\"); return n * 10; }\n"},
    {"broken.script", "score = 0;\n"
                      "on \"miss\" { play(\"buzz\"); misses = 1; }\n"},
};

enum { MAX_NOTES = 8 };

/* One error or string literal as a callback saw it. */
struct note {
  int32_t line;
  char text[256];
};

/* Everything the callbacks learn; handed to them as ExtData. */
struct host {
  int loads, closes;
  struct note errors[MAX_NOTES];
  int nerrors;
  struct note literals[MAX_NOTES];
  int nliterals;
};

static void *out_of_memory(void) {
  fputs("host: out of memory\n", stderr);
  exit(2);
}

/* The compiler only reads the block; it comes back through CloseFile. */
static void *load_file(void *ext, const char *name, uint32_t *size) {
  struct host *host = ext;
  size_t i;
  for (i = 0; i < sizeof files / sizeof files[0]; i++) {
    if (strcmp(files[i].name, name) == 0) {
      size_t length = strlen(files[i].text);
      /* Never null for a found file, even an empty one. */
      void *block = malloc(length ? length : 1);
      if (block == NULL) return out_of_memory();
      memcpy(block, files[i].text, length);
      *size = (uint32_t)length;
      host->loads++;
      return block;
    }
  }
  return NULL;
}

static void close_file(void *ext, void *block) {
  struct host *host = ext;
  host->closes++;
  free(block);
}

/* The texts are the compiler's and valid only during the call: copy them. */
static void note(struct note *notes, int *count, int32_t line,
                 const char *text) {
  if (*count < MAX_NOTES) {
    notes[*count].line = line;
    strncpy(notes[*count].text, text, sizeof notes[*count].text - 1);
    notes[*count].text[sizeof notes[*count].text - 1] = '\0';
  }
  (*count)++;
}

static void error(void *ext, int32_t line, const char *message) {
  struct host *host = ext;
  note(host->errors, &host->nerrors, line, message);
}

static void string_literal(void *ext, int32_t line, int32_t zero,
                           const char *text) {
  struct host *host = ext;
  (void)zero;
  note(host->literals, &host->nliterals, line, text);
}

/* The compiler takes the entry over and frees it with free. */
static void predeclare(OrvelName **list, const char *name, int32_t kind) {
  OrvelName *entry = malloc(sizeof *entry);
  size_t length = strlen(name) + 1;
  if (entry == NULL || (entry->name = malloc(length)) == NULL)
    out_of_memory();
  memcpy(entry->name, name, length);
  entry->value = kind;
  entry->next = *list;
  *list = entry;
}

/* Every compile empties both lists, so they are filled before each one. */
static void predeclare_runtime(void) {
  predeclare(&ExternalVars, "score", 1);
  predeclare(&ExternalFuncs, "play", 0);
}

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    failures++;
  }
}

static int has_note(const struct note *notes, int count, int32_t line,
                    const char *text) {
  int i;
  for (i = 0; i < count && i < MAX_NOTES; i++)
    if (notes[i].line == line && strcmp(notes[i].text, text) == 0) return 1;
  return 0;
}

/* Little-endian DWORD at `at`; 0 past the end. */
static uint32_t dword(const unsigned char *image, uint32_t size, uint32_t at) {
  if (at > size || size - at < 4) return 0;
  return (uint32_t)image[at] | (uint32_t)image[at + 1] << 8 |
         (uint32_t)image[at + 2] << 16 | (uint32_t)image[at + 3] << 24;
}

/*
** The function, symbol, event and method tables share one layout: a count,
** then per entry a DWORD (entry offset or index) and a zero-terminated name.
** Finds `name` in the table at `table` and returns 1 with its DWORD.
*/
static int lookup(const unsigned char *image, uint32_t size, uint32_t table,
                  const char *name, uint32_t *word) {
  uint32_t count = dword(image, size, table), at = table + 4, i;
  for (i = 0; i < count; i++) {
    const unsigned char *text, *end;
    if (at > size || size - at < 5) return 0;
    text = image + at + 4;
    end = memchr(text, 0, size - at - 4);
    if (end == NULL) return 0;
    if (strcmp((const char *)text, name) == 0) {
      *word = dword(image, size, at);
      return 1;
    }
    at += 4 + (uint32_t)(end - text) + 1;
  }
  return 0;
}

enum { ENTER = 7 }; /* operation code at every entry point */

static void check_game(const unsigned char *image, uint32_t size,
                       const struct host *host) {
  uint32_t code, functions, symbols, events, externals, word = 0;
  char why[200];
  check(image != NULL && size > 32, "game.script compiles");
  if (image == NULL || size <= 32) return;
  check(OrvelVerifyImage(image, size, why, sizeof why, NULL, NULL) == 0,
        "the image verifies");
  code = dword(image, size, 8);
  functions = dword(image, size, 12);
  symbols = dword(image, size, 16);
  events = dword(image, size, 20);
  externals = dword(image, size, 24);
  check(dword(image, size, 0) == 0xDEC0ADDEu, "magic number");
  check(dword(image, size, 4) == 258, "format version");
  check(strcmp((const char *)image + 32, "game.script") == 0 &&
            code == 32 + sizeof "game.script",
        "source name before the code");
  check(lookup(image, size, functions, "bonus", &word) &&
            dword(image, size, word) == ENTER,
        "function bonus from the included file, entered at ENTER");
  check(lookup(image, size, events, "hit", &word) &&
            dword(image, size, word) == ENTER,
        "handler for the event hit, entered at ENTER");
  check(lookup(image, size, symbols, "score", &word) &&
            lookup(image, size, symbols, "play", &word),
        "host names reach the symbol table");
  check(dword(image, size, externals) == 0,
        "host functions get no external table entry");
  check(host->nerrors == 0, "game.script reports no error");
  check(host->nliterals == 2 && has_note(host->literals, 2, 1, "chime") &&
            has_note(host->literals, 2, 6, "ding"),
        "string literals, the included one at the #include line");
}

static void check_broken(const unsigned char *image, uint32_t size,
                         const struct host *host) {
  check(image == NULL && size == 0, "broken.script fails with size 0");
  check(host->nerrors == 1 &&
            has_note(host->errors, 1, 2,
                     "Variable 'misses' is referenced but not defined"),
        "broken.script reports the undefined variable, and only it");
  check(host->nliterals == 1 && has_note(host->literals, 1, 2, "buzz"),
        "the literal of broken.script");
}

static void compile(const char *name, struct host *host,
                    void (*verify)(const unsigned char *, uint32_t,
                                   const struct host *)) {
  unsigned char *image;
  uint32_t size = 12345;
  memset(host, 0, sizeof *host);
  predeclare_runtime();
  image = CompileFile(name, &size);
  verify(image, size, host);
  check(host->loads == host->closes, "every loaded block comes back");
  check(ExternalVars == NULL && ExternalFuncs == NULL,
        "the compile took the predeclared names over");
  free(image); /* the image is the host's */
}

/* The same script on a compiler of the host's own, as a host compiling on
** several threads gives each thread one: the same image, byte for byte. */
static void compile_on_own_compiler(const unsigned char *want,
                                    uint32_t want_size) {
  struct host host;
  OrvelCallbacks cb = {load_file, close_file, error, string_literal, NULL,
                       NULL, NULL, NULL};
  OrvelCompiler *compiler = OrvelNewCompiler();
  unsigned char *image;
  uint32_t size = 0;
  check(compiler != NULL, "a compiler of our own");
  if (compiler == NULL) return;
  memset(&host, 0, sizeof host);
  OrvelSetCallbacks(compiler, &cb, &host);
  OrvelAddHostName(compiler, "score", 1);
  OrvelAddHostName(compiler, "play", 0);
  image = OrvelCompileFile(compiler, "game.script", &size);
  check(image != NULL && size == want_size &&
            memcmp(image, want, size) == 0,
        "the own compiler writes the same image");
  check(host.loads == host.closes && host.nliterals == 2,
        "the own compiler calls back as the globals' does");
  free(image);
  OrvelFreeCompiler(compiler);
}

int main(void) {
  struct host host;
  unsigned char *game;
  uint32_t game_size = 0;
  callbacks.LoadFile = load_file;
  callbacks.CloseFile = close_file;
  callbacks.Error = error;
  callbacks.StringLiteral = string_literal;
  ExtData = &host;

  compile("game.script", &host, check_game);
  compile("broken.script", &host, check_broken);

  memset(&host, 0, sizeof host);
  predeclare_runtime();
  game = CompileFile("game.script", &game_size);
  compile_on_own_compiler(game, game_size);
  free(game);

  if (failures) {
    printf("%d check(s) failed\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
